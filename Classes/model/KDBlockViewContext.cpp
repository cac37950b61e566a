/*
 * Hands out the current view context through one global pointer; since get() dereferences it, a
 * context must be uninstalled with null before it is destroyed.
 */
#include "model/KDBlockViewContext.h"

namespace {
KDBlockViewContext emptyContext;
KDBlockViewContext* installedContext = nullptr;
}  // namespace

KDBlockViewContext& KDBlockViewContext::get() { return installedContext ? *installedContext : emptyContext; }

void KDBlockViewContext::install(KDBlockViewContext* context) { installedContext = context; }

std::string KDBlockViewContext::projectName(int32_t projectId) const {
    (void)projectId;
    return "";
}

std::string KDBlockViewContext::noteName(int32_t note) const { return std::to_string(note); }
