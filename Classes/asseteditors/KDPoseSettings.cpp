/*
 * Converts between what a pose stores (two flags, a shape number, a quality) and the texts a
 * settings dialog shows. Reading back compares the shown text with freshly translated names, so
 * both directions must run under the same language. The lists are indexed by choice or shape
 * number, so their order must not change.
 */
#include "asseteditors/KDPoseSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/I18N.h"
#include "foundation/KDTextUtils.h"

namespace {

constexpr float kLowestQuality = 1.0f;
constexpr float kHighestQuality = 3.0f;

}  // namespace

std::vector<std::string> KDPoseSettings::autoRotateNames() {
    return {translate("left-right"), translate("all around"), translate("don't rotate")};
}

KDPoseSettings::AutoRotate KDPoseSettings::autoRotateChoice(bool canFlipX, bool autoRotate) {
    // canFlipX wins: flags true and true show "left-right", and flagsOf reads that back as true
    // and false.
    if (canFlipX) return LEFT_RIGHT;
    return autoRotate ? ALL_AROUND : DONT_ROTATE;
}

std::string KDPoseSettings::autoRotateName(bool canFlipX, bool autoRotate) {
    return autoRotateNames()[autoRotateChoice(canFlipX, autoRotate)];
}

void KDPoseSettings::flagsOf(const std::string& name, bool& canFlipX, bool& autoRotate) {
    const std::vector<std::string> names = autoRotateNames();
    canFlipX = name == names[LEFT_RIGHT];
    autoRotate = name == names[ALL_AROUND];
}

std::vector<std::string> KDPoseSettings::collisionShapeNames() {
    return {translate("Rectangle"),  translate("Circle"),     translate("Triangle 1"),
            translate("Triangle 2"), translate("Triangle 3"), translate("Triangle 4")};
}

std::string KDPoseSettings::collisionShapeName(int shape) {
    const std::vector<std::string> names = collisionShapeNames();
    return shape >= 0 && shape < COLLISION_SHAPES ? names[shape] : names[0];
}

int KDPoseSettings::collisionShapeOf(const std::string& name, int unknown) {
    const std::vector<std::string> names = collisionShapeNames();
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? unknown : static_cast<int>(found - names.begin());
}

float KDPoseSettings::qualityOf(const std::string& text) {
    // atof reads the leading number, so "2.5x" gives 2.5, while "7" is cut to 3.
    return std::min(std::max(static_cast<float>(std::atof(text.c_str())), kLowestQuality), kHighestQuality);
}

std::string KDPoseSettings::qualityText(float quality) {
    char text[32];
    // "%f" writes six decimals: 1.5 becomes "1.500000" before the zeros are trimmed.
    std::snprintf(text, sizeof text, "%f", quality);
    return trimDecimalZeros(text);
}

std::string KDPoseSettings::clampQualityText(const std::string& text) { return qualityText(qualityOf(text)); }
