/*
 * Takes an own block or variable through its whole life in the coding screen: a fresh or existing
 * block goes into the definition dialog, OK commits it to the current sprite, and the palette and
 * block area are then rebuilt. The pointer to the open dialog doubles as the gate for the flow: it
 * is set when the dialog opens, keeps a second dialog or a menu from opening, and is cleared when
 * the dialog reports its closing. The menu path edits through that same dialog or deletes the
 * definition. Dialog and menu callbacks act only while this editor is still the current program
 * editor.
 */
#include "editor/KDDefinitionEditor.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDDefinitionBuilder.h"
#include "editor/KDDefinitionDialog.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDParameterEntry.h"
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

KDDefinitionEditor::KDDefinitionEditor(KDProgramEditor& editor) : _editor(editor) {}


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
        // The lock covers only the read of the list. The close runs after it is released, because
        // a close that took this non-recursive mutex again would block itself.
        std::lock_guard<std::mutex> guard(openDialogsMutex);
        if (!openDialogs.empty()) last = openDialogs.back();
    }
    if (last) last->close(0);
}

// Only ACTION and FUNCTION blocks have a row of parts to walk; a variable returns at once.
void dropPartBadges(KDBlock* block) {
    if (block->type != KDBlockType::ACTION && block->type != KDBlockType::FUNCTION) return;
    for (KDBlock* part = KDDefinitionBuilder::firstPart(block); part; part = part->next) part->setDeletable(false);
}

}  // namespace


// The match is exact, so an empty id or one in other letter case gives NEW.
KDBlockType KDDefinitionEditor::definitionKindOf(const std::string& templateId) {
    if (templateId == "defineAction") return KDBlockType::ACTION;
    if (templateId == "defineFunction") return KDBlockType::FUNCTION;
    if (templateId == "defineVariable") return KDBlockType::VARIABLE;
    return KDBlockType::NEW;
}


void KDDefinitionEditor::newDefinition(KDBlockType kind) {
    if (KDBlock* block = KDDefinitionBuilder::createDefinition(kind, currentTimeMillis())) openDefinitionDialog(block);
}


void KDDefinitionEditor::openDefinitionDialog(KDBlock* block) {
    if (!block || !_editor.getFrameLayer()) return;
    // One dialog at a time: the pointer stays set until onDefinitionDialogClosed clears it, so
    // until then a second request only writes the log.
    if (_definitionDialog) {
        std::string editing;
        // The cast is unchecked: this dialog's opener must be a KDBlock or null.
        if (auto* open = static_cast<KDBlock*>(_definitionDialog->opener)) KDBlock::appendStructureText(editing, open, false);
        KDLog("Already editing %s", editing.c_str());
        return;
    }
    // A slot's keyboard or picker still open would go on writing into the slot (and its undo record)
    // while the dialog's names are typed.
    _editor.parameters().endParameterEntry();
    KDDefinitionDialog::Callbacks callbacks;
    // The dialog stands in the frame layer, which may outlive this editor.
    callbacks.confirm = [this] {
        if (currentProgramEditor == &_editor) confirmDefinition();
    };
    callbacks.closed = [this, block](bool isNew) {
        if (currentProgramEditor == &_editor) onDefinitionDialogClosed(block, isNew);
    };
    // When no dialog comes back the pointer stays null, and the next request may try again.
    if (KDDefinitionDialog* controls = KDDefinitionDialog::open(_editor.getFrameLayer(), block, std::move(callbacks))) {
        _definitionDialog = controls->getDialog();
    }
}


// The order matters: check the typed name, put back the old one if it is refused, commit, rebuild
// the palette, close the dialog, and only then show the alert. Without dialog controls, a block or
// a current sprite nothing happens and the dialog stays as it is.
void KDDefinitionEditor::confirmDefinition() {
    KDDefinitionDialog* controls = KDDefinitionDialog::of(_definitionDialog);
    KDBlock* block = controls ? controls->getBlock() : nullptr;
    if (!block || !_editor.sprites().currentCharacter()) return;
    const KDDefinitionBuilder::VariableName name = block->type == KDBlockType::VARIABLE
                                                       ? KDDefinitionBuilder::checkVariableName(_editor.sprites().currentCharacter(), block)
                                                       : KDDefinitionBuilder::VariableName::Accepted;
    // Copied before restoreVariableName puts the old name back; the log and the alert need the
    // name that was typed.
    const std::string refusedName = block->variable ? block->variable->getDisplayName() : std::string();
    // A refused rename leaves the variable as it was; its name was typed in place.
    if (name != KDDefinitionBuilder::VariableName::Accepted) controls->restoreVariableName();
    // Held until the release below, since the commit and the closing dialog may let go of the
    // block while it is still used here.
    block->retain();
    block->destroyViewTree();
    block->setDeletable(keepsBadge(block));
    dropPartBadges(block);

    engine::Vec2 place;
    if (_editor.blocks().layer()) {
        const engine::Size area = _editor.blocks().layer()->getContentSize();
        // The middle of the visible area goes through world space into the container's space, so
        // scrolling and zoom are accounted for and the block lands in view.
        place = _editor.blocks().layer()->container->convertToNodeSpace(_editor.blocks().layer()->convertToWorldSpace(engine::Vec2(area.width / 2, area.height / 2)));
    }
    // Drawn in two statements so that dx always takes the first number; the order of two calls
    // inside one argument list is not fixed in C++. With 35 and 50, a middle of (400, 300) becomes
    // (435, 350).
    const int32_t dx = randomInt(30, 60);
    const int32_t dy = randomInt(30, 60);
    place += engine::Vec2(static_cast<float>(dx), static_cast<float>(dy));
    const KDDefinitionBuilder::Commit commit = KDDefinitionBuilder::commit(_editor.sprites().currentCharacter(), block, place);
    if (commit.refused) KDLog("variable %s is refused", refusedName.c_str());

    // A variable switches the pickers to the New group, any other block to its own group. This is
    // set before refreshBlocks, which rebuilds the pickers.
    const KDBlock::Group shown = block->group == kGroupVariable ? kGroupNew : block->group;
    for (KDBlockPickerLayer* picker : {_editor.palettes().palette(), _editor.palettes().chooser()}) {
        if (picker) picker->selectedGroup = shown;
    }
    _editor.chrome().refreshBlocks();
    // The header is laid out after the refresh, starting one past the sprite's last order, and the
    // returned value becomes the new last. With a layoutOrder of 40 it starts at 41.
    if (commit.header) _editor.sprites().currentCharacter()->layoutOrder = commit.header->layout(_editor.sprites().currentCharacter()->layoutOrder + 1);
    _editor.blocks().updateBlockAreaBounds();
    if (_definitionDialog) _definitionDialog->close(0);
    block->release();
    if (name != KDDefinitionBuilder::VariableName::Accepted) {
        showRefusedVariableName(name == KDDefinitionBuilder::VariableName::Taken, refusedName);
    }
}


// The text goes into the message only for a taken name; the other refusal asks for a name and
// ignores it.
void KDDefinitionEditor::showRefusedVariableName(bool taken, const std::string& text) {
    const std::string message = taken ? I18N::format(translate("%s1 already exists"), {text})
                                    : translate("Choose a name for this variable");
    _editor.showAlert(translate("Error"), message, [this](int) {
        if (_editor.alertDialog) _editor.alertDialog->close(0);
    }, {translate("OK")});
}


// The controls are reached through the dialog pointer, so it is cleared last. It is cleared even
// when the block needs no work, otherwise no further definition could be opened.
void KDDefinitionEditor::onDefinitionDialogClosed(KDBlock* block, bool isNew) {
    KDDefinitionDialog* controls = KDDefinitionDialog::of(_definitionDialog);
    if (block && controls && controls->showsBlock()) {
        if (isNew) {
            block->destroyViewTree();
        } else {
            // An edited block gets its own badge back by the student rule while its parts lose
            // theirs, before the refresh puts it into the palette again.
            block->setDeletable(keepsBadge(block));
            dropPartBadges(block);
            _editor.chrome().refreshBlocks();
        }
    }
    _definitionDialog = nullptr;
}


bool KDDefinitionEditor::deleteDefinitionPart(KDBlock* part) {
    KDDefinitionDialog* controls = KDDefinitionDialog::of(_definitionDialog);
    return controls && controls->deletePart(part);
}


// ---- the definition menu of an own palette block

void KDDefinitionEditor::openDefinitionMenu(KDBlock* definition) {
    // A locked project offers no menu, and neither does a definition dialog that is still open.
    if (!definition || !_editor.getFrameLayer() || _editor.document().attributes().lock || _definitionDialog) return;
    playEffect("se/cancel.m4a");
    const std::vector<KDMenuItem> items{{translate("Edit block"), kMenuText, kEditDefinitionTag, nullptr},
                                        {translate("Delete block"), kDeleteText, kDeleteDefinitionTag, nullptr}};
    // The definition is held while its menu is open: the sprite may let go of it meanwhile.
    definition->retain();
    KDDialogBox* menu = KDDialogBox::createMenu(
        _editor.getFrameLayer(), definition, "", "", items,
        [this, definition](engine::Ref* sender) {
            if (currentProgramEditor == &_editor) onDefinitionMenuItem(sender, definition);
        },
        1, engine::Size(300, 40));
    // Without a menu neither of the closing callbacks below can come, so the hold is given back
    // here.
    if (!menu) {
        definition->release();
        return;
    }
    // The hold needs exactly one release, so for one menu only one of the two callbacks may run.
    auto letGo = [definition] { definition->release(); };
    menu->onClose = letGo;
    menu->onDestroyedOpen = letGo;
}


void KDDefinitionEditor::onDefinitionMenuItem(engine::Ref* sender, KDBlock* definition) {
    auto* item = dynamic_cast<engine::Node*>(sender);
    if (!item || !definition) return;
    // Closing the menu runs its release, so the definition needs a hold of its own until the end
    // of this method.
    definition->retain();
    closeLastOpenDialog();
    // The sprite may have changed while the menu was open. Looking the id up and comparing
    // pointers makes sure this very block is still a definition of the current sprite.
    const bool own = _editor.sprites().currentCharacter() && _editor.sprites().currentCharacter()->findDefinition(definition->getDefinitionId()) == definition;
    if (own && item->getTag() == kEditDefinitionTag) {
        playEffect("se/put.m4a");
        openDefinitionDialog(definition);
    } else if (own && item->getTag() == kDeleteDefinitionTag) {
        deleteDefinition(definition);
    }
    definition->release();
}


void KDDefinitionEditor::deleteDefinition(KDBlock* definition) {
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    if (!definition || !sprite || sprite->findDefinition(definition->getDefinitionId()) != definition) return;
    playEffect("se/broken.m4a");
    definition->retain();
    if (KDBlock* body = sprite->findFunctionBody(definition->getDefinitionId())) {
        // Removing the program may drop its last reference, and its views still have to be
        // destroyed afterwards.
        body->retain();
        sprite->removeProgram(body);
        body->destroyViewTree();
        body->release();
    }
    // The palette's list names its blocks without holding them.
    auto& shown = sprite->showBlocks;
    // Takes out every entry for this block, duplicates too, before the last release could leave
    // the list with a dangling pointer.
    shown.erase(std::remove(shown.begin(), shown.end(), definition), shown.end());
    sprite->removeDefinition(definition);
    definition->destroyViewTree();
    definition->release();
    _editor.chrome().refreshBlocks();
    _editor.blocks().updateBlockAreaBounds();
}
