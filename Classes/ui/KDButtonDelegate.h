// KDButtonDelegate: what the owner of a KDButton is told. Screens, tab strips and editors implement it by
// multiple inheritance; a button keeps a plain, non-owning pointer to it. Main thread only.
#pragma once

class KDButton;

class KDButtonDelegate {
public:
    virtual ~KDButtonDelegate() = default;
    virtual void onButtonTapped(KDButton* button) = 0;
    // A right click, or a long press where the button has one.
    virtual void onButtonRightClicked(KDButton* /*button*/) {}
};
