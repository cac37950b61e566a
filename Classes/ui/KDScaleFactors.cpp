/*
 * Keeps both scales in file-level variables and refuses zero, negative and NaN values, so that
 * callers can divide by them.
 */
#include "ui/KDScaleFactors.h"

namespace {

float g_fontScaleFactor = 1.0f;
float g_resourceScaleFactor = 2.0f;

}  // namespace

float KDScaleFactors::fontScaleFactor() { return g_fontScaleFactor; }

void KDScaleFactors::setFontScaleFactor(float factor) {
    if (factor > 0.0f) g_fontScaleFactor = factor;
}

float KDScaleFactors::resourceScaleFactor() { return g_resourceScaleFactor; }

void KDScaleFactors::setResourceScaleFactor(float factor) {
    if (factor > 0.0f) g_resourceScaleFactor = factor;
}
