// Block parameters chosen from a list: the select boxes a tap on a message, sprite, pose, sound, project,
// variable, choice, key or block slot opens, and what the chosen row does to the block: its value, the
// event handler it heads registered again, a variable reporter in the slot's place, a stop block that
// may or may not be followed.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/platform/FileUtils.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDInputType.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDListenerManager.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "model/UndoRecord.h"
#include "store/KDProjectRef.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSpriteUtils.h"

using engine::Node;

namespace {

// onParameterChosen compares the picked value with this marker and opens the name dialog on a
// match, so picking this row never writes the marker itself into the block.
constexpr const char* kNewMessageValue = "@newmessage";
// Both ends belong to the range: projectFolder tests with >= and <=, so 20000001 and 29999999 both
// resolve to the "projects" folder.
constexpr int32_t kLastLocalProjectId = 29999999;
constexpr int32_t kFirstLocalProjectId = 20000001;

// An empty prefix matches nothing. The hidden-name prefix comes from the project's attributes, and
// if it were empty a plain compare would succeed for every name and hide them all from students.
bool startsWith(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool isStudent() { return KDModelContext::get().userLevel() == KDUserLevel::Student; }

// The name a statement is called by in the document.
const std::string& callNameOf(const KDBlock* block) {
    // A block without a call name of its own goes by its definition id, so comparisons such as
    // "@send" or "@stopProcessor" work for both kinds.
    return block->callName.empty() ? block->definitionId : block->callName;
}

// The block whose row holds the part (only the first of a row links to it), or null.
KDBlock* holderOf(KDBlock* part) {
    // Null also comes back when the first block of the row has no parent. Callers use that as the
    // test for whether a slot still sits inside another block.
    if (!part) return nullptr;
    while (part->prev) part = part->prev;
    return part->parent;
}

// The event handler whose header holds the value part, or null.
KDBlock* headerListener(KDBlock* valueBlock) {
    KDBlock* holder = holderOf(valueBlock);
    return holder && holder->type == KDBlockType::LISTENER ? holder : nullptr;
}

// The handler answers again what its header now names: a message, a key, or its own event.
void registerListenerAgain(KDCharacter* sprite, KDBlock* listener, const std::string& valueText) {
    // Old registrations are removed before the new one is added, otherwise a handler switched from
    // message "go" to "stop" would go on answering "go" as well. For kinds other than the message
    // and key events, valueText is ignored and the handler is registered under its own definition
    // id.
    if (!sprite || !listener) return;
    KDListenerManager* bus = KDListenerManager::getInstance();
    bus->removeListeners(listener);
    const std::string& kind = listener->definitionId;
    if (kind == "~onMessage") bus->addListener(sprite, valueText, listener);
    else if (kind == "~onKeyPressed") bus->addKeyPressedListener(sprite, valueText, listener);
    else if (kind == "~onKeyReleased") bus->addKeyReleasedListener(sprite, valueText, listener);
    else bus->addListener(sprite, kind, listener);
}

engine::Sprite* frameIcon(const std::string& frame) { return createSprite(frame); }

// The folder of a project that a program may open: the user's own, the downloaded works', or the one
// its record's content names.
std::string projectFolder(KDProjectRef* project) {
    // The id decides the folder in three steps: the local range first, then ids above
    // SHARED_ID_BASE, and for the rest the selector name stored in the record. An id of 20000005
    // stops at the first step.
    KDAppContext& app = KDAppContext::get();
    if (project->id >= kFirstLocalProjectId && project->id <= kLastLocalProjectId) {
        return app.getProjectDirectory(project->id, "projects");
    }
    if (project->id > KDProjectRef::SHARED_ID_BASE) return app.getProjectDirectory(project->id, worksKind);
    return app.getProjectDirectory(project->id, project->getSelectorName());
}

// A sprite of the picture file, or null when there is none.
engine::Sprite* fileIcon(const std::string& path) {
    // The file is looked up before a sprite is created, so a project without a saved thumbnail
    // yields null here and no load is attempted.
    if (path.empty() || !engine::FileUtils::getInstance()->isFileExist(path)) return nullptr;
    return engine::Sprite::create(path);
}

}  // namespace

// ---- the openers

bool KDProgramEditor::showParameterSelect(KDBlock* block, const std::vector<KDSelectBoxItem*>& rows) {
    // The box needs the block's node as its anchor and at least one row, so a block without a
    // built view, or a picker that found nothing to offer, reports false and opens nothing. The
    // block travels through the box as its object and comes back in the callback, which is why the
    // cast to KDBlock holds.
    if (!block || rows.empty() || !contentLayer || !block->mainNode) return false;
    return KDSelectBox::show(
               contentLayer, block->mainNode, block, rows,
               [this](engine::Ref*, KDObject* object, const std::string& value) {
                   onParameterChosen(static_cast<KDBlock*>(object), value);
               },
               nullptr) != nullptr;
}

bool KDProgramEditor::showMessagePicker(KDBlock* block) {
    if (!block) return false;
    // Students are not offered names that carry the project's hidden prefix or start with "@";
    // other levels see them. Names whose count is zero are left out for everyone. The "New
    // Message" row is added last in any case, so the list is never empty.
    const bool student = isStudent();
    std::vector<KDSelectBoxItem*> rows;
    for (const auto& [name, count] : KDListenerManager::getInstance()->getMessageNameCounts()) {
        if (count == 0) continue;
        if (student && (startsWith(name, _document->attributes().hiddenMessagePrefix) || startsWith(name, "@"))) continue;
        rows.push_back(KDSelectBoxItem::createWithText(name, name, 36, 12));
    }
    rows.push_back(KDSelectBoxItem::createWithText(kNewMessageValue, translate("New Message") + "...", 36, 12));
    return showParameterSelect(block, rows);
}

bool KDProgramEditor::showCharacterPicker(KDBlock* block) {
    if (!block || !currentCharacter) return false;
    std::vector<KDCharacter*> sprites;
    // A student's list of allowed sprites is taken as it stands: an id that no longer finds a
    // sprite is dropped, and the stage appears if its id is listed. Without such a list, or for
    // other levels, the sprites come from the project and the stage is added only when the slot
    // belongs to a block whose call name starts with "@send".
    if (isStudent() && !currentCharacter->pickableCharacters.empty()) {
        for (int32_t id : currentCharacter->pickableCharacters) {
            if (KDCharacter* sprite = findCharacter(id)) sprites.push_back(sprite);
        }
    } else {
        KDBlock* holder = holderOf(block);
        const bool offersStage = holder && startsWith(callNameOf(holder), "@send");
        for (KDCharacter* sprite : getCharacters()) {
            if (!sprite->isStage || offersStage) sprites.push_back(sprite);
        }
    }
    std::vector<KDSelectBoxItem*> rows;
    for (KDCharacter* sprite : sprites) {
        // The row's value is the reference prefix followed by the sprite's id, not its name.
        // onParameterChosen checks it with isCharacterRef before storing it, and two sprites of
        // the same name stay distinct.
        rows.push_back(KDSelectBoxItem::create(kCharacterRefPrefix + std::to_string(sprite->getId()),
                                               {sprite->createIconSprite(60, 60)}, sprite->getName(), 48, 12));
    }
    return showParameterSelect(block, rows);
}

bool KDProgramEditor::showPosePicker(KDBlock* block) {
    if (!block || !currentCharacter) return false;
    std::vector<KDSelectBoxItem*> rows;
    for (KDPoseImage* pose : currentCharacter->poses) {
        rows.push_back(KDSelectBoxItem::create(kPoseRefPrefix + std::to_string(pose->getId()),
                                               {pose->createThumbnail(60, 60)}, pose->getName(), 48, 12));
    }
    return showParameterSelect(block, rows);
}

bool KDProgramEditor::showSoundPicker(KDBlock* block) {
    if (!block || !currentCharacter) return false;
    std::vector<KDSelectBoxItem*> rows;
    for (KDSound* sound : currentCharacter->sounds) {
        rows.push_back(KDSelectBoxItem::create(kSoundRefPrefix + std::to_string(sound->getId()),
                                               {sound->createIcon(60, 60)}, sound->getName(), 36, 12));
    }
    return showParameterSelect(block, rows);
}

bool KDProgramEditor::showProjectPicker(KDBlock* block) {
    if (!block) return false;
    std::vector<KDSelectBoxItem*> rows;
    // Records that are null are skipped. The like mark is put in front of the thumbnail, and only
    // for liked projects with an id above SHARED_ID_BASE.
    for (const auto& [id, project] : projectRefs) {
        if (!project) continue;
        std::vector<Node*> icons;
        if (id > KDProjectRef::SHARED_ID_BASE && project->liked) {
            if (engine::Sprite* like = frameIcon("program_icon_like_on.png")) {
                like->setScale(0.7f);
                icons.push_back(like);
            }
        }
        icons.push_back(fileIcon(KDAppContext::getThumbnailPath(projectFolder(project))));
        rows.push_back(KDSelectBoxItem::create(makeProjectRef(*project), icons,
                                               projectRefLabel(id, project->getName()), 36, 12));
    }
    return showParameterSelect(block, rows);
}

std::vector<KDBlock*> KDProgramEditor::variablePickerBlocks() const {
    std::vector<KDBlock*> found;
    KDCharacter* sprite = currentCharacter;
    if (!sprite) return found;
    const bool student = isStudent();
    // A student whose shown blocks do not include the "defineVariable" block gets just the
    // variables among those shown blocks. If there are none, or if defining variables is offered,
    // the search falls through to the sprite's definitions below.
    if (student) {
        bool offersNewVariable = false;
        for (KDBlock* shown : sprite->showBlocks) {
            if (shown->type == KDBlockType::NEW && shown->definitionId == "defineVariable") offersNewVariable = true;
        }
        if (!offersNewVariable) {
            for (KDBlock* shown : sprite->showBlocks) {
                if (shown->type == KDBlockType::VARIABLE && shown->variable) found.push_back(shown);
            }
            if (!found.empty()) return found;
        }
    }
    const int32_t level = static_cast<int32_t>(KDModelContext::get().userLevel());
    for (KDBlock* definition : sprite->definitions) {
        if (definition->type != KDBlockType::VARIABLE || !definition->variable) continue;
        // A hide level of 3 keeps a variable out for every user level. Otherwise it is hidden when
        // its hide level exceeds the user's: with a hide level of 2, a user at level 1 does not
        // see it and one at level 2 does.
        if (definition->hideLevel == 3 || definition->hideLevel > level) continue;
        // For a student, a variable that passed the level test is still dropped if it has some
        // hide level and its name starts with the hidden prefix. With a hide level of 0 the prefix
        // does not matter.
        if (student && definition->hideLevel > 0 &&
            startsWith(definition->variable->getName(), _document->attributes().hiddenMessagePrefix)) {
            continue;
        }
        found.push_back(definition);
    }
    return found;
}

bool KDProgramEditor::showVariablePicker(KDBlock* block) {
    if (!block) return false;
    std::vector<KDSelectBoxItem*> rows;
    for (KDBlock* variableBlock : variablePickerBlocks()) {
        const bool local = variableBlock->variable->getKind() == KDVariable::LOCAL;
        // The serial serves as the row's value, so variables with equal display names can be told
        // apart. findVariablePickerBlock turns it back into the block.
        rows.push_back(KDSelectBoxItem::create(std::to_string(variableBlock->serial),
                                               {frameIcon(local ? "block2_box_local.png" : "block2_box.png")},
                                               variableBlock->variable->getDisplayName(), 48, 12));
    }
    return showParameterSelect(block, rows);
}

bool KDProgramEditor::showChoicePicker(KDBlock* block) {
    if (!block || !block->value) return false;
    std::vector<KDSelectBoxItem*> rows;
    // The key of each entry becomes the stored value and its label is what the user reads.
    // nlohmann::json keeps object keys sorted, so rows follow the order of the keys, not the order
    // in which the choices were written. Labels that are not strings are skipped, and choices that
    // are not an object give no rows and no box.
    const nlohmann::json& choices = block->value->getChoices();
    if (choices.is_object()) {
        for (const auto& [key, label] : choices.items()) {
            if (label.is_string()) rows.push_back(KDSelectBoxItem::createWithText(key, label.get<std::string>(), 36, 12));
        }
    }
    return showParameterSelect(block, rows);
}

bool KDProgramEditor::showKeyPicker(KDBlock* block) { return showParameterSelect(block, makeKeySelectItems(36, 12)); }

bool KDProgramEditor::showBlockPicker(KDBlock* block) {
    if (!block || !currentCharacter) return false;
    // The set merges repeated uses of one block into a single row and sorts the rows by call name
    // rather than by the text shown. Names for which the sprite has no definition, or whose
    // definition has no display text, are dropped in the loop below.
    std::set<std::string> names;
    for (const auto& [programId, indexed] : currentCharacter->blocksByProgramId) {
        if (indexed && !callNameOf(indexed).empty()) names.insert(callNameOf(indexed));
    }
    std::vector<KDSelectBoxItem*> rows;
    for (const std::string& name : names) {
        KDBlock* definition = currentCharacter->findDefinition(name);
        const std::string shown = definition ? definition->getDisplayText() : std::string();
        if (!shown.empty()) rows.push_back(KDSelectBoxItem::createWithText(name, shown, 36, 12));
    }
    return showParameterSelect(block, rows);
}

// ---- the chosen row

KDBlock* KDProgramEditor::findVariablePickerBlock(const std::string& value) const {
    char* end = nullptr;
    const unsigned long long serial = std::strtoull(value.c_str(), &end, 10);
    // Only text that was read to its end counts: "12" gives serial 12, while "12a" leaves the end
    // pointer at "a" and is refused. Empty text needs its own test, because strtoull would return
    // 0 for it with the end pointer at the terminator.
    if (value.empty() || !end || *end) return nullptr;
    // The search goes through the same filtered list the picker was built from, so a variable that
    // is no longer on offer cannot be placed by its serial.
    for (KDBlock* candidate : variablePickerBlocks()) {
        if (candidate->serial == serial) return candidate;
    }
    return nullptr;
}

void KDProgramEditor::placeVariableInSlot(KDBlock* slot, KDBlock* variableBlock) {
    KDCharacter* sprite = currentCharacter;
    // A slot outside a row has no place for a reporter to take, so nothing is cloned.
    if (!sprite || !holderOf(slot)) return;
    KDBlock* copy = KDBlock::cloneTree(variableBlock);
    if (!copy) return;
    // The clone is made from a definition or a shown block, which may be hidden or included. Both
    // marks are cleared so that the copy in the program does not inherit them.
    copy->included = false;
    copy->hideLevel = 0;
    // The parent layer has to be read before destroyViewTree takes the slot's view down. A slot
    // that was never drawn falls back to the block area's container.
    Node* layer = slot->viewBuilt && slot->mainNode ? slot->mainNode->getParent() : nullptr;
    if (!layer && blockArea) layer = blockArea->container;
    copy->position = slot->position;
    // The extra reference keeps the slot alive past replaceWith, because its value is still read
    // for the undo record further down.
    slot->retain();
    slot->destroyViewTree();
    slot->replaceWith(copy);   // the row's reference on the slot goes; the copy takes its place
    copy->release();           // the row holds the copy now
    sprite->registerProgramId(copy);
    copy->setDeletable(false);
    // Sizes are worked out from the inside out: first the copy and its parts, then the blocks
    // around it, and at last the layout runs from the top block. Laying out earlier would place
    // the neighbours by the old slot's width.
    copy->updateSizeTree(true);
    if (layer) copy->showViewTree(layer, false);
    copy->updateSizeUpward();
    copy->getTop()->layout(-1);
    if (UndoRecord* record = currentUndoRecord()) record->dstValue = slot->value ? slot->value->getJson() : nullptr;
    slot->release();
}

void KDProgramEditor::onParameterChosen(KDBlock* block, const std::string& value) {
    if (!block || block->type != KDBlockType::VALUE || !block->value) {
        KDSelectBox::close();
        return;
    }
    // Placing a variable takes the slot out of its row and drops the row's reference, yet the
    // block's value is read again after the switch. This reference is given back at the very end.
    block->retain();
    KDBlock* listener = headerListener(block);
    bool changed = true;
    switch (block->value->getInputType()) {
    case KDInputType::MESSAGE:
        // The name is not known yet, so neither the text nor the registration changes here.
        // askNewMessageName does both once the dialog delivers a name.
        if (value == kNewMessageValue) {
            changed = false;
            askNewMessageName(block);
        } else {
            block->setValueText(value);
            registerListenerAgain(currentCharacter, listener, value);
        }
        break;
    case KDInputType::CHARACTER:
        changed = isCharacterRef(value);
        if (changed) {
            block->setValueText(value);
            registerListenerAgain(currentCharacter, listener, value);
        }
        break;
    // For poses, sounds and projects the switch only judges whether the value is a reference of
    // the right kind; the text is written after it, in one place.
    case KDInputType::POSE: changed = isPoseRef(value); break;
    case KDInputType::SOUND: changed = isSoundRef(value); break;
    case KDInputType::PROJECT: changed = isProjectRef(value); break;
    // The slot itself leaves the program here, so it must not be committed like the other kinds.
    // placeVariableInSlot does the redrawing and fills in the undo record instead.
    case KDInputType::VARIABLE: {
        changed = false;
        if (KDBlock* variableBlock = findVariablePickerBlock(value)) placeVariableInSlot(block, variableBlock);
        break;
    }
    case KDInputType::SELECT:
        block->setValueText(value);
        // On a stop block the choice also decides the subtype: "other" gives 4, anything else
        // gives 5. The holder is rebuilt because its existing view was made for the former
        // subtype.
        if (KDBlock* holder = holderOf(block); holder && callNameOf(holder) == "@stopProcessor") {
            holder->subType = value == "other" ? 4 : 5;
            rebuildBlockView(holder);
        }
        break;
    case KDInputType::KEY:
        // A key slot in the header of a key event moves the registration to the new key. Key slots
        // elsewhere just get their text after the switch.
        if (listener && (listener->definitionId == "~onKeyPressed" || listener->definitionId == "~onKeyReleased")) {
            block->setValueText(value);
            registerListenerAgain(currentCharacter, listener, value);
        }
        break;
    case KDInputType::BLOCK: break;
    default: changed = false; break;
    }
    const KDInputType type = block->value->getInputType();
    if (changed && (type == KDInputType::POSE || type == KDInputType::SOUND || type == KDInputType::PROJECT ||
                    type == KDInputType::KEY || type == KDInputType::BLOCK)) {
        block->setValueText(value);
    }
    // The value stays in the slot (also when the row was of the wrong kind): redrawn, laid out, recorded.
    if (holderOf(block) && type != KDInputType::VARIABLE) commitParameter(block);
    KDSelectBox::close();
    block->release();
}

void KDProgramEditor::rebuildBlockView(KDBlock* block) {
    // The layer is fetched while the old node still exists, since the new view is built into it. A
    // block that is not on screen is left alone. Sizes are then refreshed inward and outward
    // before the layout from the top block.
    Node* layer = block->viewBuilt && block->mainNode ? block->mainNode->getParent() : nullptr;
    if (!layer) return;
    block->destroyView();
    block->buildView(layer);
    block->updateSizeTree(false);
    block->updateSizeUpward();
    block->getTop()->layout(-1);
}

void KDProgramEditor::askNewMessageName(KDBlock* block) {
    const std::string current = block->value->getText();
    // onParameterChosen releases its own reference as soon as this returns, while the dialog may
    // stay open much longer. This reference covers that time.
    block->retain();
    auto named = [this, block](const std::string& name) {
        // The slot may have been taken out of its block while the dialog was open. In that case
        // the name is discarded rather than registered for a header that no longer holds it.
        if (block->value && holderOf(block)) {
            block->setValueText(name);
            registerListenerAgain(currentCharacter, headerListener(block), name);
            commitParameter(block);
        }
    };
    const bool shown = showInputDialog(translate("New Message"), translate("Enter new message to other sprite."),
                                       current.empty() ? translate("Message") : current, translate("Message"), named,
                                       50);
    if (shown && primaryDialog) {
        // The dialog remembers the block until it closes.
        primaryDialog->onClose = [block, closed = std::move(primaryDialog->onClose)] {
            if (closed) closed();
            block->release();
        };
    } else {
        block->release();
    }
}
