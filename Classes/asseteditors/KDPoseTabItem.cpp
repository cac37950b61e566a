/*
 * Builds a pose tab's icon and page on request. The page is a stage or character editor, set up
 * with the frame layer and the strip, whose callbacks lead back to the strip and to the owner's
 * delete function.
 */
#include "asseteditors/KDPoseTabItem.h"

#include "asseteditors/KDCharacterEditor.h"
#include "asseteditors/KDStageEditor.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "model/KDCharacter.h"
#include "model/KDPoseImage.h"
#include "ui/KDTabLayer.h"

KDPoseTabItem::KDPoseTabItem(KDCharacter* owner, KDPoseImage* edited, KDTabLayer* strip, engine::Node* frame,
                             std::function<void(KDPoseTabItem*)> onDelete)
    : character(owner), pose(edited), tabLayer(strip), frameLayer(frame), requestDelete(std::move(onDelete)) {
    // Balanced by the release in the destructor; a null pose is allowed and yields neither icon
    // nor page.
    if (pose) pose->retain();
}

KDPoseTabItem::~KDPoseTabItem() {
    if (pose) pose->release();
}

engine::Node* KDPoseTabItem::createContent(const engine::Size& size) {
    if (!pose || !character) return nullptr;
    CharacterEditorLayer* editor = character->isStage
                                       ? static_cast<CharacterEditorLayer*>(KDStageEditor::create(character, pose))
                                       : KDCharacterEditor::create(character, pose);
    if (!editor) return nullptr;
    editor->setup(frameLayer, tabLayer, size);
    KDTabLayer* strip = tabLayer;
    // Captures only the strip, so the callback does not depend on this item.
    editor->savedCallback = [strip] { strip->layoutTabs(); };
    if (tabLayer->addTabCallback && requestDelete) {
        // The callbacks carry their own copy, so the function being run survives even if it
        // destroys this item and its member.
        std::function<void(KDPoseTabItem*)> onDelete = requestDelete;
        editor->setDeleteCallback([this, onDelete] {
            // The deletion destroys the editor whose button handler asks for it, so it runs later.
            engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread(
                [this, onDelete] { onDelete(this); });
        });
    }
    return editor;
}

engine::Node* KDPoseTabItem::createIcon(const engine::Size& size) {
    if (!pose) return nullptr;
    engine::Sprite* icon = pose->createThumbnail(size.width, size.height);
    // The icon can be matched to its pose by this id.
    if (icon) icon->setTag(pose->getId());
    return icon;
}
