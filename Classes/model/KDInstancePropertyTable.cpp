/*
 * Fills two maps from property name to function, one for reading and one for writing, and looks
 * names up in them. A getter copies current state into the variable it is given; a setter converts
 * the value, limits it where a range applies and stores it in the instance or the shared settings.
 * Lookups by variable go through a vector indexed by the name's number. That vector remembers
 * misses as well as hits, so it is created only once the maps are filled.
 */
#include "model/KDInstancePropertyTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/2d/Sprite.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDVariable.h"
#include "model/KDCharacter.h"
#include "model/KDEditorContext.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "model/KDSynthesizerSettings.h"

namespace {

using Getter = KDInstancePropertyTable::Getter;
using Setter = KDInstancePropertyTable::Setter;

// NaN counts as the lower bound.
double clampNumber(double v, double lower, double upper) {
    // std::clamp would hand a NaN straight back, because its comparisons are all false; infinities
    // end at the bounds.
    if (std::isnan(v)) return lower;
    return std::clamp(v, lower, upper);
}

// 0 <= d < 360.
double wrapDegrees(double v) {
    // fmod of an infinity is NaN, so non-finite angles become 0 here.
    if (!std::isfinite(v)) return 0;
    double d = std::fmod(v, 360.0);
    if (d < 0) d += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360, and fmod can give -0; both
    // become plain 0. Ordinary cases: -90 gives 270 and 725 gives 5.
    if (d >= 360.0 || d == 0) d = 0;
    return d;
}

void writeNumber(KDVariable* variable, double number) { variable->setNumber(false, number); }

double numberOf(const KDValue* value) { return value ? value->getNumber() : 0; }

const std::string& textOf(const KDValue* value) {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string empty;
    return value ? value->getText() : empty;
}

// A setter that does nothing on the backdrop instance.
Setter spriteOnly(Setter setter) {
    // The closure keeps its own copy of the wrapped setter, so a temporary lambda can be passed
    // in.
    return [setter](KDInstance* instance, KDVariable* variable, KDValue* value) {
        if (!instance->isBackdrop()) setter(instance, variable, value);
    };
}

}  // namespace

std::unordered_map<std::string, Getter>& KDInstancePropertyTable::getters() {
    // Built on first use, so a call during static initialisation still finds a constructed map.
    static std::unordered_map<std::string, Getter> table;
    return table;
}

std::unordered_map<std::string, Setter>& KDInstancePropertyTable::setters() {
    static std::unordered_map<std::string, Setter> table;
    return table;
}

void KDInstancePropertyTable::registerProperties() {
    // The getter map doubles as the "already filled" mark, which isRegistered reads too.
    if (!getters().empty()) return;
    auto& get = getters();
    auto& set = setters();

    get["x"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_x); };
    set["x"] = spriteOnly([](KDInstance* i, KDVariable* v, KDValue* value) {
        // The variable receives the limited number rather than the one passed in: 12000 is stored
        // and reported as 10000.
        double x = clampNumber(numberOf(value), -10000, 10000);
        i->setX(static_cast<float>(x));
        writeNumber(v, x);
    });
    get["y"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_y); };
    set["y"] = spriteOnly([](KDInstance* i, KDVariable* v, KDValue* value) {
        double y = clampNumber(numberOf(value), -10000, 10000);
        i->setY(static_cast<float>(y));
        writeNumber(v, y);
    });
    get["z"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_z); };
    set["z"] = spriteOnly([](KDInstance* i, KDVariable* v, KDValue* value) {
        // Limited before the cast, as the upper bound still fits an int; the fraction is cut
        // afterwards, so 3.9 becomes 3.
        double z = std::trunc(clampNumber(numberOf(value), 0, 2000000000));
        i->setZ(static_cast<int>(z));
        writeNumber(v, z);
    });
    get["scale"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_scaleX); };
    set["scale"] = spriteOnly([](KDInstance* i, KDVariable* v, KDValue* value) {
        float s = static_cast<float>(numberOf(value));
        i->setScale(s, s);
        // Reads the field back instead of writing s, because setScale has the last word on the
        // scale that applies.
        writeNumber(v, i->m_scaleX);
    });
    get["scaleX"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_scaleX); };
    set["scaleX"] = spriteOnly([](KDInstance* i, KDVariable* v, KDValue* value) {
        i->setScale(static_cast<float>(numberOf(value)), i->m_scaleY);
        writeNumber(v, i->m_scaleX);
    });
    get["scaleY"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_scaleY); };
    set["scaleY"] = spriteOnly([](KDInstance* i, KDVariable* v, KDValue* value) {
        i->setScale(i->m_scaleX, static_cast<float>(numberOf(value)));
        writeNumber(v, i->m_scaleY);
    });
    get["angle"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_angle); };
    set["angle"] = spriteOnly([](KDInstance* i, KDVariable* v, KDValue* value) {
        double d = wrapDegrees(numberOf(value));
        i->setAngle(static_cast<float>(d));
        writeNumber(v, d);
    });
    get["rotation"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_rotation); };
    set["rotation"] = spriteOnly([](KDInstance* i, KDVariable* v, KDValue* value) {
        double d = wrapDegrees(numberOf(value));
        i->setRotation(static_cast<float>(d));
        writeNumber(v, d);
    });
    get["alpha"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_alpha); };
    set["alpha"] = [](KDInstance* i, KDVariable* v, KDValue* value) {
        // The limits also keep the cast to uint8_t in range. The cast cuts the fraction: after
        // 127.9 the variable holds 127.9, and the next read through the getter gives 127.
        double alpha = clampNumber(numberOf(value), 0, 255);
        i->m_alpha = static_cast<uint8_t>(alpha);
        if (i->m_sprite) i->m_sprite->setOpacity(i->m_alpha);
        writeNumber(v, alpha);
    };
    get["speed"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_speed); };
    set["speed"] = spriteOnly([](KDInstance* i, KDVariable* v, KDValue* value) {
        double speed = clampNumber(numberOf(value), 1, 320);
        i->m_speed = static_cast<float>(speed);
        writeNumber(v, speed);
    });
    // Reports whole sizes only, although the field keeps the fraction: a stored 12.5 reads as 12.
    get["fontSize"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, std::trunc(i->m_fontSize)); };
    set["fontSize"] = [](KDInstance* i, KDVariable* v, KDValue* value) {
        double size = clampNumber(numberOf(value), 1, 255);
        i->m_fontSize = static_cast<float>(size);
        writeNumber(v, size);
    };
    get["stealth"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_stealth ? 1 : 0); };
    set["stealth"] = [](KDInstance* i, KDVariable*, KDValue* value) {
        i->m_stealth = numberOf(value) != 0;
        // The body depends on m_stealth, so it is rebuilt or removed after the flag has changed.
        i->updatePhysicsBody();
    };
    get["label"] = [](KDInstance* i, KDVariable* v) { v->setString(i->m_label); };
    set["label"] = [](KDInstance* i, KDVariable* v, KDValue* value) {
        i->m_label = textOf(value);
        i->updateLabel(true);
        v->setString(i->m_label);
    };
    get["labelFontSize"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_labelFontSize); };
    set["labelFontSize"] = [](KDInstance* i, KDVariable* v, KDValue* value) {
        double size = clampNumber(numberOf(value), 1, 255);
        i->m_labelFontSize = static_cast<float>(size);
        writeNumber(v, size);
    };
    // Counts from 1 for scripts, while m_poseIndex counts from 0.
    get["poseIndex"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_poseIndex + 1.0); };
    set["poseIndex"] = [](KDInstance* i, KDVariable*, KDValue* value) {
        // With three poses, 3 becomes index 2 and is applied; 4 becomes 3 and is ignored, as are 0
        // and NaN. The range is checked as a double, before the cast to int could overflow.
        double index = std::trunc(numberOf(value)) - 1;
        if (index >= 0 && index < static_cast<double>(i->getCharacter()->poses.size())) {
            i->setPoseIndex(static_cast<int>(index));
        }
    };
    // The settings object is shared, so a tempo set through one instance is what every other
    // instance reads.
    get["tempo"] = [](KDInstance*, KDVariable* v) { writeNumber(v, KDSynthesizerSettings::shared().tempo); };
    set["tempo"] = [](KDInstance*, KDVariable*, KDValue* value) {
        KDSynthesizerSettings::shared().setTempo(static_cast<float>(numberOf(value)));
    };
    get["tag"] = [](KDInstance* i, KDVariable* v) { v->setString(i->m_tag); };
    set["tag"] = [](KDInstance* i, KDVariable*, KDValue* value) {
        const std::string& text = textOf(value);
        // The field holds the bare tag: a reference loses its prefix, and other text is taken
        // whole.
        i->m_tag = isTagRef(text) ? text.substr(std::char_traits<char>::length(kTagRefPrefix)) : text;
    };
    get["manualPose"] = [](KDInstance* i, KDVariable* v) { writeNumber(v, i->m_manualPose ? 1 : 0); };
    set["manualPose"] = [](KDInstance* i, KDVariable*, KDValue* value) {
        i->m_manualPose = value && value->truthValue();
    };
    // This entry and the next have no getter, so reading the name returns whatever its variable
    // holds, which these setters leave alone.
    set["useMusicThread"] = [](KDInstance*, KDVariable*, KDValue* value) {
        KDSynthesizerSettings::shared().setUseMusicThread(value && value->truthValue());
    };
    set["musicContextSwitchTime"] = [](KDInstance*, KDVariable*, KDValue* value) {
        KDSynthesizerSettings::shared().leadTime = static_cast<float>(numberOf(value));
    };
    // Without a pose the variable keeps its former value; poseName and poseQuality do the same.
    // The entries from here on have no setter, so an assigned value lasts only until a getter next
    // overwrites it.
    get["pose"] = [](KDInstance* i, KDVariable* v) {
        if (i->m_pose) v->setString(kPoseRefPrefix + std::to_string(i->m_pose->getId()));
    };
    get["poseName"] = [](KDInstance* i, KDVariable* v) {
        if (i->m_pose) v->setString(i->m_pose->getName());
    };
    get["poseQuality"] = [](KDInstance* i, KDVariable* v) {
        if (i->m_pose) writeNumber(v, i->m_pose->quality);
    };
    get["characterName"] = [](KDInstance* i, KDVariable* v) { v->setString(i->getCharacter()->getName()); };
    get["fps"] = [](KDInstance*, KDVariable* v) { writeNumber(v, KDEditorContext::get().framesPerSecond()); };
}

bool KDInstancePropertyTable::isRegistered() { return !getters().empty(); }

// The pointer leads into the map's own element, which stays in place even when an unordered_map
// rehashes; that lets byIndex keep it.
const KDInstancePropertyTable::Getter* KDInstancePropertyTable::findGetter(const std::string& name) {
    auto it = getters().find(name);
    return it == getters().end() ? nullptr : &it->second;
}

const KDInstancePropertyTable::Setter* KDInstancePropertyTable::findSetter(const std::string& name) {
    auto it = setters().find(name);
    return it == setters().end() ? nullptr : &it->second;
}

std::vector<KDInstancePropertyTable::Found>* KDInstancePropertyTable::byIndex = nullptr;

KDInstancePropertyTable::Lookup KDInstancePropertyTable::lookUp(const KDVariable* named) {
    if (!byIndex) {
        // Nothing is noted before registration, since a miss remembered now would hide the
        // property later.
        if (!isRegistered()) return {findGetter(named->getName()), findSetter(named->getName())};
        byIndex = new std::vector<Found>();
    }
    uint32_t index = named->getNameIndex();
    // Grown before the reference below is taken, as a resize may move the entries. Index 7 in a
    // vector of 3 grows it to 8, and the gaps stay marked as not looked up.
    if (index >= byIndex->size()) byIndex->resize(index + 1);
    Found& found = (*byIndex)[index];
    if (!found.looked) {
        // Both halves are noted together, so one lookup serves a later read and a later write of
        // the name.
        found.getter = findGetter(named->getName());
        found.setter = findSetter(named->getName());
        found.looked = true;
    }
    return {found.getter, found.setter};
}
