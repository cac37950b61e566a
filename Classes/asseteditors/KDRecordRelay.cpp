/*
 * Forwards recording reports to a target while its token lives; either final callback frees the
 * relay.
 */
#include "asseteditors/KDRecordRelay.h"

#include "foundation/KDLog.h"

KDRecordRelay::KDRecordRelay(KDRecordDelegate* receiver, std::weak_ptr<void> token)
    : target(receiver), alive(std::move(token)) {}

void KDRecordRelay::onRecordInterval(float decibels, float peak) {
    if (!alive.expired()) target->onRecordInterval(decibels, peak);
}

void KDRecordRelay::onRecordComplete(const std::string& path) {
    if (alive.expired()) {
        KDLog("recording ended after its editor closed: %s", path.c_str());
    } else {
        target->onRecordComplete(path);
    }
    // No member may be used after this, and the recorder must make only one final call, completion
    // or abandonment.
    delete this;
}

void KDRecordRelay::onRecordAbandoned(const std::string& path) {
    KDLog("the program ended before the recording: %s", path.c_str());
    delete this;
}
