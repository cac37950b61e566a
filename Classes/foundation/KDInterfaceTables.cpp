/*
 * Supplies constant look-up data for drawing the interface: the stretchable centre of each listed
 * image, and a small colour palette. The inset table is written for scale 1 only, and
 * nineSliceInsetsFor derives the values for other scales from it, so an entry is maintained in one
 * place.
 */
#include "foundation/KDInterfaceTables.h"

// Each entry reads x, y, width, height of the centre, not four border widths. Keys are full file
// names with their extension and must match exactly.
const std::map<std::string, engine::Rect>& nineSliceInsets() {
    static const std::map<std::string, engine::Rect> table{
        {"block2_action.png", {34, 9, 26, 16}},
        {"block2_action2.png", {34, 9, 26, 16}},
        {"block2_else.png", {46, 9, 14, 19}},
        {"block2_event.png", {34, 7, 24, 19}},
        {"block2_indent.png", {3, 0, 9, 35}},
        {"block2_loop.png", {46, 9, 14, 19}},
        {"block2_loopend.png", {46, 9, 14, 19}},
        {"block2_loopend2.png", {46, 8, 13, 18}},
        {"block2_value.png", {8, 7, 16, 4}},
        {"frame_thin.png", {3, 3, 3, 3}},
        {"home_status_child.png", {12, 12, 1, 1}},
        {"keyboard_white.png", {10, 9, 20, 20}},
        {"program_button_white.png", {12, 10, 8, 8}},
        {"program_seek_bar.png", {7, 5, 140, 1}},
        {"program_seek_bar_white.png", {7, 5, 140, 1}},
        {"kuvo_button_radius16.png", {12, 11, 4, 4}},
        {"kuvo_frame_project.png", {3, 2, 1, 1}},
        {"kuvo_frame_selector.png", {6, 5, 8, 8}},
        {"kuvo_frame_selector_bottom.png", {6, 0, 8, 4}},
        {"kuvo_frame_selector_top.png", {6, 5, 8, 4}},
        {"kuvo_rect_navi.png", {2, 2, 1, 1}},
        {"kuvo_rect_radius8.png", {4, 4, 4, 4}},
        {"kuvo_rect_radius8_bottom.png", {4, 0, 4, 2}},
        {"kuvo_rect_radius8_top.png", {4, 4, 4, 2}},
        {"kuvo_rect_radius16.png", {8, 8, 8, 8}},
        {"kuvo_rect_radius16_bottom.png", {8, 0, 8, 4}},
        {"kuvo_rect_radius16_top.png", {8, 8, 8, 4}},
        {"kuvo_rect_radius24.png", {12, 12, 12, 12}},
        {"kuvo_rect_radius24_bottom.png", {12, 0, 12, 6}},
        {"kuvo_rect_radius24_top.png", {12, 12, 12, 6}},
    };
    return table;
}

bool nineSliceInsetsFor(const std::string& image, float resourceScale, engine::Rect& insets) {
    auto found = nineSliceInsets().find(image);
    // The caller's rectangle is left untouched here, so it is meaningful only after a true result.
    if (found == nineSliceInsets().end()) return false;
    insets = found->second;
    // The factor is 2 for every scale other than exactly 1, not the scale itself:
    // "block2_else.png" goes from {46, 9, 14, 19} to {92, 18, 28, 38}.
    if (resourceScale != 1.0f) {
        insets = engine::Rect(insets.origin.x * 2, insets.origin.y * 2, insets.size.width * 2, insets.size.height * 2);
    }
    return true;
}

// The names are palette labels rather than pure colours: "black" is the dark grey {83, 95, 96}.
// The map is const, so look names up with find.
const std::map<std::string, engine::Color3B>& namedColors() {
    static const std::map<std::string, engine::Color3B> table{
        {"green", {117, 225, 116}}, {"orange", {255, 190, 90}}, {"blue", {80, 205, 238}},
        {"pink", {255, 150, 180}},  {"purple", {180, 165, 255}}, {"black", {83, 95, 96}},
        {"gray", {234, 234, 234}},
    };
    return table;
}
