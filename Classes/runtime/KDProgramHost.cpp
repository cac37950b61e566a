/*
 * Hands out the installed host, or a shared do-nothing one, and turns an awarded count into hints,
 * a saved star and a dialog through that host's virtual methods.
 */
#include "runtime/KDProgramHost.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/platform/Device.h"
#include "foundation/KDLog.h"
#include "model/KDModelContext.h"

namespace {
KDProgramHost emptyHost;
KDProgramHost* installedHost = nullptr;

// The count as an integer; non-numbers and counts beyond the integer range are held at its ends.
int32_t toInteger(double count) {
    // NaN would pass through std::clamp unchanged, and casting it to an integer is undefined.
    if (std::isnan(count)) return 0;
    double limited = std::clamp(count, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(limited);
}
}  // namespace

KDProgramHost& KDProgramHost::get() { return installedHost ? *installedHost : emptyHost; }

void KDProgramHost::install(KDProgramHost* host) { installedHost = host; }

void KDProgramHost::award(double count) {
    int32_t stars = toInteger(count);
    KDLog("set_star\t%d", stars);
    if (!hasEditor()) return;
    if (stars > 0) {
        finishHints();
        if (lessonNumber() < 3) addHintStep(6);
    }
    int32_t star = std::clamp(stars, 0, 3);
    // Read before setStar because the dialog test below needs the old star: a student rising from
    // 1 to 2 gets the new dialog even over one still showing.
    int32_t before = this->star();
    bool student = KDModelContext::get().userIsStudent();
    if (!student || before < star) {
        setStar(star);
        saveProject();
    }
    // A student earning 2 again saves nothing, yet is logged and shown the dialog if none is open.
    if (star == 0 || (star <= before && isStarDialogShowing())) return;
    if (student) logStarEvent(star);
    showStarDialog(star);
}

float KDProgramHost::displayDpi() const { return engine::Device::getDPI(); }
