// KDInstance: the instance record of a character record, read when a project opens and written when it
// is saved.
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "foundation/KDColorUtils.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"

namespace {

// Returns a pointer into the record, valid only while the record lives unchanged. A missing key or
// a value that is not a string gives null.
const std::string* textAt(const nlohmann::json& record, const char* key) {
    auto found = record.find(key);
    if (found == record.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

// Takes the leading number and ignores the rest, so "12px" gives 12; text without a number gives
// 0.
float realOf(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// long can be wider than int, so the value is limited before the cast: "3000000000" gives
// 2147483647. Text without a number gives 0.
int integerOf(const std::string& text) {
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

// JSON has no way to write NaN or infinity.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

// "$_" + name gives name, "$" + name gives name, any other key is the name itself.
std::string variableNameOfKey(const std::string& key) {
    // The longer prefix is tested first; the "$" test would match it too and leave the underscore
    // in the name.
    if (key.compare(0, 2, "$_") == 0) return key.substr(2);
    if (key.compare(0, 1, "$") == 0) return key.substr(1);
    return key;
}

}  // namespace

KDInstance* KDInstance::createWithJson(KDCharacter* character, KDStage* stage, const nlohmann::json& record) {
    if (!character || !record.is_object()) return nullptr;
    const std::string* x = textAt(record, "x");
    const std::string* y = textAt(record, "y");
    const std::string* z = textAt(record, "z");
    // Checked before anything is created, so a rejected record leaves no instance behind. The
    // stage needs the three texts as well, although it does not use them.
    if (!x || !y || !z) return nullptr;
    // The live-instance limit is for instances made while programs run: every saved one comes back.
    KDInstance* instance = createPlaced(character, stage);

    if (!character->isStage) {
        instance->setX(realOf(*x));
        instance->setY(realOf(*y));
        instance->setZ(integerOf(*z));
        const std::string* scaleX = textAt(record, "scaleX");
        const std::string* scaleY = textAt(record, "scaleY");
        const std::string* scale = textAt(record, "scale");
        // scaleY decides which form applies: with it, a missing scaleX takes the same value;
        // without it, only the single scale counts.
        if (scaleY) {
            float sy = realOf(*scaleY);
            instance->setScale(scaleX ? realOf(*scaleX) : sy, sy);
        } else if (scale) {
            float s = realOf(*scale);
            instance->setScale(s, s);
        }
    }
    if (const std::string* label = textAt(record, "label")) instance->m_label = *label;
    if (const std::string* color = textAt(record, "labelColor")) {
        instance->m_labelColor =
            isColorRef(*color) ? hexToColor(color->substr(std::char_traits<char>::length(kColorRefPrefix)))
                               : engine::Color3B::BLACK;
    }
    if (const std::string* size = textAt(record, "labelFontSize")) instance->m_labelFontSize = realOf(*size);
    // Runs after text, colour and size are in place, so the label is brought up to date once from
    // all three.
    instance->updateLabel(true);
    if (const std::string* tag = textAt(record, "tag")) instance->m_tag = *tag;

    auto variables = record.find("variables");
    if (variables != record.end() && variables->is_object()) {
        for (auto entry = variables->begin(); entry != variables->end(); ++entry) {
            KDValue* value = KDValue::getPooled();
            value->reset();
            value->setJson(entry.value());
            // Going through setVariable means that a key naming a built-in property reaches that
            // property's setter, with its limits.
            instance->setVariable(variableNameOfKey(entry.key()), value);
            value->autorelease();
        }
    }
    // Applied after the variables, so this pose wins over one chosen by a variable. The number
    // counts from 0, unlike the poseIndex property: "2" selects the third pose.
    if (const std::string* poseIndex = textAt(record, "poseIndex")) {
        instance->setPoseIndex(static_cast<int>(std::trunc(realOf(*poseIndex))));
    }
    return instance;
}

nlohmann::json KDInstance::toJson() const {
    nlohmann::json record = nlohmann::json::object();
    record["x"] = finiteOrZero(m_x);
    record["y"] = finiteOrZero(m_y);
    record["z"] = m_z;
    // Written in both cases. Scales of 2 and 2 give only scale 2; scales of 2 and 3 give scale 2,
    // scaleX 2 and scaleY 3.
    record["scale"] = finiteOrZero(m_scaleX);
    if (m_scaleX != m_scaleY) {
        record["scaleX"] = finiteOrZero(m_scaleX);
        record["scaleY"] = finiteOrZero(m_scaleY);
    }
    if (!m_label.empty()) {
        record["label"] = m_label;
        record["labelColor"] = makeColorRef(m_labelColor);
        record["labelFontSize"] = finiteOrZero(m_labelFontSize);
    }
    if (!m_tag.empty()) record["tag"] = m_tag;
    nlohmann::json variables = nlohmann::json::object();
    for (const auto& entry : m_variables) {
        const KDVariable* variable = entry.second;
        // A variable is saved only if it is persistent and the character still defines it under
        // the same key, so those created on the fly by name are dropped.
        if (!variable->isPersistent()) continue;
        std::string key = variableKey(variable->getName(), variable->getKind());
        if (key.empty()) continue;
        const KDBlock* definition = m_character->findDefinition(key);
        if (!definition || definition->type != KDBlockType::VARIABLE || !definition->variable) continue;
        variables[key] = variable->getJson();
    }
    if (!variables.empty()) record["variables"] = variables;
    // Index 0 is left out.
    if (m_poseIndex > 0) record["poseIndex"] = m_poseIndex;
    return record;
}
