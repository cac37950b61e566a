/*
 * Lets a script control the pen of the instance it runs on. Most operations only store a setting
 * in that KDInstance, such as size, colour, shift or anchor, which remains there for later
 * drawing; stamps and texts are added at once. Every operation returns nullptr because none has an
 * answer, and does nothing when the script has no instance. Choices such as anchor and alignment
 * are looked up by name in small tables through chosenName.
 */
#include "runtime/KDPenBuiltins.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "model/KDInstance.h"
#include "runtime/KDBuiltinArguments.h"
#include "runtime/KDMotionBuiltins.h"
#include "runtime/KDProcessor.h"

namespace {

using Arguments = std::vector<KDValue*>;
using Frame = KDProcessorStackState;

// Lies below the largest 32-bit int, 2147483647, so a z that is not above it can be converted to
// int in setPenZ without overflow.
constexpr double kFrontZ = 2000000000;

float floatAt(const Arguments& arguments, size_t position) { return KDMotionBuiltins::floatAt(arguments, position); }

// The number clamped to [low, high]; NaN gives low.
double clampedAt(const Arguments& arguments, size_t position, double low, double high) {
    // std::clamp would hand NaN back unchanged, and converting that to uint8_t in setPenAlpha is
    // undefined, so it is caught first. Infinities are clamped like other numbers.
    const double value = KDBuiltinArguments::numberAt(arguments, position);
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

// The argument's text when it is one of the names; else its JSON string (the key of a choice whose text
// is the shown label) when that is one; else "".
template <typename Names>
std::string chosenName(const Arguments& arguments, size_t position, const Names& names) {
    // The table holds C strings; comparing them with a std::string compares the characters, not
    // the pointers.
    auto known = [&names](const std::string& name) {
        return std::any_of(std::begin(names), std::end(names),
                           [&name](const auto& entry) { return name == entry.first; });
    };
    const std::string& text = KDBuiltinArguments::textAt(arguments, position);
    if (known(text)) return text;
    const KDValue* value = KDBuiltinArguments::valueAt(arguments, position);
    if (!value) return "";
    const nlohmann::json& json = value->getJson();
    // The type is tested first because get_ref throws when the JSON holds something other than a
    // string.
    if (json.is_string() && known(json.get_ref<const std::string&>())) return json.get<std::string>();
    return "";
}

// Fractions of width and height with y growing upward: (0, 0) is the bottom left corner and (1, 1)
// the top right.
const std::pair<const char*, engine::Vec2> kAnchors[] = {
    {"middle", {0.5f, 0.5f}},     {"bottom_left", {0, 0}},        {"top_left", {0, 1}},
    {"bottom_right", {1, 0}},     {"top_right", {1, 1}},          {"middle_right", {1, 0.5f}},
    {"middle_left", {0, 0.5f}},   {"middle_top", {0.5f, 1}},      {"middle_bottom", {0.5f, 0}},
};

const std::pair<const char*, uint32_t> kAlignments[] = {{"left", 0}, {"center", 1}, {"right", 2}};

KDValue* clearPen(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (script->instance) script->instance->clearPen();
    return nullptr;
}

// A copy of the sprite's whole texture, at the sprite's place plus the pen shift, with its scales and
// rotation; flips, opacity and colour are not copied.
KDValue* stamp(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    KDInstance* self = script->instance;
    if (!self || !self->m_sprite) return nullptr;
    engine::Sprite* copy = engine::Sprite::createWithTexture(self->m_sprite->getTexture());
    if (!copy) return nullptr;
    engine::DrawNode* pen = self->getPenNode();
    if (!pen) return nullptr;
    copy->setScale(self->m_sprite->getScaleX(), self->m_sprite->getScaleY());
    copy->setRotation(self->m_sprite->getRotation());
    // With the sprite at (100, 50) and a pen shift of (10, 0) the stamp lands at (110, 50). The
    // shift moves the stamp only, not the sprite.
    copy->setPosition(self->m_sprite->getPosition() + self->m_penOffset);
    pen->addChild(copy);
    return nullptr;
}

KDValue* setPenSize(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    // An infinite value or not a number leaves the previous size in place.
    if (script->instance && std::isfinite(KDBuiltinArguments::numberAt(arguments, 0))) {
        script->instance->m_penSize = floatAt(arguments, 0);
    }
    return nullptr;
}

KDValue* setPenColor(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    const KDValue* value = KDBuiltinArguments::valueAt(arguments, 0);
    // Without a value the pen turns black instead of keeping its colour.
    if (script->instance) script->instance->m_penColor = value ? value->getColor() : engine::Color3B::BLACK;
    return nullptr;
}

KDValue* setPenAlpha(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    // Clamping comes before the conversion, which would otherwise not fit a byte: 300 gives 255,
    // -5 gives 0 and 127.9 gives 127.
    if (script->instance) script->instance->m_penAlpha = uint8_t(clampedAt(arguments, 0, 0, 255));
    return nullptr;
}

KDValue* setPenFontSize(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    // The lower limit is 1, so zero, negative numbers and not a number all give size 1.
    if (script->instance) script->instance->m_penFontSize = float(clampedAt(arguments, 0, 1, 255));
    return nullptr;
}

KDValue* startPen(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    KDInstance* self = script->instance;
    // A pen that is already down is left alone, so a repeated start does not reset the segment
    // count in the middle of a line.
    if (!self || self->m_penDown) return nullptr;
    self->m_penSegments = 0;
    self->m_penDown = true;
    return nullptr;
}

KDValue* stopPen(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (script->instance) script->instance->m_penDown = false;
    return nullptr;
}

// One function serves five names, which choose axis and sign. Shifts add up: 20 to the left and
// then 5 to the right leave x at -15. The last branch, reached by "@unshiftPen", sets the shift
// back to zero.
KDValue* shiftPen(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    const float n = floatAt(arguments, 0);
    if (name == "@shiftPenLeft") self->m_penOffset.x -= n;
    else if (name == "@shiftPenRight") self->m_penOffset.x += n;
    else if (name == "@shiftPenUp") self->m_penOffset.y += n;
    else if (name == "@shiftPenDown") self->m_penOffset.y -= n;
    else self->m_penOffset = engine::Vec2::ZERO;
    return nullptr;
}

KDValue* drawText(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    const std::string text = expandReferences(KDBuiltinArguments::textAt(arguments, 0));
    // "@drawTextAt" passes its own position and a fourth argument and needs no sprite. "@drawText"
    // takes the sprite's place plus the pen shift, with 1 as the last value, and draws nothing
    // without a sprite.
    if (name == "@drawTextAt") {
        self->drawText(text, engine::Vec2(floatAt(arguments, 1), floatAt(arguments, 2)), floatAt(arguments, 3));
    } else if (self->m_sprite) {
        self->drawText(text, self->m_sprite->getPosition() + self->m_penOffset, 1.0f);
    }
    return nullptr;
}

KDValue* setPenAnchorPoint(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    if (!script->instance) return nullptr;
    // An unknown name comes back as "", which matches no entry, so the anchor stays as it was.
    const std::string name = chosenName(arguments, 0, kAnchors);
    for (const auto& [anchorName, anchor] : kAnchors) {
        if (name == anchorName) script->instance->m_penAnchor = anchor;
    }
    return nullptr;
}

KDValue* setPenAlignment(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    if (!script->instance) return nullptr;
    const std::string name = chosenName(arguments, 0, kAlignments);
    // Unlike the anchor, an unknown alignment does not keep the old setting but falls back to 1,
    // the centre.
    script->instance->m_penAlignment = 1;
    for (const auto& [alignmentName, alignment] : kAlignments) {
        if (name == alignmentName) script->instance->m_penAlignment = alignment;
    }
    return nullptr;
}

// Below 1 the back pen layer, above two billion the front one, else among the sprites at that z.
KDValue* setPenZ(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    const double z = KDBuiltinArguments::numberAt(arguments, 0);
    // The order of the tests matters for the edges: exactly two billion still counts as a sprite
    // z, 1.9 becomes 1, and 0.5 goes to the back. Not a number fails both comparisons and so ends
    // in the last branch.
    if (z > kFrontZ) {
        self->bringPenToFront();
    } else if (z >= 1) {
        self->setPenZ(int(std::trunc(z)));
    } else {
        self->setPenZ(0);   // also NaN
    }
    return nullptr;
}

KDValue* bringPenToFront(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (script->instance) script->instance->bringPenToFront();
    return nullptr;
}

}  // namespace

const std::map<std::string, KDBuiltinTable::Builtin>& KDPenBuiltins::all() {
    // shiftPen and drawText compare the name they receive with these keys, so renaming a key here
    // means changing it there too.
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {
        {"@clearPen", clearPen},
        {"@stamp", stamp},
        {"@setPenSize", setPenSize},
        {"@setPenColor", setPenColor},
        {"@setPenAlpha", setPenAlpha},
        {"@startPen", startPen},
        {"@stopPen", stopPen},
        {"@shiftPenLeft", shiftPen},
        {"@shiftPenRight", shiftPen},
        {"@shiftPenUp", shiftPen},
        {"@shiftPenDown", shiftPen},
        {"@unshiftPen", shiftPen},
        {"@setPenFontSize", setPenFontSize},
        {"@drawText", drawText},
        {"@drawTextAt", drawText},
        {"@setPenAnchorPoint", setPenAnchorPoint},
        {"@setPenAlignment", setPenAlignment},
        {"@setPenZ", setPenZ},
        {"@bringPenToFront", bringPenToFront},
    };
    return operations;
}
