/*
 * Builds a palette's list of block ids from three constant tables. The graded table is filtered
 * row by row against the level, while the advanced and teacher tables are appended whole or left
 * out. Table order is output order, with graded ids first, then advanced, then teacher ids, so
 * moving a row moves the block in the result. Nothing here looks for duplicates, so an id listed
 * in two tables would come out twice.
 */
#include "foundation/KDAllowedBlocks.h"

namespace {

// A row is offered at its level and at every higher one. The id points to a string literal, so it
// needs no owner and is copied into a std::string only when selected.
struct GradedBlock {
    int32_t level;
    const char* id;
};

// Runs of consecutive ids with the same lowest level, in palette order.
const GradedBlock kGradedBlocks[] = {
    {3, "~onStart"}, {3, "~onTap"},
    {5, "~onTapStage"}, {5, "~onTapSomewhere"},
    {3, "~onClone"},
    {5, "~onHitEnter"},
    {9, "~onMessage"}, {9, "@sendMessage"}, {9, "@sendMessage2"},
    {4, "~for"}, {4, "~loop"},
    {5, "~if"}, {5, "~ifElse"}, {5, "~while"}, {5, "~until"},
    {6, "@openProject"},
    {3, "forwardN"}, {3, "sleep0"}, {3, "@sleep"}, {3, "showN"}, {3, "hideN"}, {3, "scaleUpN"}, {3, "scaleDownN"},
    {5, "restoreScale"}, {5, "@bringToFront"}, {5, "moveToTouch"}, {5, "moveToCenter"},
    {5, "@moveToInsideStage"}, {5, "@warpStage"},
    {9, "@say"},
    {17, "@ask"}, {17, "setFontSize"},
    {26, "@scanBarcode"},
    {27, "@captureMovie"}, {27, "@pickMovie"}, {27, "@capturePhoto"}, {27, "@pickImage"}, {27, "@uploadFile"},
    {27, "@downloadFile"}, {27, "@playMovie"}, {27, "@saveData"}, {27, "@removeData"},
    {3, "angleUp"}, {3, "angleDown"}, {3, "angleLeft"}, {3, "angleRight"},
    {5, "angleToTouch"}, {5, "angleToRandom"}, {5, "@bounceAtEdge"}, {5, "@bounceAtHit"},
    {4, "turnBack"}, {4, "turnLeftN"}, {4, "turnRightN"},
    {7, "setAngle"},
    {19, "$angle"},
    {7, "addRotation"}, {7, "subRotation"}, {7, "setRotation"}, {7, "restoreRotation"},
    {19, "$rotation"},
    {3, "@leave"}, {3, "@clone2"},
    {5, "@clone2random"},
    {9, "@instanceNumber"}, {9, "@nextPose"}, {9, "@setPoseIndex"},
    {10, "$poseIndex"},
    {16, "isSamePose"}, {16, "@setPose"}, {16, "$poseName"}, {16, "$characterName"},
    {3, "@playSoundAndWait"}, {3, "@playSound"},
    {4, "@playSoundIndexAndWait"}, {4, "@playSoundIndex"},
    {3, "@stopSound"}, {3, "@stopAllSounds"},
    {15, "@setSoundVolume"},
    {4, "@random"},
    {10, "@setVariable"}, {10, "@addToVariable"},
    {13, "subFromVariable"},
    {17, "@add"}, {17, "sub"}, {17, "@cat"},
    {19, "mult"},
    {28, "div"}, {28, "mod"},
    {5, "hitWith"},
    {19, "$_hitInstance"},
    {5, "@isOutSideOfStage"}, {5, "@isFullyOutSideOfStage"}, {5, "gotToTouchPoint"}, {5, "or"}, {5, "eq"},
    {10, "and"}, {10, "gt"}, {10, "lt"},
    {17, "$_answer"},
    {19, "@stopwatch"}, {19, "@resetStopwatch"}, {19, "@date"},
    {26, "$_barcode"},
    {27, "$_capturedMovie"}, {27, "$_pickedMovie"}, {27, "$_capturedPhoto"}, {27, "$_pickedImage"},
    {27, "$_downloadedFile"}, {27, "@savedData"},
    {28, "@tiltAngle"}, {28, "@tiltScalar"},
    {29, "@battery"}, {29, "@brightness"}, {29, "@setBrightness"}, {29, "@startAccelerometer"},
    {29, "@accelerationX"}, {29, "@accelerationY"}, {29, "@accelerationZ"},
    {11, "defineVariable"},
    {4, "@startPen"}, {4, "@stopPen"}, {4, "@stamp"}, {4, "@clearPen"}, {4, "@setPenSize"}, {4, "@setPenColor"},
    {10, "@encodeColor"}, {10, "@shiftPenLeft"}, {10, "@shiftPenRight"}, {10, "@shiftPenUp"},
    {10, "@shiftPenDown"}, {10, "@unshiftPen"},
    {22, "@setPenFontSize"}, {22, "@drawText"},
    {4, "@setInstrument"}, {4, "@playNoteAndWait"}, {4, "@playNote"}, {4, "@playDrumAndWait"}, {4, "@playDrum"},
    {4, "@rest"}, {4, "setTempo"},
    {9, "tempo"},
    {12, "@loadNote"}, {12, "@loadDrum"},
};

// These ids carry no level of their own: they are appended together and in this order. An id that
// should appear at an ordinary lesson level belongs in the graded table instead.
const char* const kAdvancedBlocks[] = {
    "~onLoad", "~onTapEnter", "~onTapStageExit", "~onTapSomewhereExit", "~onKeyPressed", "~onKeyReleased",
    "@pressKey", "@sendMessageAndWait", "@sendMessage2AndWait", "$_responses", "@stopProcessor", "@return",
    "@setBreakPoint", "~synchronized", "moveTo", "$x", "$y", "$z", "$scale", "$alpha", "$stealth", "@dialog",
    "@setStar", "@stopSaying", "@angleToNearest", "@angleToNearest2", "@selfInstance", "$_clonedInstance",
    "@clone2position", "@characterLeft", "@characterRight", "@characterTop", "@characterBottom",
    "letVariableArray", "letVariableDictionary", "@getValueForKey", "@setValueForKey", "@countItems", "@array",
    "@dictionary", "@isArray", "@isDictionary", "@pushBackArray", "@popBackArray", "@shuffleArray",
    "@sortArray", "@joinArray", "@keyArrayOfDictionary", "@strlen", "@toCharArray", "@toLowerCase",
    "@toUpperCase", "roundPositive", "roundNegative", "@sin", "@cos", "@atan2", "@pow", "@sqrt", "@abs", "@log",
    "@log10", "ne", "not", "@lte", "@gte", "touchX", "touchY", "@time", "@cm2px", "$_dialog", "$_pressedKey",
    "@max", "@min", "@projectTitle", "@nickname", "@hitWithSomething", "$_hitInstances", "@setPenAlignment",
    "@setPenAnchorPoint", "@bringPenToFront", "@drawTextAt", "@setPenAlpha", "@setPenZ", "defineAction",
    "defineFunction",
};

// Chosen by user level alone, so these ids can accompany even the lowest lesson level.
const char* const kTeacherBlocks[] = {
    "~onHitStay", "~onHitExit", "~onStop", "~onDrag", "@startProject", "@stopProject", "$scaleX", "$scaleY",
    "$label", "$labelFontSize", "@enterLabel", "@selectLabel", "@steps", "@hitOnPositionWith", "@callCounts",
    "@clearCallCounts", "@getStar", "@setFps", "@fps", "@isStarted", "@isSharedWork",
};

// Equals the smallest level used in the graded table, so clamping to it keeps a level of 0 or a
// negative one from giving an empty list.
constexpr int32_t kLowestLevel = 3;
// Lies above the highest graded level, 29, so levels 29 to 998 all give the same list and 999 is
// the first to add more.
constexpr int32_t kAdvancedLevel = 999;

}  // namespace

// Appends to whatever the list already holds, without clearing it or checking for ids already
// present; calling it twice on one list doubles the entries.
void addAdvancedBlockIds(std::vector<std::string>& list) {
    list.insert(list.end(), std::begin(kAdvancedBlocks), std::end(kAdvancedBlocks));
}

// The two arguments act independently: level 1 with user level 1 gives the level 3 rows followed
// by the teacher ids, with no advanced ids between them.
std::vector<std::string> availableBlockIds(int32_t level, int32_t userLevel) {
    if (level < kLowestLevel) level = kLowestLevel;
    std::vector<std::string> ids;
    // The whole table has to be scanned because its rows are not sorted by level: the level 29
    // rows, for example, are followed by one of level 11 and several of level 4. Stopping at the
    // first row that is too high would lose later matches.
    for (const GradedBlock& block : kGradedBlocks) {
        // The comparison is inclusive: level 5 takes the rows marked 3, 4 and 5 and skips those
        // marked 9.
        if (block.level <= level) ids.emplace_back(block.id);
    }
    if (level >= kAdvancedLevel) addAdvancedBlockIds(ids);
    if (userLevel >= 1) ids.insert(ids.end(), std::begin(kTeacherBlocks), std::end(kTeacherBlocks));
    return ids;
}
