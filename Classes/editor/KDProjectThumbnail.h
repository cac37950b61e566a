// KDProjectThumbnail: the picture of a project that the project lists show, made from a capture of the
// coding screen when the user leaves it: the stage's rectangle cut to the aspect 170 : 120, drawn at
// 340 x 240, halved by area averaging to 170 x 120 and stored as the project folder's thumbnail. Used by
// the coding scene; main thread only.
#pragma once
#include <string>

#include "engine/base/Rect.h"

namespace engine {
class RenderTexture;
}

class KDProjectThumbnail {
public:
    static constexpr int kWidth = 170;
    static constexpr int kHeight = 120;

    // The centred part of the box with the thumbnail's aspect: a wider box loses equal strips on the
    // left and right, a taller one on the top and bottom; a box of that aspect stays as it is.
    static engine::Rect cropToAspect(const engine::Rect& box);
    // Draws the part `crop` of the capture (in the capture's points, y up) at twice the thumbnail's size,
    // halves it and stores it at `path` as a re-compressed PNG with alpha, replacing the file there
    // only once the new picture is complete; the texture cached for the path is forgotten. False (the
    // old file left as it was) when nothing could be drawn or written.
    static bool store(engine::RenderTexture* capture, const engine::Rect& crop, const std::string& path);
};
