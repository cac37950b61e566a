// KDSoundEditor: recording a voice, taking over a recording or an imported file, and playing the selection.
#include <cmath>

#include "asseteditors/KDRecordRelay.h"
#include "asseteditors/KDSoundEditor.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "model/KDSound.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDButton.h"

std::string KDSoundEditor::recordingPath() { return PlatformFunctions::documentsPath("voice.m4a"); }

// Counts from -80 dB upward, one bar for each `count` decibels, fraction dropped: with 8 bars,
// -40.6 truncates to -40 and lights (-40 + 80) / 8 = 5. The -100 passed when a recording ends
// gives a negative number, so every bar is hidden. Without bars the division is skipped.
void KDSoundEditor::setLevel(float decibels) {
    const int count = static_cast<int>(levelBars.size());
    const int lit = count > 0 ? (static_cast<int>(std::trunc(decibels)) + 80) / count : 0;
    for (int i = 0; i < count; ++i) levelBars[i]->setVisible(i < lit);
}

void KDSoundEditor::startRecording() {
    if (recording) return;
    // Without an input nothing could be recorded: the sound stays as it is.
    if (!PlatformFunctions::hasVoiceInput()) {
        tellNoMicrophone();
        return;
    }
    // Must be taken before setModified(true) below, since onRecordComplete puts this value back
    // when no file was made.
    modifiedBeforeRecording = modified;
    setDuration(0);
    setStartTime(0);
    setEndTime(-1);
    setPlaybackLength(0);
    setPlaybackPosition(0);
    resetSamples();
    drawWaveform(nullptr, 0, 0, 0);

    PlatformFunctions::startVoiceRecording(recordingPath(), new KDRecordRelay(this, aliveToken), recordInterval);
    setModified(true);
    setRecording(true);
}

// Leaves the recording flag alone; onRecordComplete clears it. If the busy box can't be shown, the
// recorder keeps running.
void KDSoundEditor::stopRecording() {
    if (!showBusy(translate("Loading"))) return;
    PlatformFunctions::stopVoiceRecording();
    postToMainThread([this] { hideBusy(); });
}

void KDSoundEditor::onRecordInterval(float decibels, float peak) {
    KDLog("@@@ %s(%.2f, %.2f)", "KDSoundEditor::onRecordInterval", decibels, peak);
    setLevel(decibels);
    // The running length is only counted, 0.05 s per report, so 20 reports show 1 s;
    // onRecordComplete replaces it with the file's real duration.
    setDuration(duration + recordInterval);
}

void KDSoundEditor::onRecordComplete(const std::string& path) {
    KDLog("@@@ %s(%s)", "KDSoundEditor::onRecordComplete", path.c_str());
    if (!getParent()) return;
    if (!KDFileUtils::isFileExist(path)) {
        setLevel(-100);
        setModified(modifiedBeforeRecording);
        setRecording(false);
        return;
    }
    sourceUnchanged = false;
    newSourcePath = path;
    // Comes before setPlaybackLength, which is given the updated duration field.
    setDuration(PlatformFunctions::audioDuration(path));
    setStartTime(0);
    setEndTime(-1);
    setPlaybackLength(duration);
    setPlaybackPosition(0);
    setLevel(-100);
    postToMainThread([this, path] { readSamples(path); });
    setRecording(false);
    setModified(true);
}

void KDSoundEditor::play() {
    if (playing || !KDFileUtils::isFileExist(getSourcePath())) return;
    if (!showBusy(translate("Loading"))) return;
    KDLog("startTime=%.2f endTime=%.2f", getStartTime(), getEndTime());
    disableControls();
    // The start is put off by a short delay, so play() returns before the player runs; the file
    // and start time are chosen only then.
    runAction(engine::Sequence::create(engine::DelayTime::create(0.01f), engine::CallFunc::create([this] {
        std::string file = getSourcePath();
        float start = getStartTime();
        playbackOffset = 0;
        // The edited file holds just the selection, so it plays from 0 and playbackOffset carries
        // the start marker's time. With the marker at 2 s, a report of 0.5 s becomes position 2.5
        // and a playback length of 0.5.
        if (!modified && KDFileUtils::isFileExist(sound->getEditedVoicePath())) {
            file = sound->getEditedVoicePath();
            playbackOffset = start;
            start = 0;
        }
        PlatformFunctions::startVoicePlayback(file, start, this, recordInterval);
        setPlaying(true);
        hideBusy();
    })));
}

void KDSoundEditor::stopPlayback() {
    PlatformFunctions::stopVoicePlayback();
    // Intervals arriving before this runs may post it again; the repeat finds playing false and
    // does nothing.
    postToMainThread([this] { onPlaybackComplete(); });
}

void KDSoundEditor::onPlaybackInterval(float seconds) {
    const float position = playbackOffset > 0 ? seconds + playbackOffset : seconds;
    KDLog("@@@ %s(%.2f)", "KDSoundEditor::onPlaybackInterval", position);
    if (!playing) return;
    setPlaybackLength(position - getStartTime());
    if (setPlaybackPosition(position)) stopPlayback();
}

void KDSoundEditor::onPlaybackComplete() {
    KDLog("@@@ %s()", "KDSoundEditor::onPlaybackComplete");
    if (!getParent() || !playing) return;
    setPlaybackPosition(getStartTime());
    setPlaybackLength(getEndTime() - getStartTime());
    KDButton* stop = getButtonByTag(STOP_TAG);
    // Looping has to be posted: playing is still true here, and a direct play() would return at
    // once.
    if (sound->isBGM && sound->loop && stop && stop->enabled) postToMainThread([this] { play(); });
    setPlaying(false);
}
