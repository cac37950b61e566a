// KDInterfaceTables: the cap insets of the interface images drawn as nine-slice sprites (the stretchable
// centre in pixels at resource scale 1) and the colour names a content-catalogue entry may give.
// Built on first use, never changed; main thread.
#pragma once
#include <map>
#include <string>

#include "engine/base/Color3B.h"
#include "engine/base/Rect.h"

const std::map<std::string, engine::Rect>& nineSliceInsets();
// The insets for a resource scale: doubled when the scale is not 1. False for an image not in the table.
bool nineSliceInsetsFor(const std::string& image, float resourceScale, engine::Rect& insets);
// Case-sensitive names ("green", "orange", ...).
const std::map<std::string, engine::Color3B>& namedColors();
