// Custom blocks and variables in the coding screen: a New template of the palette opens the definition
// dialog on a fresh block; its OK makes the block a definition of the current sprite with the DEFINE
// program that implements it; closing without OK drops a new block.
#include <string>

#include "editor/KDBlockPickerLayer.h"
#include "editor/KDDefinitionBuilder.h"
#include "editor/KDDefinitionDialog.h"
#include "editor/KDProgramEditor.h"
#include "foundation/KDLog.h"
#include "foundation/KDRandom.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDModelContext.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"

namespace {

constexpr int32_t kGroupVariable = static_cast<int32_t>(KDBlockGroup::Variable);
constexpr int32_t kGroupNew = static_cast<int32_t>(KDBlockGroup::New);

// A definition keeps its delete badge outside the dialog when a student could delete it.
bool keepsBadge(const KDBlock* block) { return block->hideLevel == 0 || !KDModelContext::get().userIsStudent(); }

void dropPartBadges(KDBlock* block) {
    if (block->type != KDBlockType::ACTION && block->type != KDBlockType::FUNCTION) return;
    for (KDBlock* part = KDDefinitionBuilder::firstPart(block); part; part = part->next) part->setDeletable(false);
}

}  // namespace

KDBlockType KDProgramEditor::definitionKindOf(const std::string& templateId) {
    if (templateId == "defineAction") return KDBlockType::ACTION;
    if (templateId == "defineFunction") return KDBlockType::FUNCTION;
    if (templateId == "defineVariable") return KDBlockType::VARIABLE;
    return KDBlockType::NEW;
}

void KDProgramEditor::newDefinition(KDBlockType kind) {
    if (KDBlock* block = KDDefinitionBuilder::createDefinition(kind, currentTimeMillis())) openDefinitionDialog(block);
}

void KDProgramEditor::openDefinitionDialog(KDBlock* block) {
    if (!block || !frameLayer) return;
    if (definitionDialog) {
        std::string editing;
        if (auto* open = static_cast<KDBlock*>(definitionDialog->opener)) KDBlock::appendStructureText(editing, open, false);
        KDLog("Already editing %s", editing.c_str());
        return;
    }
    KDDefinitionDialog::Callbacks callbacks;
    // The dialog stands in the frame layer, which may outlive this editor.
    callbacks.confirm = [this] {
        if (currentProgramEditor == this) confirmDefinition();
    };
    callbacks.closed = [this, block](bool isNew) {
        if (currentProgramEditor == this) onDefinitionDialogClosed(block, isNew);
    };
    if (KDDefinitionDialog* controls = KDDefinitionDialog::open(frameLayer, block, std::move(callbacks))) {
        definitionDialog = controls->getDialog();
    }
}

void KDProgramEditor::confirmDefinition() {
    KDDefinitionDialog* controls = KDDefinitionDialog::of(definitionDialog);
    KDBlock* block = controls ? controls->getBlock() : nullptr;
    if (!block || !currentCharacter) return;
    block->retain();
    block->destroyViewTree();
    block->setDeletable(keepsBadge(block));
    dropPartBadges(block);

    engine::Vec2 place;
    if (blockArea) {
        const engine::Size area = blockArea->getContentSize();
        place = blockArea->container->convertToNodeSpace(blockArea->convertToWorldSpace(engine::Vec2(area.width / 2, area.height / 2)));
    }
    const int32_t dx = randomInt(30, 60);
    const int32_t dy = randomInt(30, 60);
    place += engine::Vec2(static_cast<float>(dx), static_cast<float>(dy));
    const KDDefinitionBuilder::Commit commit = KDDefinitionBuilder::commit(currentCharacter, block, place);
    if (commit.refused) KDLog("variable %s is already defined", block->variable ? block->variable->getDisplayName().c_str() : "");

    const KDBlock::Group shown = block->group == kGroupVariable ? kGroupNew : block->group;
    for (KDBlockPickerLayer* picker : {palette, chooser}) {
        if (picker) picker->selectedGroup = shown;
    }
    refreshBlocks();
    if (commit.header) currentCharacter->layoutOrder = commit.header->layout(currentCharacter->layoutOrder + 1);
    updateBlockAreaBounds();
    if (definitionDialog) definitionDialog->close(0);
    block->release();
}

void KDProgramEditor::onDefinitionDialogClosed(KDBlock* block, bool isNew) {
    KDDefinitionDialog* controls = KDDefinitionDialog::of(definitionDialog);
    if (block && controls && controls->showsBlock()) {
        if (isNew) {
            block->destroyViewTree();
        } else {
            block->setDeletable(keepsBadge(block));
            dropPartBadges(block);
            refreshBlocks();
        }
    }
    definitionDialog = nullptr;
}

bool KDProgramEditor::deleteDefinitionPart(KDBlock* part) {
    KDDefinitionDialog* controls = KDDefinitionDialog::of(definitionDialog);
    return controls && controls->deletePart(part);
}
