/*
 * Builds the menu for a program's top block and carries out the chosen entry. The open method asks
 * entriesFor what the user may do, stores the block and the landing point and shows the dialog,
 * whose callback leads to onItem. There the tag of the item selects copyProgram or toggleHidden.
 * One reference holds the block from open until onItem or letGo gives it back.
 */
#include "editor/KDProgramMenu.h"

#include "editor/KDBlockArea.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDProgramEditor.h"
#include "engine/2d/Node.h"
#include "foundation/I18N.h"
#include "foundation/Settings.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenuItem.h"
#include "ui/KDSoundEffects.h"

namespace {
const engine::Color3B kMenuText(30, 40, 34);
constexpr int32_t kCopyBlockLevel = 999;
}  // namespace

KDProgramMenu::KDProgramMenu(KDProgramEditor& editor) : _editor(editor) {}

KDProgramMenu::~KDProgramMenu() { letGo(); }

// The block level counts for Students alone: a Student at level 998 gets an empty list, so open
// shows no menu, while a Teacher gets the copy entry at every level.
std::vector<KDProgramMenu::Entry> KDProgramMenu::entriesFor(KDUserLevel level, int32_t blockLevel, const KDBlock* top) {
    std::vector<Entry> entries;
    if (!top) return entries;
    const bool student = level == KDUserLevel::Student;
    if (!student || blockLevel >= kCopyBlockLevel) entries.push_back({"Copy blocks", kCopyTag});
    if (!student && top->type == KDBlockType::LISTENER) {
        entries.push_back({top->hideLevel == 0 ? "Hide from student" : "Show to student", kHideTag});
    }
    return entries;
}

int32_t KDProgramMenu::currentBlockLevel() {
    const int32_t parental = Settings::getInstance()->parentalControl.level;
    return parental >= 1 ? parental : KDModelContext::get().userLessonNo();
}

void KDProgramMenu::letGo() {
    if (_block) _block->release();
    _block = nullptr;
}

bool KDProgramMenu::open(KDBlock* top, const engine::Vec2& copyPoint) {
    const std::vector<Entry> entries = entriesFor(KDModelContext::get().userLevel(), currentBlockLevel(), top);
    if (entries.empty() || !_editor.getFrameLayer()) return false;
    std::vector<KDMenuItem> items;
    for (const Entry& entry : entries) items.push_back({translate(entry.text), kMenuText, entry.tag, nullptr});
    letGo();
    top->retain();
    _block = top;
    _copyPoint = copyPoint;
    KDDialogBox* menu = KDDialogBox::createMenu(_editor.getFrameLayer(), top, "", "", items,
                                                [this](engine::Ref* sender) { onItem(sender); }, 1, engine::Size(300, 40));
    // Without a dialog no callback will come to give the reference back, so it is dropped here.
    if (!menu) {
        letGo();
        return false;
    }
    return true;
}

void KDProgramMenu::onItem(engine::Ref* sender) {
    auto* item = dynamic_cast<engine::Node*>(sender);
    KDBlock* block = _block;
    // The reference moves from the member to the local variable, so the block stays alive while
    // the dialog closes, and the release at the end is the only one.
    _block = nullptr;
    KDDialogBox::closeTopmost();
    if (!block) return;
    if (item && item->getTag() == kCopyTag) {
        playEffect("se/clone.m4a");
        copyProgram(block, _copyPoint);
    } else if (item && item->getTag() == kHideTag) {
        playEffect("se/put.m4a");
        toggleHidden(block);
    }
    block->release();
}

void KDProgramMenu::copyProgram(KDBlock* top, const engine::Vec2& point) {
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    // A definition is copied from the block after its header; one without a body leaves no source,
    // and nothing is laid down.
    KDBlock* source = top->type == KDBlockType::DEFINE ? top->next : top;
    if (!sprite || !source) return;
    KDBlock* copy = KDBlock::cloneTree(source);
    copy->retain();
    KDBlock::walk(copy, [sprite](KDBlock* block) {
        sprite->registerProgramId(block);
        return false;
    });
    copy->updateSizeTree(copy->type == KDBlockType::FUNCTION || copy->type == KDBlockType::VARIABLE);
    copy->moveTo(point);
    _editor.blocks().dropDraggedBlock(copy);
    _editor.blocks().updateBlockAreaBounds();
    copy->release();
}

// Every level other than 0 counts as hidden, so 2 goes back to 0 just as 1 does.
void KDProgramMenu::toggleHidden(KDBlock* top) { top->hideLevel = top->hideLevel == 0 ? 1 : 0; }
