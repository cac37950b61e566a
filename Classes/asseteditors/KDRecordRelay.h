// KDRecordRelay: stands between a voice recording and the sound editor that started it. The recording
// thread's reports reach the editor only while the editor's token lives, so an editor closed during a
// recording is never called. Made with new for one recording; deletes itself after passing on (or
// dropping) the completion, or once the recording is abandoned. Main thread (the recorder reports there).
#pragma once
#include <memory>
#include <string>

#include "platform/KDRecordDelegate.h"

class KDRecordRelay : public KDRecordDelegate {
public:
    KDRecordRelay(KDRecordDelegate* target, std::weak_ptr<void> alive);

    void onRecordInterval(float decibels, float peak) override;
    void onRecordComplete(const std::string& path) override;
    void onRecordAbandoned(const std::string& path) override;

private:
    KDRecordDelegate* target;
    std::weak_ptr<void> alive;
};
