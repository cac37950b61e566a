// What KDProgramEditor does when something outside ordinary editing happens: a program asks to open
// another project (with its confirmation, its failure dialog, the download of a work on the server or the
// share of this one first, and the request a waiting script holds),
// a script reaches a break point and is shown statement by statement, the pose editor comes back with changed images or a new sprite, a sprite's programs are aligned in one
// column, and the brightness overlay of the program helper.
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/KDAppContext.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDProgramEditorHost.h"
#include "editor/KodaraScene.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDReferenceText.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "foundation/KDTimeUtils.h"
#include "runtime/KDTimerManager.h"
#include "foundation/Settings.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "runtime/KDProcessor.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScrollingLayer.h"

namespace {

// applyBrightness finds its overlay again by this tag alone, so it must stay unique among the
// children of frameLayer. The hint code of the same editor uses 2000 to 2003.
constexpr int kBrightnessTag = 2004;
constexpr int kBrightnessZ = 2001;
constexpr float kPoseEditorDelay = 0.1f;
// The settings' home tab whose content record the shared works belong to.
constexpr int kSharedWorksTab = 0;
// The kind of query the project manager shows while a project is opened from the editor.
constexpr uint32_t kProjectOpenedQuery = 3;

// One reference to a reference-counted object for as long as a callback keeps the holder.
template <class T>
std::shared_ptr<T> hold(T* object) {
    // The caller's own reference is untouched: this adds one, and the deleter gives it back when
    // the last copy of the holder goes. A null object still gets a holder, whose deleter runs with
    // null, hence the second check.
    if (object) object->retain();
    return std::shared_ptr<T>(object, [](T* held) {
        if (held) held->release();
    });
}

// The current user's project store for the record; null without an application object, a user or a
// project (id 0: an editor opened on a bare folder).
KDProjectManager* projectStore(const KDProjectRef& project) {
    return project.id != 0 ? KDProjectManager::current() : nullptr;
}

// The settings' home tab whose content record the liked works belong to.
constexpr int kLikedWorksTab = 2;

// Goes through the blocks the sprite shows, looks each one up in the library and searches its
// definition id for "Pose" or "pose". Blocks the library doesn't know are skipped, and a missing
// sprite or library counts as no.
bool showsBlockOfPoses(KDCharacter* sprite, KDCharacter* library) {
    if (!sprite || !library) return false;
    for (KDBlock* shown : sprite->showBlocks) {
        KDBlock* definition = library->findDefinition(shown->definitionId);
        if (!definition) continue;
        const std::string& id = definition->definitionId;
        if (id.find("Pose") != std::string::npos || id.find("pose") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// ---- opening another project

std::string KDProgramEditor::projectLabel(int32_t projectId) {
    // An id that isn't in projectRefs is still labelled, with an empty name passed on for
    // projectRefLabel to deal with.
    auto known = projectRefs.find(projectId);
    return projectRefLabel(projectId, known == projectRefs.end() ? std::string() : known->second->getName());
}

// Rebuilds the map from nothing. Each entry owns one reference, which is given back here before
// the map is cleared, so pointers taken from the map earlier must not be used afterwards unless
// they were retained. Without a store or its database the map stays empty.
void KDProgramEditor::fillProjectRefs() {
    for (auto& [id, project] : projectRefs) project->release();
    projectRefs.clear();
    KDProjectManager* store = projectStore(*_document->projectRef());
    KDProjectDatabase* rows = store ? store->projectDatabase : nullptr;
    if (!rows) return;
    const int32_t openId = _document->projectRef()->id;
    auto add = [this](KDProjectRef* project) {
        // The first entry for an id wins and only a stored project is retained. A project found
        // both in the selector and among the liked ones therefore keeps its selector entry and
        // isn't marked as liked.
        if (!projectRefs.emplace(project->id, project).second) return;
        project->retain();
    };
    rows->findProjectsInSelector(_document->projectRef()->getSelectorName(), [&](KDProjectDatabase::Project* row) {
        // The open project is left out, and so are the ids from 10000300 to 10000399, both ends
        // included: 10000399 is skipped, 10000400 is kept.
        if (row->id == openId || (row->id >= 10000300 && row->id <= 10000399)) return;
        KDProjectRef* project = KDProjectRef::create(row->id, row->name);
        project->originalProjectId = row->original_id;
        project->sharedProjectId = row->shared_id;
        project->setContent(_document->projectRef()->content);
        add(project);
    });
    KDUser* user = KDAppContext::get().getCurrentUser();
    // The parental setting decides when it is 0 or more: 0 refuses, 1 allows. Only a negative
    // value leaves the choice to the user's own flag. Without permission the liked projects are
    // not added, but those of the selector stay.
    const int32_t allowSharing = Settings::getInstance()->parentalControl.allow_sharing;
    if (!user || !user->signedIn || !(allowSharing >= 0 ? allowSharing > 0 : user->allowSharing)) return;
    rows->findLikedProjects([&](KDProjectDatabase::Project* row) {
        if (row->id == openId) return;
        KDProjectRef* project = KDProjectRef::create(row->id, row->name);
        project->liked = true;
        project->setContent(&Settings::getInstance()->homeTabs[kLikedWorksTab]);
        add(project);
    });
}


void KDProgramEditor::requestOpenProjectById(int32_t id, int32_t sharedProjectId, KDProcessor* script) {
    if (id == 0) return;
    auto known = projectRefs.find(id);
    if (known == projectRefs.end()) {
        // A project the map doesn't know gets an entry now, with a reference the map owns, so the
        // later steps and projectLabel can find it. For a known id the sharedProjectId argument is
        // ignored.
        KDProjectRef* project = KDProjectRef::create(id);
        project->sharedProjectId = sharedProjectId;
        project->retain();
        known = projectRefs.emplace(id, project).first;
    }
    requestOpenProject(known->second, script);
}

// Decides the way a project is opened: ask first, switch to a local folder, download, or share the
// open project and then download. It is entered again after a confirmation and after a share, so
// each of those steps must change the state that led to it, or the request would go round in
// circles.
void KDProgramEditor::requestOpenProject(KDProjectRef* project, KDProcessor* script) {
    if (!project) return;
    // One request at a time: while a script waits for an earlier one, a further request is
    // dropped, not queued.
    if (pendingOpenProject) {
        KDLog("skip open project");
        return;
    }
    const int32_t target = project->id;
    const int32_t current = _document->projectRef() ? _document->projectRef()->id : 0;
    // With openTime 100, a request at second 100 gives 0 and asks. Answering yes lowers openTime
    // to 99, so the repeated request gives 1 and passes.
    if (currentTimeSeconds() - openTime <= 0) {
        // Within the editor's first second the program may have started with the project: ask first.
        showOpenDialog(translate("Open"), I18N::format(translate("Are you sure to open %s1?"), {projectLabel(target)}),
                       {translate("Yes"), translate("No")}, project, script, true);
        return;
    }
    // Both projects are local when neither id lies above SHARED_ID_BASE. No server is needed then:
    // the scene is only told which project to open, provided its folder exists.
    if (target <= KDProjectRef::SHARED_ID_BASE && current <= KDProjectRef::SHARED_ID_BASE) {
        std::string directory = KDAppContext::get().getProjectDirectory(target, project->getSelectorName());
        if (scene && !directory.empty() && KDFileUtils::isDirectoryExist(directory)) {
            scene->projectToOpen = target;
            scene->runAfterOpen = runMode == FullRun;
        } else {
            showOpenFailed(project, script);
        }
        return;
    }
    KDProjectManager* manager = KDProjectManager::current();
    if (!manager || !KDProjectManager::hasSharingPermission()) {
        showOpenFailed(project, script);
        return;
    }
    const int32_t sharedCopy = _document->projectRef() ? _document->projectRef()->sharedProjectId : 0;
    // Sharing comes first only if the open project has changes to share and already has a copy on
    // the server, that is a shared id above SHARED_ID_BASE. In all other cases the target is
    // downloaded directly.
    if (!_document->needsShare() || sharedCopy <= KDProjectRef::SHARED_ID_BASE) {
        downloadAndOpen(manager, target, current, script);
    } else {
        shareThenOpen(manager, project, script);
    }
}

void KDProgramEditor::downloadAndOpen(KDProjectManager* manager, int32_t target, int32_t current, KDProcessor* script) {
    KDProjectRef* download = KDProjectRef::create(target);
    download->setContent(&Settings::getInstance()->homeTabs[kSharedWorksTab]);
    manager->pushQuery(kProjectOpenedQuery);
    if (KDProjectManager::isLocalProjectId(target)) {
        // The open project is a work on the server and names a local project by its own id: the copy of
        // it on the server is meant.
        download->sharedProjectId = current;
        download->originalProjectId = target;
    }
    setPendingOpen(download, script);
    // The two holders keep the project and the script alive until the callback is gone, even if
    // the pending request is released earlier. The alive flag is shared separately because the
    // callback must be able to test it after the editor itself has been destroyed.
    std::shared_ptr<KDProjectRef> asked = hold(download);
    std::shared_ptr<KDProcessor> asking = hold(script);
    std::shared_ptr<bool> editorAlive = alive;
    // setPendingOpen takes nothing when there is no script. The callback must know this, because
    // comparing with the pending fields would otherwise make it drop a request that was never
    // held.
    const bool held = pendingOpenProject == download;
    manager->downloadProject(download, [this, editorAlive, asked, asking, held](KDProjectManager::Result result) {
        // A request that a stop let go meanwhile is over: nothing opens and nothing is shown.
        if (!*editorAlive || (held && (pendingOpenProject != asked.get() || pendingOpenScript != asking.get()))) return;
        if (result == KDProjectManager::Success && scene) {
            scene->projectToOpen = asked->id;
            scene->runAfterOpen = runMode == FullRun;
        }
        // Released before the failure dialog, since showOpenDialog wants to hold the same request
        // again and setPendingOpen refuses while one is held.
        releasePendingOpen();
        if (result != KDProjectManager::Success) showOpenFailed(asked.get(), asking.get());
    }, true);
}

void KDProgramEditor::shareThenOpen(KDProjectManager* manager, KDProjectRef* project, KDProcessor* script) {
    // Cleared before the share starts, so that the repeated request in the callback goes on to the
    // download instead of sharing again. The callback doesn't look at the share's result: the
    // project is opened after a failed share too.
    _document->setNeedsShare(false);
    showBusy(translate("Sharing"));
    setPendingOpen(project, script);
    std::shared_ptr<KDProjectRef> asked = hold(project);
    std::shared_ptr<KDProcessor> asking = hold(script);
    std::shared_ptr<bool> editorAlive = alive;
    const bool held = pendingOpenProject == project;
    manager->shareProject(_document->projectRef(), true, [this, editorAlive, asked, asking, held](KDProjectManager::Result,
                                                                                     const std::string&, KDProjectRef*) {
        if (!*editorAlive) return;
        // The busy display goes before the request is checked, so it also disappears when a stop
        // has let go of the request in the meantime.
        hideBusy();
        if (held && (pendingOpenProject != asked.get() || pendingOpenScript != asking.get())) return;
        // requestOpenProject skips everything while a request is pending, so this one has to be
        // let go first. The holders keep both objects alive across the gap.
        releasePendingOpen();
        requestOpenProject(asked.get(), asking.get());
    });
}

void KDProgramEditor::showOpenFailed(KDProjectRef* project, KDProcessor* script) {
    if (!project) return;
    showOpenDialog(translate("Error"), I18N::format(translate("Failed to open %s1"), {projectLabel(project->id)}),
                   {translate("OK")}, project, script, false);
}

// Takes all or nothing: with a request already held, or without a project or a script, no field
// changes and no script is made to wait. What it takes it retains, and releasePendingOpen is the
// counterpart that undoes it.
void KDProgramEditor::setPendingOpen(KDProjectRef* project, KDProcessor* script) {
    if (pendingOpenProject || pendingOpenScript || !project || !script) return;
    project->retain();
    script->retain();
    pendingOpenProject = project;
    pendingOpenScript = script;
    script->setWaiting(true);
}

void KDProgramEditor::releasePendingOpen() {
    KDProjectRef* project = pendingOpenProject;
    KDProcessor* script = pendingOpenScript;
    // The fields are emptied before the script and the project are touched, so code that runs as a
    // result of the release already sees no pending request. Calling this with nothing held does
    // nothing.
    pendingOpenProject = nullptr;
    pendingOpenScript = nullptr;
    if (script) {
        script->setWaiting(false);
        script->release();
    }
    if (project) project->release();
}

// Shared by the question and the failure message; confirming tells them apart. Both make the
// script wait until the dialog closes.
void KDProgramEditor::showOpenDialog(const std::string& title, const std::string& message,
                                     const std::vector<std::string>& labels, KDProjectRef* project,
                                     KDProcessor* script, bool confirming) {
    std::shared_ptr<KDProjectRef> asked = hold(project);
    std::shared_ptr<KDProcessor> asking = hold(script);
    auto answer = [this, asked, asking, confirming](int button) {
        closeDialog();   // which lets go of the request
        // Button 0 is the first label, "Yes" in the question. The failure dialog also has a button
        // 0, which is why confirming is tested as well.
        if (!confirming || button != 0) return;
        --openTime;
        requestOpenProject(asked.get(), asking.get());
    };
    // If no dialog came up, the request must not be held: nothing would ever close and let the
    // script go on.
    if (!showDialog(title, message, answer, labels, 400, 24, 20)) return;
    KDDialogBox* box = primaryDialog;
    setPendingOpen(project, script);
    std::shared_ptr<bool> editorAlive = alive;
    // Whatever closes the dialog (an answer, another script's completion closing the editor's dialog)
    // lets the script go on; a request it no longer holds is left alone.
    box->onClose = [this, editorAlive, project, script, closed = std::move(box->onClose)] {
        if (closed) closed();
        if (*editorAlive && pendingOpenProject == project && pendingOpenScript == script) releasePendingOpen();
    };
    box->setStopButton([this, editorAlive, box](KDButton*) {
        releasePendingOpen();
        host->stopPrograms();
        // Closing is put off until the scheduler runs the function, so the box isn't removed from
        // within its own button's callback. By then another dialog may have taken its place, and
        // the comparison with box leaves that one open.
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this, editorAlive, box] {
            if (*editorAlive && primaryDialog == box) closeDialog();
        });
    });
}

// ---- break points

bool KDProgramEditor::onBreak(KDProcessor* script, KDBlock*) {
    if (!script) return false;
    // A paused id whose script is no longer found doesn't block a new break, and the script
    // already shown may break again at its next statement.
    if (breakScript() && pausedScriptId != script->getId()) {
        KDLog("onBreak is busy");
        return false;
    }
    pausedScriptId = script->getId();
    // The handler looks up the current editor when the break ends instead of capturing this one,
    // and does nothing if there is none.
    script->onBreakEnd = [](KDProcessor* ended) {
        if (currentProgramEditor) currentProgramEditor->endBreak(ended);
    };
    if (script->instance) showCharacterCode(script->instance->getCharacter());
    setButtonEnabled(undoButton, false);
    setButtonEnabled(redoButton, false);
    if (scene) {
        // The step and second play buttons are used right below, so the run buttons are created
        // here if the scene has none yet. Setting the base positions undoes the move to HIDDEN_Y
        // made by endBreak.
        if (!scene->playButton) scene->createRunButtons();
        scene->stepButton->setPosition(scene->stepButton->basePosition);
        scene->secondPlayButton->setPosition(scene->secondPlayButton->basePosition);
    }
    if (codePanel) codePanel->stopAllActions();
    if (blockArea && blockArea->background) blockArea->background->setVisible(false);
    if (palette) {
        palette->setVisible(false);
        palette->updateLayout();
    }
    // Set before applyPanelLayout, which is to lay the panels out for the open code panel. Running
    // actions were stopped above so that they don't go on moving the panel afterwards.
    viewState = CodePanelOpen;
    applyPanelLayout();
    followPaletteWidth();
    return true;
}

void KDProgramEditor::endBreak(KDProcessor*) {
    // An id of 0 means that no break is shown, so a second call for the same break only logs.
    if (pausedScriptId == 0) {
        KDLog("onBreak is not called");
        return;
    }
    pausedScriptId = 0;
    if (!scene) return;
    for (KDButton* button : {scene->stepButton, scene->secondPlayButton}) {
        if (button) button->setPositionY(KDBaseScene::HIDDEN_Y);
    }
}

// Only the id is stored and it is looked up at each call, so the editor keeps no pointer to a
// script that may end meanwhile. Callers must expect null.
KDProcessor* KDProgramEditor::breakScript() const {
    return pausedScriptId == 0 ? nullptr : KDProcessor::findLive(pausedScriptId);
}

// ---- images, new sprites and aligned programs

void KDProgramEditor::onCharacterImagesChanged(KDCharacter* sprite, KDPoseImage* image, bool quiet) {
    if (!sprite) return;
    // A quiet change leaves the review status and both update times alone, but the project is
    // still saved below.
    if (image && !quiet) {
        _document->dropReviewStatus();
        const int64_t now = currentTimeSeconds();
        sprite->updatedAt = static_cast<uint64_t>(now);
        image->updatedAt = now;
    }
    if (findCharacter(sprite->getId())) {
        // A copy is walked, so the loop doesn't depend on the sprite's own list staying unchanged
        // while poses are set. Instances that already have a pose keep it.
        std::vector<KDInstance*> instances(sprite->instances.begin(), sprite->instances.end());
        for (KDInstance* instance : instances) {
            if (!instance->m_pose) instance->setFirstPose();
        }
        saveProject();
        return;
    }
    // A new sprite joins the project only when its picture was saved; otherwise it leaves nothing behind
    // and goes with the pose editor that holds it.
    if (image) image->updateExists();
    if (image && image->exists()) {
        _document->characterList().addCharacter(sprite, true);
        if (_document->libraryCharacter()) sprite->addIncludedBlocks(_document->libraryCharacter());
    } else if (image) {
        image->removeFiles();
    }
    saveProject();
}

bool KDProgramEditor::canEditPoses(KDCharacter* sprite) const {
    const KDUserLevel level = KDModelContext::get().userLevel();
    const bool student = level == KDUserLevel::Student;
    // An unlocked project with cameraEnabled 0 lets everyone but students edit, 1 lets students
    // edit too, and 2 nobody. A developer passes in all these cases, and also when the project is
    // locked.
    const bool mayUseCamera = !_document->attributes().lock && _document->attributes().cameraEnabled != 2 && (!student || _document->attributes().cameraEnabled > 0);
    const bool allowed = mayUseCamera || level == KDUserLevel::Developer;
    // Only students need a visible pose block, either through the document's shown blocks or
    // through the sprite's own.
    const bool posesShown = _document->showBlocksHasPose() || !student || showsBlockOfPoses(sprite, _document->libraryCharacter());
    return allowed && posesShown;
}

// Null asks for a new sprite with one fresh pose. It is only handed to the pose editor here and
// not added to the project: onCharacterImagesChanged does that once its picture exists.
void KDProgramEditor::addCharacter(KDCharacter* sprite) {
    if (!sprite) {
        hideCharacterPicker(0.2f);
        int32_t id = _document->characterList().nextSpriteId();
        KDLog("add_character=%d", id);
        sprite = KDCharacter::create(id, "");
        sprite->manualPose = true;
        KDPoseImage* pose = KDPoseImage::createNew(_document->charactersDirectory());
        pose->canFlipX = true;
        sprite->addPose(pose);
    }
    const std::string& directory = sprite->isStage ? _document->backgroundsDirectory() : _document->charactersDirectory();
    engine::Scene* editorScene = KDAppContext::get().createCharacterEditorScene(sprite, directory, canEditPoses(sprite));
    if (!editorScene) return;
    // The scene is pushed after a short delay, so the holder in the callback keeps it alive until
    // then.
    std::shared_ptr<engine::Scene> opening = hold(editorScene);
    runAction(engine::Sequence::create(engine::DelayTime::create(kPoseEditorDelay), engine::CallFunc::create([opening] {
        engine::Director::getInstance()->pushScene(opening.get());
    })));
}

void KDProgramEditor::rearrangePrograms(KDCharacter* sprite) {
    if (!sprite) return;
    KDLog("rearrangePrograms: %s", sprite->getName().c_str());
    const int32_t visibleLevel = KDModelContext::get().userIsStudent() ? 0 : 1;
    std::vector<KDBlock*> programs;
    for (KDBlock* program : sprite->programs) {
        // Students get programs up to hide level 0 arranged, others up to level 1. Programs above
        // that are left where they are and may overlap the new column.
        if (program->hideLevel <= visibleLevel) programs.push_back(program);
    }
    // A larger y is higher up, so the column keeps the present order from top to bottom. Programs
    // at equal height keep their order in the list.
    std::stable_sort(programs.begin(), programs.end(),
                     [](const KDBlock* a, const KDBlock* b) { return a->position.y > b->position.y; });
    float y = -20;
    int32_t z = 0;
    float width = 0;
    for (KDBlock* program : programs) {
        // A program whose sprite's code was never shown has not been sized yet.
        bool inRow = program->type == KDBlockType::FUNCTION || program->type == KDBlockType::VARIABLE;
        // Sizes must be known before layout places the blocks, as the next program's position is
        // worked out from the last block's position and height.
        program->updateSizeTree(inRow);
        program->moveTo(engine::Vec2(20, y));
        program->hasPosition = true;
        z = program->layout(z + 1);
        KDBlock* last = program->getLast();
        // If the last block ends up at y -60 with height 30, the next program starts at -60 - 30 -
        // 20 = -110, which leaves a gap of 20.
        y = last->position.y - last->size.height - 20;
        width = std::max({width, program->size.width, last->size.width});
    }
    auto geometry = std::make_unique<KDCharacter::EditorGeometry>();
    geometry->scrollX = 0;
    geometry->scrollY = getContentSize().height;   // the block area is as tall as the editor
    geometry->scale = 1;
    geometry->width = width;
    // This is the y at which a further program would start, so it is negative: -20 for a sprite
    // without visible programs.
    geometry->height = y;
    sprite->editorGeometry = std::move(geometry);
}

void KDProgramEditor::alignProgramsAndSelect(KDCharacter* sprite) {
    const std::vector<KDCharacter*>& known = _document->characterList().allCharacters;
    // The pointer is looked up in the list before it is followed, so a sprite that has left the
    // project is ignored.
    if (!sprite || std::find(known.begin(), known.end(), sprite) == known.end()) return;
    rearrangePrograms(sprite);
    // The programs are aligned even if the sprite is already current; only the selection is
    // skipped then.
    if (currentCharacter == sprite) return;
    _document->characterList().selectCharacter(sprite);
    currentCharacter = sprite;
}

// ---- brightness

void KDProgramEditor::applyBrightness(float level) {
    if (!frameLayer) return;
    // The old overlay goes first, otherwise repeated calls would stack and darken the screen
    // further each time.
    if (engine::Node* overlay = frameLayer->getChildByTag(kBrightnessTag)) overlay->removeFromParent();
    // Written this way round so that NaN is turned away like a negative level. Either one just
    // removes the overlay and leaves the frame rate as it is.
    if (!(level >= 0)) return;
    const engine::Size& size = frameLayer->getContentSize();
    // Level 1 gives alpha 0, 0.5 gives 110 and 0 gives 220, so the screen is still faintly visible
    // at the darkest level.
    const auto alpha = static_cast<uint8_t>(std::floor((1 - std::min(level, 1.0f)) * 220));
    engine::LayerColor* overlay = engine::LayerColor::create(engine::Color4B(0, 0, 0, alpha), size.width, size.height);
    frameLayer->addChild(overlay, kBrightnessZ, kBrightnessTag);
    // The frame rate falls with the brightness: level 1 gives 60, 0.5 gives 35 and 0 gives 10.
    // Levels above 1 stay at 60.
    KDTimerManager::getInstance()->setFps(std::max(std::min(level * 50 + 10, 60.0f), 4.0f));
}
