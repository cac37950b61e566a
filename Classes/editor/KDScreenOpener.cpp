/*
 * Keeps one global pointer to the installed opener and falls back to a do-nothing instance, so
 * get() still returns a usable reference after uninstall().
 */
#include "editor/KDScreenOpener.h"

namespace {

KDScreenOpener& noScreens() {
    static KDScreenOpener opener;
    return opener;
}

KDScreenOpener* installed = nullptr;

}  // namespace

KDScreenOpener::~KDScreenOpener() { uninstall(); }

KDScreenOpener& KDScreenOpener::get() { return installed ? *installed : noScreens(); }

void KDScreenOpener::install(KDScreenOpener* opener) { installed = opener; }

void KDScreenOpener::uninstall() {
    if (installed == this) installed = nullptr;
}
