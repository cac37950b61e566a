// The end of leaving the coding screen: the files of sprites deleted during the visit go; a new project
// left without any change is deleted again, an unchanged one leaves as it is, a changed one first renews
// its thumbnail.
#include <cstdint>
#include <map>
#include <vector>

#include "editor/KDBlockArea.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDProjectThumbnail.h"
#include "editor/KDUndoHistory.h"
#include "editor/KodaraScene.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/RenderTexture.h"
#include "engine/2d/Sprite.h"
#include "foundation/KDLog.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "model/KDStage.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"

namespace {

// The node's bounding box in its parent's space, in world coordinates.
engine::Rect worldBoundingBox(const engine::Node* node) {
    const engine::Rect box = node->getBoundingBox();
    const engine::Node* parent = node->getParent();
    if (!parent) return box;
    const engine::Vec2 low = parent->convertToWorldSpace(box.origin);
    const engine::Vec2 high = parent->convertToWorldSpace(box.origin + engine::Vec2(box.size.width, box.size.height));
    return engine::Rect(low.x, low.y, high.x - low.x, high.y - low.y);
}

// The marks shown only while editing: the project's title panel and the sprites' frame outlines.
void showEditingMarks(KDProgramEditor* editor, bool shown) {
    if (editor->chrome().titlePanel()) editor->chrome().titlePanel()->setVisible(shown);
    for (const auto& [handle, instance] : liveInstances) {
        if (instance->m_frameOutline) instance->m_frameOutline->setVisible(shown);
    }
}

}  // namespace

void KodaraScene::finishLeaving(bool saved) {
    KDProgramEditor* leaving = editor;
    if (!leaving) return;
    // A visit whose changes the autosave already wrote still renews the picture.
    if (!saved && !leaving->document().needsShare() && !leaving->blocks().undo().hasUndoHistory()) {
        if (leaving->getProjectRef()->neverSaved) {
            dropNeverSavedProject();
        } else {
            checkShareUpdate(false, leaving->document().keepsReviewStatus());
        }
        return;
    }
    KDUser* user = KDSession::get().getCurrentUser();
    if (leaving->document().attributes().noThumbnailUpdate && user && user->isStudent()) {
        checkShareUpdate(leaving->document().needsShare(), leaving->document().keepsReviewStatus());
        return;
    }
    captureThumbnailAndLeave();
}

void KodaraScene::removeDeletedSpriteFiles() {
    if (!editor) return;
    std::vector<KDCharacter*>& deleted = editor->document().characterList().removedCharacters;
    for (KDCharacter* sprite : deleted) {
        KDLog("KodaraScene: the files of the deleted sprite %d are removed", sprite->getId());
        for (KDPoseImage* pose : sprite->poses) pose->removeFiles();
        for (KDSound* sound : sprite->sounds) sound->removeFiles();
        sprite->release();
    }
    deleted.clear();
}

void KodaraScene::dropNeverSavedProject() {
    KDProjectManager* manager = KDProjectManager::current();
    KDProjectRef* record = editor ? editor->getProjectRef() : nullptr;
    if (!manager || !record) {
        checkShareUpdate(false, true);
        return;
    }
    const int32_t id = record->id;
    KDLog("KodaraScene: the new project %d was left unchanged and is deleted", id);
    retain();   // until the deletion reports back
    manager->deleteProject(record, [this, id](KDProjectManager::Result) {
        KDProjectManager* current = KDProjectManager::current();
        if (current && current->projectDatabase && KDProjectManager::isLocalProjectId(id)) {
            current->projectDatabase->giveBackNewProjectId(id);
        }
        if (!exitRequested) exitRequested = true;
        release();
    });
}

void KodaraScene::captureThumbnailAndLeave() {
    KDProgramEditor* leaving = editor;
    auto leave = [this, leaving] { checkShareUpdate(leaving->document().needsShare(), leaving->document().keepsReviewStatus()); };
    const std::string path = KDProjectPaths::getThumbnailPath(leaving->getProjectDirectory());
    if (leaving->getProjectDirectory().empty() || captureCallback) {
        leave();
        return;
    }
    // The picture shows the stage as a run shows it: no title panel, frame outlines or speech balloons.
    showEditingMarks(leaving, false);
    for (const auto& [handle, instance] : liveInstances) {
        if (!instance->m_sprite) continue;
        instance->m_sprite->enumerateChildren("//speech", [](engine::Node* balloon) {
            balloon->setVisible(false);
            return false;
        });
    }
    const bool sideButtons = scrapButton && buildButton;
    if (sideButtons) setScrapAndBuildButtonsVisible(false);
    if (KDStage* stage = leaving->getStage()) stage->setClippingEnabled(false);
    capturing = true;
    leaving->retain();
    auto restore = [this, leaving, sideButtons] {
        capturing = false;
        showEditingMarks(leaving, true);
        if (sideButtons) setScrapAndBuildButtonsVisible(true);
        if (KDStage* stage = leaving->getStage()) stage->setClippingEnabled(true);
    };
    captureScene([leaving, path, restore, leave](engine::RenderTexture* picture) {
        restore();
        if (KDStage* stage = leaving->getStage()) {
            KDProjectThumbnail::store(picture, KDProjectThumbnail::cropToAspect(worldBoundingBox(stage)), path);
        }
        leave();
        leaving->release();
    });
    if (captureCallback) return;
    // The capture could not start: nothing waits for it.
    restore();
    leave();
    leaving->release();
}
