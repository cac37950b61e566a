// KDStarDialog: the award of a lesson's stars: a dialog (tag 1000) on the program editor's frame layer
// with "Very good!!" or "Excellent!!", three grey slots and the stars won popping into them one after
// another with a sound and twinkles; it fades out by itself once the last star has settled. Its stop
// button stops the project. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace engine {
class Node;
}
class KDDialogBox;

class KDStarDialog {
public:
    static constexpr int32_t kTag = 1000;

    // Opens the award of `star` (1 to 3) on the frame layer, removing an older one first. The star
    // picture is the lesson's course icon "course_icon_<color>.png" when the colour is set and the
    // sprite-frame cache has it, else "star.png". `onStop` runs when the stop button is tapped (it taps
    // the coding scene's stop button); the dialog is removed afterwards on the main thread.
    static KDDialogBox* show(engine::Node* frameLayer, void* opener, int32_t star, const std::string& color,
                             const std::function<void()>& onStop);
    // The award showing on the frame layer, or null.
    static KDDialogBox* find(engine::Node* frameLayer);
    static void remove(engine::Node* frameLayer);
    // The seconds the stars take to appear and settle: star x 0.5 + 3.
    static float duration(int32_t star);
};
