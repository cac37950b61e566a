#include "model/KDEditorContext.h"

namespace {
KDEditorContext emptyContext;
KDEditorContext* installedContext = nullptr;
}  // namespace

KDEditorContext& KDEditorContext::get() { return installedContext ? *installedContext : emptyContext; }

void KDEditorContext::install(KDEditorContext* context) { installedContext = context; }
