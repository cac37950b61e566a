/*
 * Makes the page and the icon for one sound's tab and connects the page's callbacks to the tab
 * strip and the scene. The callbacks are handed over when a page is created, so the scene has to
 * set them before that.
 */
#include "asseteditors/KDSoundTabItem.h"

#include "asseteditors/KDSoundEditor.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "model/KDSound.h"
#include "ui/KDTabLayer.h"

KDSoundTabItem::KDSoundTabItem(KDCharacter* owner, KDSound* edited, KDTabLayer* strip, engine::Node* frame)
    : character(owner), sound(edited), tabLayer(strip), frameLayer(frame) {
    if (sound) sound->retain();
}

KDSoundTabItem::~KDSoundTabItem() {
    if (sound) sound->release();
}

engine::Node* KDSoundTabItem::createContent(const engine::Size& pageSize) {
    if (!sound) return nullptr;
    KDSoundEditor* editor = KDSoundEditor::create(character, sound);
    if (!editor) return nullptr;
    editor->setup(frameLayer, tabLayer, pageSize);
    KDTabLayer* strip = tabLayer;
    editor->savedCallback = [strip] { strip->layoutTabs(); };
    // The page gets a copy: assigning deleteRequested later does not affect a page that already
    // exists.
    std::function<void(KDSoundTabItem*)> onDelete = deleteRequested;
    editor->deleteCallback = [this, onDelete] {
        if (!onDelete) return;
        KDSoundTabItem* item = this;
        // Deferred because deleting the tab from here could destroy the editor while its own
        // callback is still running.
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([onDelete, item] { onDelete(item); });
    };
    editor->iconChangedCallback = iconChanged;
    return editor;
}

engine::Node* KDSoundTabItem::createIcon(const engine::Size& iconSize) {
    if (!sound) return nullptr;
    engine::Sprite* icon = sound->createIcon(iconSize.width, iconSize.height);
    if (icon) icon->setTag(sound->getId());
    return icon;
}
