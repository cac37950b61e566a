// KDBlockBadgeHandler: the delegate of the delete badges (tag 1133) of block views in the coding screen.
// A tap posts, for the next main-thread turn, the deletion of the block the badge carries (its user data)
// through the open program editor; nothing happens when the badge carries no block by then, when no
// editor is open or while the project is locked. One program-wide instance; main thread only.
#pragma once
#include "ui/KDButtonDelegate.h"

class KDBlockBadgeHandler : public KDButtonDelegate {
public:
    static KDBlockBadgeHandler* getInstance();
    void onButtonTapped(KDButton* button) override;
};
