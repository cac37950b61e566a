// KDCornerButtons: the looks of the standard buttons that screens keep in the corners of their frame: the
// back button, the run buttons of the coding screen, the hint and like buttons, the scrap and build
// buttons and the small captioned icon buttons. Each comes back autoreleased, anchored at its middle,
// without parent or position; the screen places it. Missing art leaves only that part out. Main thread only.
#pragma once
#include <string>

#include "engine/base/Color3B.h"

class KDButton;

class KDCornerButtons {
public:
    // Tags of the two icons of the like button.
    static constexpr int LIKE_ON_TAG = 1334;
    static constexpr int LIKE_OFF_TAG = 1335;

    // The round back arrow, 50 x 50, its disc tinted with `tint`.
    static KDButton* createBackButton(const engine::Color3B& tint);
    // The 70 x 70 run buttons.
    static KDButton* createPlayButton();
    static KDButton* createStopButton();
    static KDButton* createStepButton();
    // The 60 x 60 buttons. The like button shows its "off" icon until told otherwise.
    static KDButton* createHintButton();
    static KDButton* createLikeButton();
    static KDButton* createScrapButton();
    static KDButton* createBuildButton();
    // A 44 x 44 image with a small caption over its lower third.
    static KDButton* createSmallIconButton(const std::string& imageName, const std::string& caption,
                                           const engine::Color3B& captionColor);
};
