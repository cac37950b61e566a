// The coding screen's "Separate" and "Restore" buttons of puzzle projects: every program taken apart into
// single blocks for the learner to rebuild (a local project's snapshot saved first, and nothing taken
// apart when it could not be saved), and the programs put back from that snapshot or the project's
// packages.
#include "editor/KodaraScene.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/KDRandom.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

namespace {

constexpr float kConfirmWidth = 400;
constexpr float kCountWidth = 280;
constexpr float kTitleFontSize = 24;
constexpr float kMessageFontSize = 20;
constexpr float kCloseButtonSize = 24;
constexpr float kPieceGap = 5;

// The coding scene still showing the project, when the completion of its request comes.
KodaraScene* sceneOf(int32_t projectId) {
    KodaraScene* scene = currentKodaraScene;
    return scene && scene->project && scene->project->id == projectId ? scene : nullptr;
}

// The program starting at the top, taken apart: the top block first, the other pieces in random order.
std::vector<KDBlock*> takeApart(KDCharacter* sprite, KDBlock* top) {
    KDBlock::BlockSet collected;
    KDBlock::collectCandidates(top, collected, true, true, false, false);
    std::vector<KDBlock*> pieces{top};
    std::uniform_int_distribution<int32_t> keys(INT32_MIN + 1, INT32_MAX - 1);
    for (KDBlock* block : collected) {
        block->retain();
        KDBlock* fresh = block->type == KDBlockType::FUNCTION ? sprite->createDefaultInput(block) : nullptr;
        if (fresh) {
            block->replaceWith(fresh);
        } else {
            block->detachChain();
        }
        if (block == top) {
            block->sortKey = INT32_MIN;
        } else {
            block->sortKey = keys(randomEngine());
            pieces.push_back(block);
        }
    }
    std::sort(pieces.begin(), pieces.end(), KDCharacter::compareSortKeys);
    return pieces;
}

// The pieces from the top block's place down: the top block alone in the first row, then two to a row.
void layOut(const std::vector<KDBlock*>& pieces) {
    const engine::Vec2 origin = pieces.front()->position;
    engine::Vec2 at = origin;
    float rowHeight = 0;
    int column = 0;
    int row = 0;
    for (KDBlock* piece : pieces) {
        piece->updateSizeTree(piece->type == KDBlockType::FUNCTION || piece->type == KDBlockType::VARIABLE);
        piece->position = at;
        piece->hasPosition = true;
        rowHeight = std::max(rowHeight, piece->size.height);
        if (row == 0 || column == 1) {
            at.y -= rowHeight + kPieceGap;
            rowHeight = 0;
            ++row;
            at.x = origin.x;
            column = 0;
        } else {
            column = 1;
            at.x += piece->size.width + kPieceGap;
        }
    }
}

}  // namespace

void KodaraScene::installSeparateAndRestoreButtons() {
    // Restore shows only when there is something to restore from.
    buildButtonAllowed = project && project->restorable;
    createScrapAndBuildButtons();
    scrapButton->setCallback([this](KDButton*) { onSeparateTapped(); });
    buildButton->setCallback([this](KDButton*) {
        if (project && project->restorable) onRestoreTapped();
    });
}

void KodaraScene::onSeparateTapped() {
    if (exitRequested || !editor || !project) return;
    const bool shown = showDialog(
        translate("Separate"), translate("The program will be taken apart. Rebuild the program by yourself with hints!"),
        [this](int) { separateAfterSnapshot(); }, {translate("OK")}, kConfirmWidth, kTitleFontSize, kMessageFontSize);
    if (shown && primaryDialog) primaryDialog->setCloseButton(kCloseButtonSize);
}

void KodaraScene::separateAfterSnapshot() {
    closeDialog();
    if (!project) return;
    const int32_t id = project->id;
    if (!KDProjectManager::isLocalProjectId(id)) {
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([id] {
            if (KodaraScene* scene = sceneOf(id)) scene->scrapPrograms();
        });
        return;
    }
    KDProjectManager* manager = KDProjectManager::current();
    if (!manager) {
        showSeparateRefused();
        return;
    }
    // The snapshot is made from the folder: the edits not saved yet go into it first.
    if (editor) editor->saveProject();
    showBusy(translate("Restoring"));
    manager->saveSnapshot(project, [id](KDProjectManager::Result result, const std::string&) {
        KodaraScene* scene = sceneOf(id);
        if (!scene) return;
        scene->hideBusy();
        if (result != KDProjectManager::Success) {
            scene->showSeparateRefused();
            return;
        }
        scene->project->restorable = true;
        scene->buildButtonAllowed = true;
        scene->setScrapAndBuildButtonsVisible(true);
        scene->scrapPrograms();
    });
}

void KodaraScene::showSeparateRefused() {
    showDialog(translate("Separate"),
               translate("The program could not be saved for restoring, so it was not taken apart."),
               [this](int) { closeDialog(); }, {translate("OK")}, kConfirmWidth, kTitleFontSize, kMessageFontSize);
}

void KodaraScene::scrapPrograms() {
    if (!editor) return;
    int32_t total = 0;
    for (KDCharacter* sprite : editor->getCharacters()) {
        if (sprite->invisibleOnPalet) continue;
        KDLog("scrapPrograms: %s", sprite->getName().c_str());
        int32_t count = 0;
        const std::vector<KDBlock*> programs(sprite->programs.begin(), sprite->programs.end());
        for (KDBlock* top : programs) {
            if (top->hideLevel >= 1 || top->inseparable) continue;
            const std::vector<KDBlock*> pieces = takeApart(sprite, top);
            layOut(pieces);
            for (KDBlock* piece : pieces) {
                sprite->addProgram(piece);
                if (piece != top) piece->release();
            }
            count += static_cast<int32_t>(pieces.size());
        }
        KDLog("%d pieces", count);
        total += count;
    }
    editor->document().attributes().scrapped = true;
    editor->saveProject();
    KDLog("TOTAL %d PIECES", total);
    showDialog(translate("Separate"), I18N::format(translate("The program is taken apart into %d1 pieces."), {total}),
               [this](int) {
                   closeDialog();
                   reloadScene();
               },
               {translate("OK")}, kCountWidth, kTitleFontSize, kMessageFontSize);
}

void KodaraScene::onRestoreTapped() {
    if (exitRequested || !editor || !project) return;
    const bool shown = showDialog(
        translate("Restore"), translate("The programs will be restored. Your changes will be gone."),
        [this](int) { restoreFromSnapshot(); }, {translate("OK")}, kConfirmWidth, kTitleFontSize, kMessageFontSize);
    if (shown && primaryDialog) primaryDialog->setCloseButton(kCloseButtonSize);
}

void KodaraScene::restoreFromSnapshot() {
    closeDialog();
    KDProjectManager* manager = KDProjectManager::current();
    if (!project || !manager) return;
    // The editor goes first, so that no save of it can write into the folder while it is replaced.
    if (editor) {
        editor->stopPrograms();
        setEditor(nullptr);
    }
    showBusy(translate("Restoring"));
    const int32_t id = project->id;
    manager->restoreSnapshot(project, [id](KDProjectManager::Result result) {
        KodaraScene* scene = sceneOf(id);
        if (!scene) return;
        scene->hideBusy();
        if (result != KDProjectManager::Success) {
            scene->showDialog(translate("Restore"), translate("The programs could not be restored."),
                              [scene](int) { scene->closeDialog(); }, {translate("OK")}, kConfirmWidth,
                              kTitleFontSize, kMessageFontSize);
        }
        scene->reloadScene();
    });
}
