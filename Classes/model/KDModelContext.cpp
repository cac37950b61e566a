/*
 * Falls back to a plain base-class object while nothing is installed, so callers of get() need no
 * null check; both name sets share one empty set.
 */
#include "model/KDModelContext.h"

namespace {
KDModelContext emptyContext;
KDModelContext* installedContext = nullptr;
const std::set<std::string> noNames;
}  // namespace

KDModelContext& KDModelContext::get() { return installedContext ? *installedContext : emptyContext; }

void KDModelContext::install(KDModelContext* context) { installedContext = context; }

const std::set<std::string>& KDModelContext::drumNames() const { return noNames; }
const std::set<std::string>& KDModelContext::instrumentNames() const { return noNames; }
