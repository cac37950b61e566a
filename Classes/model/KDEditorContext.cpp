/*
 * Keeps the one pointer through which the model reaches the editor; get() falls back to a plain
 * base object, so callers need no null test.
 */
#include "model/KDEditorContext.h"

#include "engine/base/Director.h"

namespace {
KDEditorContext emptyContext;
KDEditorContext* installedContext = nullptr;
}  // namespace

KDEditorContext& KDEditorContext::get() { return installedContext ? *installedContext : emptyContext; }

void KDEditorContext::install(KDEditorContext* context) { installedContext = context; }

float KDEditorContext::framesPerSecond() const {
    float interval = engine::Director::getInstance()->getAnimationInterval();
    // An interval of 0.02 gives 50; zero must not reach the division.
    return interval > 0 ? 1.0f / interval : 60.0f;
}

std::string KDEditorContext::projectName(int32_t projectId) const {
    (void)projectId;
    return "";
}

std::string KDEditorContext::noteName(int32_t note) const { return std::to_string(note); }
