/*
 * Translates poses and sounds to and from their JSON records. The readers take a field only when
 * its text is present, so a missing key leaves the object's current value alone, and the writers
 * in turn leave out several fields that hold their usual value. Two tables of key and member
 * pointer drive both directions for poses, which keeps the key names of reader and writer in step.
 * The readers finish each object before they add it to the character.
 */
#include "model/KDMediaRecords.h"

#include <string>

#include <nlohmann/json.hpp>

#include "foundation/KDTimeUtils.h"
#include "model/KDCharacter.h"
#include "model/KDPoseImage.h"
#include "model/KDRecordRules.h"
#include "model/KDSound.h"

using nlohmann::json;

namespace {

// Ties a record key to a member of KDPoseImage; a row added to the table below is both read and
// written, with no other change.
struct PoseReal {
    const char* key;
    float KDPoseImage::*field;
};

const PoseReal kPoseReals[] = {
    {"scale", &KDPoseImage::scale},
    {"rotation", &KDPoseImage::rotation},
    {"editorRotation", &KDPoseImage::editorRotation},
};

// The same pairing for flags, which are read and written by other rules than the reals.
struct PoseFlag {
    const char* key;
    bool KDPoseImage::*field;
};

const PoseFlag kPoseFlags[] = {
    {"canFlipX", &KDPoseImage::canFlipX},
    {"autoRotate", &KDPoseImage::autoRotate},
    {"isFlippedX", &KDPoseImage::isFlippedX},
    {"isFlippedY", &KDPoseImage::isFlippedY},
    {"protected", &KDPoseImage::isProtected},
};

// Both texts of a pair, as reals; false when either is missing.
bool readPair(const json& record, const char* first, const char* second, float& a, float& b) {
    // Both texts are fetched before either output is assigned, so half a pair changes nothing.
    const std::string* textA = recordText(record, first);
    const std::string* textB = recordText(record, second);
    if (!textA || !textB) return false;
    a = recordReal(*textA);
    b = recordReal(*textB);
    return true;
}

// Leaves out untouched when the key is missing, so the caller's current value serves as the
// default.
bool readReal(const json& record, const char* key, float& out) {
    const std::string* text = recordText(record, key);
    if (text) out = recordReal(*text);
    return text != nullptr;
}

// Only the text "1" counts; "true" or "01" is as good as missing.
bool isExactlyOne(const json& record, const char* key) {
    const std::string* text = recordText(record, key);
    return text && *text == "1";
}

// 0 means not stamped yet. The time is stored through the reference, so a later save of the same
// object writes the same time again instead of a newer one.
int64_t stamped(int64_t& updatedAt) {
    if (updatedAt == 0) updatedAt = currentTimeSeconds();
    return updatedAt;
}

// Applies one record to a freshly created pose; a and b are scratch values that count only after a
// successful read.
void applyPoseRecord(KDPoseImage& pose, const json& record, bool isStage) {
    float a = 0, b = 0;
    if (readPair(record, "anchorX", "anchorY", a, b)) {
        pose.anchorX = a;
        pose.anchorY = b;
    }
    if (readPair(record, "sizeX", "sizeY", a, b)) pose.setSize(engine::Size(a, b));
    if (readPair(record, "scrollX", "scrollY", a, b)) pose.scroll = engine::Vec2(a, b);
    for (const PoseReal& each : kPoseReals) readReal(record, each.key, pose.*each.field);
    // setBrightness also sets whether the pose is a backdrop, which decides later if the
    // brightness is drawn.
    if (readReal(record, "brightness", a)) pose.setBrightness(isStage, a);
    for (const PoseFlag& flag : kPoseFlags) {
        // Flags are only ever switched on here; a record without the key keeps the pose's value.
        if (isExactlyOne(record, flag.key)) pose.*flag.field = true;
    }
    // More than an assignment: it can copy the resource file to the cache and record the name in
    // the pose's JSON file.
    if (const std::string* resource = recordText(record, "resource")) pose.installResource(*resource);
    // setHitShape ignores numbers outside 0 to 5, so such a record keeps the current shape.
    if (const std::string* text = recordText(record, "hitShape")) pose.setHitShape(recordInteger(*text));
    readReal(record, "hitShapeScaleX", pose.hitShapeScaleX);
    readReal(record, "hitShapeScaleY", pose.hitShapeScaleY);
    readReal(record, "quality", pose.quality);
    readReal(record, "duration", pose.duration);
    if (const std::string* text = recordText(record, "updatedAt")) pose.updatedAt = recordLong(*text);
}

}  // namespace

// ---- poses

std::string KDCharacter::getDefaultPoseName(int32_t poseId) const {
    // Widened to 64 bits so that a very low id cannot overflow the subtraction. For a character
    // named Cat, id 10000003 gives "Cat-3", while 10000000 and below give plain "Cat".
    int64_t number = static_cast<int64_t>(poseId) - 10000000;
    return number >= 1 ? getName() + "-" + std::to_string(number) : getName();
}

void KDCharacter::readImages(const std::string& folder, const json& images, bool asStage) {
    if (!images.is_array()) return;
    for (const json& record : images) {
        const std::string* idText = recordText(record, "id");
        // The id forms the file path, so a record without one cannot be loaded and is skipped; the
        // rest still load.
        if (!idText) continue;
        int32_t poseId = recordInteger(*idText);
        const std::string* nameText = recordText(record, "name");
        std::string name = nameText ? *nameText : "";
        // An unnamed pose takes its name from the character, provided that has a name of its own.
        // Otherwise the name stays empty and the KDPoseImage constructor supplies a numbered one.
        if (name.empty() && !getName().empty() && !hasDefaultName()) name = getDefaultPoseName(poseId);
        // Backdrops lie side by side in the folder, while each pose has a subfolder: with "x/" and
        // id 10000002 the images are "x/10000002.png" and "x/10000002/image.png". The pose path is
        // plain concatenation, so folder must end in "/".
        KDPoseImage* pose = asStage ? KDPoseImage::createBackdrop(folder, poseId, name, true)
                                    : KDPoseImage::create(folder + std::to_string(poseId), poseId, name, true);
        if (!pose) continue;
        applyPoseRecord(*pose, record, asStage);
        addPose(pose);
    }
}

json poseRecordJson(const KDCharacter& character, KDPoseImage& pose, bool student) {
    json record = json::object();
    record["id"] = pose.getId();
    // Either form of generated name is written as "", so that the next read derives it afresh and
    // it follows a renamed character.
    bool defaultName = pose.hasDefaultName() || pose.getName() == character.getDefaultPoseName(pose.getId());
    record["name"] = defaultName ? "" : pose.getName();
    record["anchorX"] = recordNumber(pose.anchorX);
    record["anchorY"] = recordNumber(pose.anchorY);
    record["sizeX"] = recordNumber(pose.getSize().width);
    record["sizeY"] = recordNumber(pose.getSize().height);
    record["scrollX"] = recordNumber(pose.scroll.x);
    record["scrollY"] = recordNumber(pose.scroll.y);
    for (const PoseReal& each : kPoseReals) record[each.key] = recordNumber(pose.*each.field);
    record["brightness"] = recordNumber(pose.brightness);
    for (const PoseFlag& flag : kPoseFlags) {
        // Written only when set, since the reader takes a missing key as no change.
        if (pose.*flag.field) record[flag.key] = "1";
    }
    if (!pose.getResourceName().empty()) record["resource"] = pose.getResourceName();
    if (pose.getHitShape() != 0) record["hitShape"] = std::to_string(pose.getHitShape());
    // From here on a value is written only when it differs from the usual one: a quality of 1
    // leaves no key, a quality of 2 does.
    if (pose.hitShapeScaleX != 1.0f) record["hitShapeScaleX"] = recordNumber(pose.hitShapeScaleX);
    if (pose.hitShapeScaleY != 1.0f) record["hitShapeScaleY"] = recordNumber(pose.hitShapeScaleY);
    if (pose.quality != 1.0f) record["quality"] = recordNumber(pose.quality);
    // A character with manualPose set never gets a duration in its pose records, whatever the pose
    // holds.
    if (!character.manualPose && pose.duration != 0.5f) record["duration"] = recordNumber(pose.duration);
    // The stamp is stored in the pose too, which is why the pose is passed non-const. Other saves
    // write no time and leave the pose unstamped.
    if (student) record["updatedAt"] = std::to_string(stamped(pose.updatedAt));
    return record;
}

// ---- sounds

void KDCharacter::readSounds(const std::string& folder, const json& soundRecords) {
    if (!soundRecords.is_array()) return;
    for (const json& record : soundRecords) {
        const std::string* idText = recordText(record, "id");
        if (!idText) continue;
        int32_t soundId = recordInteger(*idText);
        const std::string* nameText = recordText(record, "name");
        // As with poses, the id is appended directly, so folder must bring its own "/".
        KDSound* sound = KDSound::create(folder + std::to_string(soundId), soundId, nameText ? *nameText : "", true);
        if (!sound) continue;
        readReal(record, "startTime", sound->startTime);
        readReal(record, "endTime", sound->endTime);
        // Unlike the protected flag below, a text other than "1" here switches the value off; only
        // a missing key keeps it.
        if (const std::string* text = recordText(record, "bgm")) sound->isBGM = *text == "1";
        if (const std::string* text = recordText(record, "loop")) sound->loop = *text == "1";
        if (const std::string* resource = recordText(record, "resource")) sound->installResource(*resource);
        if (isExactlyOne(record, "protected")) sound->isProtected = true;
        if (const std::string* text = recordText(record, "updatedAt")) sound->updatedAt = recordLong(*text);
        addSound(sound);
    }
}

json soundRecordJson(KDSound& sound, bool student) {
    json record = json::object();
    record["id"] = sound.getId();
    // A generated name is stored as "", as for poses.
    record["name"] = sound.hasDefaultName() ? "" : sound.getName();
    record["startTime"] = recordNumber(sound.startTime);
    record["endTime"] = recordNumber(sound.endTime);
    // Flags appear only when set; the two times above are written in all cases.
    if (sound.isBGM) record["bgm"] = "1";
    if (sound.loop) record["loop"] = "1";
    if (sound.isProtected) record["protected"] = "1";
    if (!sound.getResourceName().empty()) record["resource"] = sound.getResourceName();
    if (student) record["updatedAt"] = std::to_string(stamped(sound.updatedAt));
    return record;
}
