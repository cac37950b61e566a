// KDLabelFactory: every text label of the interface is made here, so that all share one font policy: the
// application font, or the user's chosen font ("fontName") where the parental settings allow changing
// it, rendered at the font scale factor and scaled back so that logical sizes stay as asked. Also fitting
// a text to a box height or a width, switching a label's font, measuring a label, and showing a
// sprite-sheet image or a text in the same place. Nodes come back autoreleased, not added to any parent.
// Main thread only.
#pragma once
#include <string>

#include "engine/2d/Label.h"

constexpr const char appFontFile[] = "font/rounded-x-mplus-1p-bold.ttf";

engine::Label* createAppLabel(const std::string& text, int fontSize, const engine::Size& dimensions,
                              engine::TextHAlignment hAlignment, engine::TextVAlignment vAlignment);
// The label at the largest font size up to `fontSize` whose height stays below the box height (never
// below size 1); a box height of 0 or less, or an empty text, keeps the given size.
engine::Label* createSizedLabel(const std::string& text, int fontSize, const engine::Size& box,
                                engine::TextHAlignment hAlignment = engine::TextHAlignment::LEFT,
                                engine::TextVAlignment vAlignment = engine::TextVAlignment::TOP);
// One line (line breaks removed) no wider than `maxWidth`, cut with ".." when needed.
engine::Label* fitLabelToWidth(const std::string& text, int fontSize, float maxWidth);
// Puts the label on the named system font, or back on the application font for an empty name, at its
// rendering size.
engine::Label* applyAppFont(engine::Label* label, const std::string& fontName);
// The displayed size; an empty label is measured as one space with width 0, so it keeps a line's height.
engine::Size getLabelSize(engine::Label* label);
// A sprite of the frame scaled to `height` when the sprite-frame cache holds it, else a label of the
// text at `fontSize` (at `height` when `fontSize` is not positive).
engine::Node* createFrameSpriteOrLabel(const std::string& frameName, int height, const std::string& text,
                                       int fontSize);
