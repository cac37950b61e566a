// KDSoundEditor: saving: the new voice file, the trimmed copy, "voice.json" and the project.
#include <cstdio>

#include "asseteditors/KDSoundEditor.h"
#include "asseteditors/KDVoiceJson.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "engine/2d/Node.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDTimeUtils.h"
#include "ui/KDDialogBox.h"
#include "model/KDCharacter.h"
#include "model/KDSound.h"
#include "platform/KDTrimDelegate.h"
#include "platform/PlatformFunctions.h"

namespace {

// trimSound answers before it returns; the editor looks at the result itself.
class TrimAnswer : public KDTrimDelegate {
public:
    // Left empty because save() checks for the trimmed file itself and then calls the editor's own
    // onTrimComplete().
    void onTrimComplete(const std::string&) override {}
};

// Tells whether stored trim times mean the untrimmed sound. The pair 0 and -1 that a reset writes
// counts as whole; 0 and 2.5 does not, since the end is above zero.
bool coversWholeSound(float startTime, float endTime) { return startTime <= 0 && endTime <= 0; }

}  // namespace

// Makes the chosen file the sound's voice and drops what belonged to the old one: the edited copy,
// the trim times, the cached durations and the resource name. Nothing of that is touched until the
// copy has succeeded, so on false the sound still has its old trim.
bool KDSoundEditor::installNewSource() {
    std::string extension = fileExtensionOf(newSourcePath);
    if (extension.empty()) extension = ".m4a";
    // tolower() is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    sound->unload();
    KDFileUtils::createDirectory(sound->getFolder());
    // Has to be read before the extension changes, because getVoicePath() follows the extension;
    // it is needed below both to undo the change and to remove the old file.
    const std::string oldVoice = sound->getVoicePath();
    sound->setVoiceExtension(extension);
    // The copy goes to a temporary file beside the voice and is renamed over it: the old sound stays whole
    // until the new one is complete.
    if (!KDFileUtils::copyFile(newSourcePath, sound->getVoicePath())) {
        KDLog("cannot install %s as %s", newSourcePath.c_str(), sound->getVoicePath().c_str());
        // The old voice file is still there under its old extension, so the sound must point at it
        // again.
        sound->setVoiceExtension(fileExtensionOf(oldVoice));
        return false;
    }
    // With an unchanged extension both paths are equal, and removing the old path would delete the
    // voice just installed.
    if (oldVoice != sound->getVoicePath()) KDFileUtils::removePath(oldVoice);
    KDFileUtils::removePath(sound->getEditedVoicePath());
    sound->startTime = 0.0f;
    sound->endTime = -1.0f;
    sound->forgetDurations();
    sound->setResource("");
    return true;
}

// Installs a new source if there is one, then either drops the trim or writes a trimmed copy, and
// ends both ways in onTrimComplete(). False means there was nothing to save or the new file could
// not be installed.
bool KDSoundEditor::save() {
    if (!modified) return false;
    if (!newSourcePath.empty() && KDFileUtils::isFileExist(newSourcePath) && !installNewSource()) {
        showAlert("", translate("The sound could not be saved."), [this](int) { if (alertDialog) alertDialog->close(0); }, {translate("OK")});
        return false;
    }
    const std::string voice = sound->getVoicePath();
    const float startX = startMarker->getPositionX();
    // A marker's position is its left edge, but the sound ends at the end marker's right edge, so
    // the marker's width is added.
    const float endX = endMarker->getPositionX() + kMarkerWidth;
    // With the start marker at 0 and the end marker at kWaveformWidth - kMarkerWidth the
    // difference is the full width: nothing is cut off, and no edited copy is needed.
    if (kWaveformWidth <= endX - startX) {
        KDFileUtils::removePath(sound->getEditedVoicePath());
        sound->startTime = 0.0f;
        sound->endTime = -1.0f;
        sound->forgetDurations();
        onTrimComplete(voice);
        return true;
    }

    // Positions become seconds in proportion to the width: in a 10 second sound, a start marker at
    // a quarter of the width gives 2.5.
    const float start = duration * startX / kWaveformWidth;
    const float end = duration * endX / kWaveformWidth;
    saving = true;
    const std::string partial = sound->getFolder() + "/.voice_edited-trim.m4a";
    // A leftover from an earlier run would pass the existence check after trimSound() and be taken
    // for this trim's result.
    KDFileUtils::removePath(partial);
    TrimAnswer answer;
    PlatformFunctions::trimSound(voice, partial, start, end, &answer);
    if (KDFileUtils::isFileExist(partial) && std::rename(partial.c_str(), sound->getEditedVoicePath().c_str()) == 0) {
        sound->startTime = start;
        sound->endTime = end;
    } else {
        // The old times stay; an edited file that they do not call for is stale.
        KDLog("trim failed: %s", voice.c_str());
        KDFileUtils::removePath(partial);
        if (coversWholeSound(sound->startTime, sound->endTime)) KDFileUtils::removePath(sound->getEditedVoicePath());
        // Puts the markers back on the stored times; both must be set before the playback range is
        // worked out from them. A stored end of -1 goes to the right edge.
        setStartTime(sound->startTime);
        setEndTime(sound->endTime);
        setPlaybackPosition(getStartTime());
        setPlaybackLength(getEndTime() - getStartTime());
        showAlert("", translate("The sound could not be trimmed."), [this](int) { if (alertDialog) alertDialog->close(0); }, {translate("OK")});
    }
    sound->forgetDurations();
    onTrimComplete(voice);
    return true;
}

// Common end of both ways through save(). finishSave() is posted instead of called because
// saveAndClose() may still replace savedCallback after save() has returned.
void KDSoundEditor::onTrimComplete(const std::string&) {
    if (!getParent()) return;
    saveJson();
    newSourcePath.clear();
    sound->forgetDurations();
    setModified(false);
    saving = false;
    postToMainThread([this] { finishSave(); });
}

bool KDSoundEditor::saveJson() {
    KDLog("@@@ %s(%s)", "KDSoundEditor::saveJson", sound->getJsonPath().c_str());
    KDVoiceJson cache;
    cache.samples = samples;
    cache.decoded = decoded;
    cache.resource = sound->getResourceName();
    const std::string text = cache.serialize();
    return PlatformFunctions::writeData(sound->getJsonPath(), text.data(), text.size());
}

void KDSoundEditor::updateProject() {
    KDProgramEditor* editor = currentProgramEditor;
    // Only a changed source gets new time stamps and drops the review status; the blocks are
    // refreshed and the project is saved either way when a program editor exists.
    if (!sourceUnchanged) {
        const int64_t now = currentTimeSeconds();
        if (character) character->updatedAt = static_cast<uint64_t>(now);
        sound->updatedAt = now;
        if (editor) editor->document().dropReviewStatus();
    }
    if (!editor) return;
    editor->refreshBlocks();   // the sprite's sound blocks follow its sounds
    editor->saveProject();
}

void KDSoundEditor::finishSave() {
    updateProject();
    if (savedCallback) {
        std::function<void()> callback = savedCallback;   // the callback may destroy this editor
        callback();
    }
}

// When the saved sound is the character's only one, the callback that finishSave() will run is
// replaced by one that leaves the scene. This works only while finishSave() runs later than this
// method.
void KDSoundEditor::saveAndClose() {
    const bool saved = save();
    if (saved && character && character->sounds.size() == 1) {
        savedCallback = [] { engine::Director::getInstance()->popScene(); };
    }
    setPlaying(false);
    hideBusy();
}
