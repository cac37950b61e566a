// Custom blocks and variables in the coding screen: a New template of the palette opens the definition
// dialog on a fresh block; its OK makes the block a definition of the current sprite with the DEFINE
// program that implements it; closing without OK drops a new block. A long press on an own block of the
// palette (or its badge) offers to edit it again in the same dialog or to delete it with its program.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "editor/KDBlockPickerLayer.h"
#include "editor/KDDefinitionBuilder.h"
#include "editor/KDDefinitionDialog.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/KDRandom.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDModelContext.h"
#include "ui/KDDialogBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"

namespace {

constexpr int32_t kGroupVariable = static_cast<int32_t>(KDBlockGroup::Variable);
constexpr int32_t kGroupNew = static_cast<int32_t>(KDBlockGroup::New);
constexpr int kEditDefinitionTag = 1204;
constexpr int kDeleteDefinitionTag = 1211;
const engine::Color3B kMenuText(30, 40, 34);
const engine::Color3B kDeleteText(230, 40, 40);

// A definition keeps its delete badge outside the dialog when a student could delete it.
bool keepsBadge(const KDBlock* block) { return block->hideLevel == 0 || !KDModelContext::get().userIsStudent(); }

// A menu's handler first closes the dialog on top, at once.
void closeLastOpenDialog() {
    KDDialogBox* last = nullptr;
    {
        std::lock_guard<std::mutex> guard(openDialogsMutex);
        if (!openDialogs.empty()) last = openDialogs.back();
    }
    if (last) last->close(0);
}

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
    // A slot's keyboard or picker still open would go on writing into the slot (and its undo record)
    // while the dialog's names are typed.
    endParameterEntry();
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
    const KDDefinitionBuilder::VariableName name = block->type == KDBlockType::VARIABLE
                                                       ? KDDefinitionBuilder::checkVariableName(currentCharacter, block)
                                                       : KDDefinitionBuilder::VariableName::Accepted;
    const std::string refusedName = block->variable ? block->variable->getDisplayName() : std::string();
    // A refused rename leaves the variable as it was; its name was typed in place.
    if (name != KDDefinitionBuilder::VariableName::Accepted) controls->restoreVariableName();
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
    if (commit.refused) KDLog("variable %s is refused", refusedName.c_str());

    const KDBlock::Group shown = block->group == kGroupVariable ? kGroupNew : block->group;
    for (KDBlockPickerLayer* picker : {palette, chooser}) {
        if (picker) picker->selectedGroup = shown;
    }
    refreshBlocks();
    if (commit.header) currentCharacter->layoutOrder = commit.header->layout(currentCharacter->layoutOrder + 1);
    updateBlockAreaBounds();
    if (definitionDialog) definitionDialog->close(0);
    block->release();
    if (name != KDDefinitionBuilder::VariableName::Accepted) {
        showRefusedVariableName(name == KDDefinitionBuilder::VariableName::Taken, refusedName);
    }
}

void KDProgramEditor::showRefusedVariableName(bool taken, const std::string& text) {
    const std::string message = taken ? I18N::format(translate("%s1 already exists"), {text})
                                    : translate("Choose a name for this variable");
    showAlert(translate("Error"), message, [this](int) {
        if (alertDialog) alertDialog->close(0);
    }, {translate("OK")});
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

// ---- the definition menu of an own palette block

void KDProgramEditor::openDefinitionMenu(KDBlock* definition) {
    if (!definition || !frameLayer || _document->attributes().lock || definitionDialog) return;
    playEffect("se/cancel.m4a");
    const std::vector<KDMenuItem> items{{translate("Edit block"), kMenuText, kEditDefinitionTag, nullptr},
                                        {translate("Delete block"), kDeleteText, kDeleteDefinitionTag, nullptr}};
    // The definition is held while its menu is open: the sprite may let go of it meanwhile.
    definition->retain();
    KDDialogBox* menu = KDDialogBox::createMenu(
        frameLayer, definition, "", "", items,
        [this, definition](engine::Ref* sender) {
            if (currentProgramEditor == this) onDefinitionMenuItem(sender, definition);
        },
        1, engine::Size(300, 40));
    if (!menu) {
        definition->release();
        return;
    }
    auto letGo = [definition] { definition->release(); };
    menu->onClose = letGo;
    menu->onDestroyedOpen = letGo;
}

void KDProgramEditor::onDefinitionMenuItem(engine::Ref* sender, KDBlock* definition) {
    auto* item = dynamic_cast<engine::Node*>(sender);
    if (!item || !definition) return;
    definition->retain();
    closeLastOpenDialog();
    const bool own = currentCharacter && currentCharacter->findDefinition(definition->definitionId) == definition;
    if (own && item->getTag() == kEditDefinitionTag) {
        playEffect("se/put.m4a");
        openDefinitionDialog(definition);
    } else if (own && item->getTag() == kDeleteDefinitionTag) {
        deleteDefinition(definition);
    }
    definition->release();
}

void KDProgramEditor::deleteDefinition(KDBlock* definition) {
    KDCharacter* sprite = currentCharacter;
    if (!definition || !sprite || sprite->findDefinition(definition->definitionId) != definition) return;
    playEffect("se/broken.m4a");
    definition->retain();
    if (KDBlock* body = sprite->findFunctionBody(definition->definitionId)) {
        body->retain();
        sprite->removeProgram(body);
        body->destroyViewTree();
        body->release();
    }
    // The palette's list names its blocks without holding them.
    auto& shown = sprite->showBlocks;
    shown.erase(std::remove(shown.begin(), shown.end(), definition), shown.end());
    sprite->removeDefinition(definition);
    definition->destroyViewTree();
    definition->release();
    refreshBlocks();
    updateBlockAreaBounds();
}
