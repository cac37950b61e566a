/*
 * Turns a tap on a delete badge into a deferred deletion in the block area. The editor and its
 * lock are checked at the tap and again when the posted function runs.
 */
#include "editor/KDBlockBadgeHandler.h"

#include "editor/KDBlockArea.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "model/KDBlock.h"
#include "ui/KDButton.h"

KDBlockBadgeHandler* KDBlockBadgeHandler::getInstance() {
    static KDBlockBadgeHandler handler;
    return &handler;
}

void KDBlockBadgeHandler::onButtonTapped(KDButton* button) {
    if (!button || !currentProgramEditor || currentProgramEditor->document().attributes().lock) return;
    currentProgramEditor->blocks().cancelLongPress();
    // Keeps the button alive until the posted function runs; the release at its end balances this
    // whether or not a block was deleted.
    button->retain();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([button] {
        auto* block = static_cast<KDBlock*>(button->getUserData());
        // The badge may have left its block (destroyed view) or the editor may have gone meanwhile.
        if (block && button->getParent() && currentProgramEditor && !currentProgramEditor->document().attributes().lock) {
            currentProgramEditor->blocks().deleteBlockFromBadge(block);
        }
        button->release();
    });
}
