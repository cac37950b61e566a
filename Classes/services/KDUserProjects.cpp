/*
 * Holds the one program-wide project store pointer, which install never leaves null.
 */
#include "services/KDUserProjects.h"

namespace {

KDUserProjects withoutRows;
KDUserProjects* installed = &withoutRows;

}  // namespace

KDUserProjects& KDUserProjects::get() { return *installed; }

void KDUserProjects::install(KDUserProjects* projects) { installed = projects != nullptr ? projects : &withoutRows; }
