/*
 * Edits a block definition in place: taps, typing and menu choices go straight into the KDBlock,
 * with no separate draft. open() builds the box, puts the controls node into its content layer,
 * shows the block's own views there and then hangs the option layers below, placed by the block's
 * measured height. Changes to its parts or text are followed by layOutBlock(), while OK only calls
 * the confirm callback. `editedPart` links the touch, keyboard and delete paths: it is set before
 * the keyboard opens, keyboard callbacks for another part are ignored, and it is cleared when the
 * keyboard hides, the part is deleted or the box closes.
 */
#include "editor/KDDefinitionDialog.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/KDDefinitionBuilder.h"
#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/events/Touch.h"
#include "foundation/I18N.h"
#include "foundation/KDInputType.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDModelContext.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenu.h"
#include "ui/KDMenuItem.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSoundEffects.h"

using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

// Tag of the child label in a variable's main node whose text editTextAt() hands to the keyboard.
constexpr int kNameFieldTag = 9902;
// Tag of the child of a value's main node that is visible only while the value's text is empty.
constexpr int kPlaceholderTag = 9904;
// The group chooser leaves this group out and onGroupChosen() refuses it, so no choice made here
// can move a block into it.
constexpr int32_t kGroupVariable = static_cast<int32_t>(KDBlockGroup::Variable);
const engine::Color3B kLabelColour(30, 40, 34);
const engine::Color3B kOkColour(2, 182, 135);

bool isStudent() { return KDModelContext::get().userIsStudent(); }

Label* dialogLabel(const std::string& text) {
    Label* label = createAppLabel(text, 16, Size::ZERO, engine::TextHAlignment::LEFT, engine::TextVAlignment::CENTER);
    label->setColor(kLabelColour);
    return label;
}

// A chooser button: its text in the dialog's label colour, anchored by `anchor`.
KDButton* textButton(const std::string& text, const Vec2& anchor) {
    KDButton* button = KDButton::createAnchored(dialogLabel(text), anchor);
    return button;
}

// A null button is accepted, so the on...Chosen methods can change the block even when there is no
// button to refresh.
void setButtonText(KDButton* button, const std::string& text) {
    if (button) button->setContent(dialogLabel(text));
}

// A block without a variable, or with a variable of a kind other than LOCAL, reads as an instance
// variable.
std::string scopeName(const KDBlock* block) {
    const bool local = block->variable && block->variable->getKind() == KDVariable::LOCAL;
    return translate(local ? "Local variable" : "Instance variable");
}

// A label at the row's left edge and its button `gap` right of the label.
void addRow(Node* layer, float y, const std::string& caption, KDButton* button, float gap) {
    Label* label = dialogLabel(caption);
    label->setAnchorPoint(Vec2(0, 0.5f));
    label->setPosition(0, y);
    layer->addChild(label);
    if (!button) return;
    // The label is drawn at the font scale: its width on screen is its scaled one.
    button->setPosition(label->getBoundingBox().size.width + gap, y);
    layer->addChild(button);
}

}  // namespace

// ---- sizes and texts

KDDefinitionDialog::Layout KDDefinitionDialog::layoutFor(KDBlockType kind, bool student) {
    // Example: a teacher's ACTION gets options 180 and advanced 110, so its height is 180 + 120 +
    // 110 = 410; a student's gets 140 + 120 + 20 = 280.
    Layout sizes;
    const bool variable = kind == KDBlockType::VARIABLE;
    sizes.width = variable ? 450 : 550;
    sizes.options = variable ? 60 : student ? 140 : 180;
    // The advanced rows are centred 15 below the layer's top and then every 30. A FUNCTION has two
    // rows, the last at 45, and the other kinds have three, the last at 75.
    sizes.advanced = kind == KDBlockType::FUNCTION ? 80 : 110;
    // The 120 covers the 30 above the block and 90 for the block itself: with advanced options,
    // their lower edge lies at 90 minus the block's height.
    sizes.height = sizes.options + 120 + (student ? 20 : sizes.advanced);
    return sizes;
}

std::string KDDefinitionDialog::titleFor(KDBlockType kind, bool isNew) {
    switch (kind) {
    case KDBlockType::FUNCTION: return translate(isNew ? "Create reporter block" : "Edit reporter block");
    case KDBlockType::VARIABLE: return translate(isNew ? "Create variable" : "Edit variable");
    default: return translate(isNew ? "Create block" : "Edit block");
    }
}

bool KDDefinitionDialog::showsScope(bool student, bool makeLocalVariable, int32_t lessonNo) {
    return !student || makeLocalVariable || lessonNo >= 999;
}

// ---- opening and closing

KDDefinitionDialog* KDDefinitionDialog::open(Node* frameLayer, KDBlock* block, Callbacks callbacks) {
    if (!frameLayer || !block) return nullptr;
    const bool student = isStudent();
    const Layout sizes = layoutFor(block->type, student);
    // Must be read before showBlock(), which builds the view of a new block; later code relies on
    // the stored `newBlock` instead.
    const bool isNew = !block->viewBuilt;
    KDDialogBox* box = KDDialogBox::create(frameLayer, block, Size(sizes.width, sizes.height),
                                           titleFor(block->type, isNew), "", 16, 14, 16);
    if (!box) return nullptr;
    // The content layer is W x H: the panel grows by what its title bar and margins take.
    const Size inner = box->content->getContentSize();
    // The wanted size plus what the first panel lost to its frame: if a width of 550 left 520
    // inside, the panel becomes 2 * 550 - 520 = 580 wide.
    box->layoutPanel(Size(2 * sizes.width - inner.width, 2 * sizes.height - inner.height));
    // The scale depends on the panel's final height, so it is set after layoutPanel().
    box->panel->setScale(fittingScale(box->panel->getContentSize().height, frameLayer->getContentSize().height));
    box->modal = true;
    box->swallowTouches = true;
    box->setCloseButton(30);

    // The autorelease reference keeps the node alive until addChild() below makes the content
    // layer its owner.
    auto* controls = new KDDefinitionDialog();
    controls->init();
    controls->autorelease();
    controls->dialog = box;
    controls->block = block;
    controls->newBlock = isNew;
    // Kept only for an edit, because the name is typed directly into the variable and
    // restoreVariableName() needs the old one.
    if (!isNew && block->variable) controls->originalName = block->variable->getDisplayName();
    controls->layout = sizes;
    controls->callbacks = std::move(callbacks);
    controls->setVisible(true);
    box->content->addChild(controls, 0, DialogTag);
    // Balanced by the release in onClose, or by the destructor when the box never closes.
    block->retain();
    block->setPartsDeletable(true);

    // The keyboard lets go of this node first, so that it cannot call back while the parts are
    // being released. The lambda holds a plain pointer, which relies on the node being a child of
    // the box's content layer.
    box->onClose = [controls] {
        KDKeyboard::forgetDelegate(controls);
        controls->setEditedPart(nullptr);
        KDSelectBox::close();
        KDBlock* held = controls->block;
        // Runs while `block` is still set, so the callback can use getBlock() or
        // restoreVariableName().
        if (controls->callbacks.closed) controls->callbacks.closed(controls->newBlock);
        // Cleared before the release: later calls that test `block` do nothing, and the destructor
        // does not release it a second time.
        controls->block = nullptr;
        if (held) held->release();
    };
    box->onTouch = [controls](engine::Touch* touch) { controls->editTextAt(touch); };

    // The block must be shown and laid out first, since its height decides where the option layers
    // go.
    controls->showBlock();
    const float blockHeight = block->size.height;
    engine::Layer* options = controls->createOptions(Size(sizes.width, sizes.options));
    // Example: with a content height of 410, a block 40 high and options of 180, the options start
    // at 410 - 30 - 40 - 180 = 160, and advanced options of 110 start at 50.
    options->setPosition(0, sizes.height - 30 - blockHeight - sizes.options);
    box->content->addChild(options, 0, OptionsTag);
    if (!student) {
        engine::Layer* advanced = controls->createAdvancedOptions(Size(sizes.width, sizes.advanced));
        advanced->setPosition(0, options->getPositionY() - sizes.advanced);
        box->content->addChild(advanced, 0, AdvancedOptionsTag);
    }
    return controls;
}

// The tag alone is not enough: the cast also gives null when the child with this tag is another
// kind of node.
KDDefinitionDialog* KDDefinitionDialog::of(KDDialogBox* box) {
    if (!box || !box->content) return nullptr;
    return dynamic_cast<KDDefinitionDialog*>(box->content->getChildByTag(DialogTag));
}

// After a normal close both pointers are already null and nothing happens here.
KDDefinitionDialog::~KDDefinitionDialog() {
    // Only a dialog destroyed without closing (its scene went) still holds its parts: they let go of
    // their views after the node tree has gone, not while it is being taken apart.
    if (editedPart) editedPart->autorelease();
    if (block) block->autorelease();
}

// Example: a panel 420 high in a frame of 400 gets (400 - 8) / 420, about 0.93, while one of 392
// just fits and stays at 1. A panel without height also gives 1, which avoids the division, and
// the floor of 0.1 keeps the scale positive in a tiny frame.
float KDDefinitionDialog::fittingScale(float panelHeight, float frameHeight) {
    constexpr float kFrameGap = 8;   // above and below the panel together
    if (panelHeight <= 0 || panelHeight + kFrameGap <= frameHeight) return 1.0f;
    return std::max(0.1f, (frameHeight - kFrameGap) / panelHeight);
}

// Does nothing for a new block, nor once the closing handler has cleared `block`, so the latest
// moment to call it is the closed callback.
void KDDefinitionDialog::restoreVariableName() {
    if (newBlock || !block || !block->variable) return;
    block->variable->setDisplayName(originalName);
}

// The block is drawn by its main node or, when it has none, by its label node. Comparing that
// node's parent with the content layer tells whether the view has been moved elsewhere.
bool KDDefinitionDialog::showsBlock() const {
    if (!block || !dialog) return false;
    Node* shown = block->mainNode ? block->mainNode : block->labelNode;
    return shown && shown->getParent() == dialog->content;
}

void KDDefinitionDialog::showBlock() {
    Node* layer = dialog->content;
    block->updateSizeTree(block->type != KDBlockType::ACTION);
    // A new block gets its first view here; an edited definition already has one, which is moved
    // into this layer.
    if (newBlock) block->buildView(layer);
    else block->addViewTo(layer);
    block->updateRunHighlight(false);
    for (KDBlock* head : {block->inputs, block->elseLabels, block->children, block->elses, block->next}) {
        if (head) head->showViewTree(layer, true);
    }
    // The same 30 is used in open() to place the options, so the two must change together.
    block->moveTo(Vec2(0, layout.height - 30));
    block->hasPosition = true;
    block->layout(3001);
}

// Call after each change to the parts or their text. Only the block is arranged again; the option
// layers stay where open() put them, even if the block's height changes.
void KDDefinitionDialog::layOutBlock() {
    block->updateSizeTree(block->type != KDBlockType::ACTION);
    block->layout(-1);
}

// ---- the options

engine::Layer* KDDefinitionDialog::createOptions(const Size& size) {
    // A variable gets at most the scope row and returns early; the other kinds get the menu of
    // parameter buttons. Both share the OK button.
    engine::Layer* options = engine::Layer::create();
    options->setContentSize(size);
    KDButton* ok = KDButton::createRoundedButton(Size(48, 48), "", 16, translate("OK"), kOkColour,
                                                 engine::Color3B::WHITE);
    ok->setTag(OkTag);
    ok->setPosition(size.width - ok->getContentSize().width / 2, 30);
    ok->setCallback([this](KDButton*) {
        playEffect("se/put.m4a");
        // The button neither checks the definition nor closes the box; that is left to whoever
        // supplied the callback.
        if (callbacks.confirm) callbacks.confirm();
    });
    options->addChild(ok);

    const KDModelContext& user = KDModelContext::get();
    if (block->type == KDBlockType::VARIABLE) {
        // When the row is left out, the variable simply keeps the scope it has.
        if (showsScope(user.userIsStudent(), user.userFlag("makeLocalVariable"), user.userLessonNo())) {
            Label* label = dialogLabel(translate("Scope:"));
            label->setAnchorPoint(Vec2(0.5f, 0.5f));
            const Size shown = label->getBoundingBox().size;
            const float y = size.height - shown.height;
            label->setPosition(shown.width / 2, y);
            options->addChild(label);
            KDButton* scope = textButton(scopeName(block), Vec2(0.5f, 0.5f));
            scope->setTag(ScopeTag);
            scope->setUserData(block);
            // The button is anchored at its centre, so half its width is added to put its left
            // edge at 120: a button 80 wide is centred at 160.
            scope->setPosition(120 + scope->getContentSize().width / 2, y);
            scope->setCallback([this](KDButton* button) { showScopeChooser(button); });
            options->addChild(scope);
        }
        return options;
    }

    std::vector<KDMenuItem> items;
    const bool student = user.userIsStudent();
    for (const KDDefinitionBuilder::ParameterButton& entry : KDDefinitionBuilder::parameterButtons()) {
        if (student && !entry.forStudents) continue;
        items.push_back(KDMenuItem{translate(entry.text), kLabelColour, entry.tag, nullptr});
    }
    // The tapped item arrives as a node whose tag is the PartTag given above, and that tag alone
    // tells addPart() what to make.
    KDMenu* menu = KDMenu::create(
        items, [this](engine::Ref* item) { if (auto* node = dynamic_cast<Node*>(item)) addPart(node->getTag()); },
        4, Size(120, 36), engine::TextHAlignment::CENTER, 14, 5);
    if (menu) {
        menu->setTag(MenuTag);
        menu->setPosition(0, size.height - 10 - menu->getContentSize().height);
        options->addChild(menu);
    }
    return options;
}

engine::Layer* KDDefinitionDialog::createAdvancedOptions(const Size& size) {
    engine::Layer* advanced = engine::Layer::create();
    advanced->setContentSize(size);
    float y = size.height - 15;
    // Without a button, addRow() still shows the caption.
    KDButton* group = KDBlock::createGroupTabButton(block->group);
    if (group) {
        group->setAnchorPoint(Vec2(0, 0.5f));
        group->setTag(GroupTag);
        group->setUserData(block);
        group->setCallback([this](KDButton* button) { showGroupChooser(button); });
    }
    addRow(advanced, y, translate("Group:"), group, 11);
    y -= 30;
    KDButton* level = textButton(KDBlock::getHideLevelName(block->hideLevel), Vec2(0, 0.5f));
    level->setTag(LevelTag);
    level->setUserData(block);
    level->setCallback([this](KDButton* button) { showLevelChooser(button); });
    addRow(advanced, y, translate("Level to show:"), level, 16);
    y -= 30;
    // The third row depends on the kind, and a FUNCTION has none; a row added here also needs room
    // in layoutFor().
    if (block->type == KDBlockType::VARIABLE) {
        const bool persistent = block->variable && block->variable->isPersistent();
        KDButton* button = textButton(translate(persistent ? "Yes" : "No"), Vec2(0, 0.5f));
        button->setTag(PersistentTag);
        button->setUserData(block);
        button->setCallback([this](KDButton* tapped) { showPersistentChooser(tapped); });
        addRow(advanced, y, translate("Persistent:"), button, 16);
    } else if (block->type == KDBlockType::ACTION) {
        // A subType of 5 means that no block may follow; other values read as "Yes".
        KDButton* button = textButton(translate(block->subType == 5 ? "No" : "Yes"), Vec2(0, 0.5f));
        button->setTag(HasNextTag);
        button->setUserData(block);
        button->setCallback([this](KDButton* tapped) { showHasNextChooser(tapped); });
        addRow(advanced, y, translate("Has next:"), button, 16);
    }
    return advanced;
}

// ---- parts

void KDDefinitionDialog::addPart(int32_t tag) {
    // Refused once the block's view has left the dialog, since the part's view would otherwise be
    // built in a layer that no longer shows the block.
    if (!block || !showsBlock()) return;
    playEffect("se/put.m4a");
    KDBlock* part = KDDefinitionBuilder::createPart(tag);
    if (!part) return;
    // The part gets its badge setting, size and view before it joins the row, so layOutBlock()
    // finds it ready to be placed.
    part->setDeletable(true);
    part->updateSizeTree(true);
    part->buildView(dialog->content);
    // A reporter block keeps its row in its children, the others in their inputs.
    // KDDefinitionBuilder::firstPart() follows the same rule, and deletePart() and editTextAt()
    // find the parts through it.
    if (block->type == KDBlockType::FUNCTION) block->appendChild(part);
    else block->appendInput(part);
    layOutBlock();
}

bool KDDefinitionDialog::deletePart(KDBlock* part) {
    if (!part || !block || part == block) return false;
    bool own = false;
    // Only direct members of the row count, so a block nested inside a part is not deleted from
    // here.
    for (KDBlock* candidate = KDDefinitionBuilder::firstPart(block); candidate; candidate = candidate->next) {
        own = own || candidate == part;
    }
    if (!own) return false;
    // The keyboard and the extra reference must go before the part does, or later keyboard
    // callbacks would refer to a removed part.
    if (part == editedPart) {
        KDKeyboard::forgetDelegate(this);
        setEditedPart(nullptr);
    }
    // The part may be destroyed by this call, so it is not used afterwards.
    part->removeAndRelease();
    layOutBlock();
    return true;
}

bool KDDefinitionDialog::editTextAt(engine::Touch* touch) {
    // While a part is being edited further touches are ignored; the keyboard has to hide before
    // another part can be chosen.
    if (!touch || !block || !showsBlock() || editedPart) return false;
    std::vector<KDBlock*> candidates;
    if (block->type == KDBlockType::ACTION || block->type == KDBlockType::FUNCTION) {
        for (KDBlock* part = KDDefinitionBuilder::firstPart(block); part; part = part->next) candidates.push_back(part);
    } else if (block->type == KDBlockType::VALUE || block->type == KDBlockType::VARIABLE) {
        candidates.push_back(block);
    }
    // Converted to the content layer's coordinates, so that the panel's scale does not disturb the
    // comparison with block positions.
    const Vec2 point = dialog->content->convertTouchToNodeSpace(touch);
    KDBlock* hit = nullptr;
    for (KDBlock* candidate : candidates) {
        Node* shown = candidate->mainNode ? candidate->mainNode : candidate->labelNode;
        if (!shown || !shown->isVisible()) continue;
        // A block's position is its upper left corner, a Rect's origin the lower left, and 3 is
        // added on each side. A part at (10, 380) of size 60 x 30 gives the origin (7, 347) and
        // the size 66 x 36.
        const engine::Rect area(candidate->position.x - 3, candidate->position.y - candidate->size.height - 3,
                                candidate->size.width + 6, candidate->size.height + 6);
        // The margins of neighbours can overlap; the earlier part in the row wins.
        if (area.containsPoint(point)) {
            hit = candidate;
            break;
        }
    }
    // A press on the delete badge belongs to the badge and must not open the keyboard as well.
    if (!hit || (hit->deleteButton && hit->deleteButton->pressed)) return false;

    Label* field = nullptr;
    KDKeyboard::Type keys = KDKeyboard::TEXT;
    switch (hit->type) {
    case KDBlockType::LABEL: field = dynamic_cast<Label*>(hit->labelNode); break;
    case KDBlockType::VARIABLE:
        if (hit->mainNode) field = dynamic_cast<Label*>(hit->mainNode->getChildByTag(kNameFieldTag));
        break;
    case KDBlockType::VALUE:
        field = dynamic_cast<Label*>(hit->getTextField());
        // A selection is edited as text with one choice per line: {"a": "red", "b": "blue"}
        // becomes "red" and "blue" on two lines. keyboardDidHide() turns the lines back into
        // choices.
        if (field && hit->value && hit->value->getInputType() == KDInputType::SELECT) {
            std::string lines;
            const nlohmann::json& choices = hit->value->getChoices();
            if (choices.is_object()) {
                for (auto choice = choices.begin(); choice != choices.end(); ++choice) {
                    // Only the texts of string choices are taken; other choices and all keys are
                    // left out of the edited text.
                    if (!choice.value().is_string()) continue;
                    if (!lines.empty()) lines += "\n";
                    lines += choice.value().get<std::string>();
                }
            }
            // The value takes the lines too, because keyboardDidHide() reads them from there, even
            // if the user typed nothing.
            hit->value->setString(lines);
            field->setString(lines);
            hit->updateSizeUpward();
            layOutBlock();
            keys = KDKeyboard::MULTI_LINE;
        }
        break;
    default: break;
    }
    if (!field) return false;
    // Set before the keyboard opens, because the keyboard callbacks ignore a context that is not
    // `editedPart`.
    setEditedPart(hit);
    KDKeyboard::show(keys, this, dialog->parentNode, dialog, hit, field, nullptr);
    return true;
}

void KDDefinitionDialog::setEditedPart(KDBlock* part) {
    // The new part is retained before the old one is released, so passing the same part again
    // cannot destroy it. Null just ends the editing.
    if (part) part->retain();
    if (editedPart) editedPart->release();
    editedPart = part;
}

void KDDefinitionDialog::keyboardTextChanged(void* context, Label* target) {
    auto* part = static_cast<KDBlock*>(context);
    // The context is the part given to KDKeyboard::show(); text arriving for a part that is no
    // longer edited is dropped.
    if (!part || part != editedPart || !target) return;
    const std::string& text = target->getString();
    switch (part->type) {
    case KDBlockType::LABEL: part->setLabel(text); break;
    case KDBlockType::VALUE:
        if (part->value) part->value->setString(text);
        if (part->mainNode) {
            if (Node* placeholder = part->mainNode->getChildByTag(kPlaceholderTag)) placeholder->setVisible(text.empty());
        }
        break;
    case KDBlockType::VARIABLE:
        // The name changes in the variable itself with every keystroke, which is why an abandoned
        // edit needs restoreVariableName().
        if (part->variable) part->variable->setDisplayName(text);
        break;
    default: break;
    }
    part->updateSizeUpward();
    layOutBlock();
}

void KDDefinitionDialog::keyboardDidHide(void* context, Label* target) {
    auto* part = static_cast<KDBlock*>(context);
    if (!part || part != editedPart) return;
    if (part->type == KDBlockType::VALUE && part->value && part->value->getInputType() == KDInputType::SELECT) {
        std::vector<std::string> lines;
        // Splitting "red\nblue\n" gives two lines, as a final line break adds none. An empty line
        // in the middle stays as a choice with an empty text.
        std::istringstream text(part->value->getText());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        nlohmann::json choices = nlohmann::json::object();
        // Each text becomes its own key, so repeated lines merge into one choice: "red", "blue",
        // "red" leaves two. The json object keeps its keys sorted, not in the typed order.
        for (const std::string& line : lines) choices[line] = line;
        part->value->setChoices(choices);
        // The first typed line becomes the selected value, replacing the multi-line text; without
        // lines the value is empty.
        part->value->setString(lines.empty() ? std::string() : lines.front());
        if (target) target->setString(part->value->getText());
        part->updateSizeUpward();
        layOutBlock();
    }
    // Comes last, because this release may drop the final reference to the part used above.
    setEditedPart(nullptr);
}

// ---- the choosers

namespace {

using Choice = std::pair<std::string, std::string>;   // value, shown text

// `chosen` receives the row's value and not its shown text, so the choosers can test for "1" or
// parse a number in any language.
void showChooser(KDDialogBox* box, KDButton* anchor, const std::vector<KDSelectBoxItem*>& rows,
                 const std::function<void(const std::string&)>& chosen) {
    if (!box || !anchor) return;
    // The box closes on the choice: left open, it would take the next tap anywhere in the dialog.
    KDSelectBox::show(box, anchor, nullptr, rows,
                      [chosen](engine::Ref*, KDObject*, const std::string& value) {
                          KDSelectBox::close();
                          chosen(value);
                      },
                      nullptr);
}

std::vector<KDSelectBoxItem*> textRows(const std::vector<Choice>& choices) {
    std::vector<KDSelectBoxItem*> rows;
    for (const Choice& choice : choices) rows.push_back(KDSelectBoxItem::createWithText(choice.first, choice.second, 30, 16));
    return rows;
}

}  // namespace

void KDDefinitionDialog::showGroupChooser(KDButton* button) {
    std::vector<KDSelectBoxItem*> rows;
    for (KDBlock::Group group = 1; group < 12; ++group) {
        // The same test guards onGroupChosen(), so the offered groups and the accepted ones agree.
        if (group == kGroupVariable || KDBlock::getGroupName(group).empty()) continue;
        rows.push_back(KDSelectBoxItem::create(std::to_string(group), {KDBlock::createGroupTab(group)}, "", 30, 0));
    }
    showChooser(dialog, button, rows, [this, button](const std::string& value) {
        // A value that is not a number parses as 0, which onGroupChosen() refuses.
        onGroupChosen(button, std::atoi(value.c_str()));
    });
}

void KDDefinitionDialog::showLevelChooser(KDButton* button) {
    std::vector<Choice> choices;
    // The list ends at the user's own level: a user of level 2 is offered 0, 1 and 2.
    const int32_t highest = static_cast<int32_t>(KDModelContext::get().userLevel());
    for (int32_t level = 0; level <= highest; ++level) choices.emplace_back(std::to_string(level), KDBlock::getHideLevelName(level));
    showChooser(dialog, button, textRows(choices), [this, button](const std::string& value) {
        onLevelChosen(button, std::atoi(value.c_str()));
    });
}

void KDDefinitionDialog::showPersistentChooser(KDButton* button) {
    showChooser(dialog, button, textRows({{"0", translate("No")}, {"1", translate("Yes")}}),
                [this, button](const std::string& value) { onPersistentChosen(button, value == "1"); });
}

void KDDefinitionDialog::showScopeChooser(KDButton* button) {
    showChooser(dialog, button,
                textRows({{"1", translate("Local variable (valid within connected blocks)")},
                          {"0", translate("Instance variable (valid within sprite)")}}),
                [this, button](const std::string& value) { onScopeChosen(button, value == "1"); });
}

void KDDefinitionDialog::showHasNextChooser(KDButton* button) {
    showChooser(dialog, button, textRows({{"1", translate("Yes")}, {"0", translate("No")}}),
                [this, button](const std::string& value) { onHasNextChosen(button, value == "1"); });
}

void KDDefinitionDialog::onGroupChosen(KDButton* button, int32_t group) {
    if (!block || group <= 0 || group == kGroupVariable || KDBlock::getGroupName(group).empty()) return;
    block->setGroup(group);
    if (button) {
        button->setContent(KDBlock::createGroupTab(group));
        button->setName(KDBlock::getGroupName(group));
    }
}

void KDDefinitionDialog::onLevelChosen(KDButton* button, int32_t level) {
    // A level outside 0 to 3 leaves both the block and the button as they were.
    if (!block || level < 0 || level > 3) return;
    block->hideLevel = level;
    setButtonText(button, KDBlock::getHideLevelName(level));
}

void KDDefinitionDialog::onPersistentChosen(KDButton* button, bool persistent) {
    if (!block || !block->variable) return;
    block->variable->setPersistent(persistent);
    setButtonText(button, translate(persistent ? "Yes" : "No"));
}

void KDDefinitionDialog::onScopeChosen(KDButton* button, bool local) {
    if (!block || !block->variable) return;
    KDVariable* variable = block->variable;
    // Display name and persistence are saved before the variable is renamed into its new scope and
    // put back afterwards, so that only the scope changes for the user.
    const std::string displayName = variable->getDisplayName();
    const bool persistent = variable->isPersistent();
    const std::string name = variable->getName();
    variable->setName(name, local ? KDVariable::LOCAL : KDVariable::INSTANCE);
    variable->setDisplayName(displayName);
    variable->setPersistent(persistent);
    // The block already holds this very variable; the extra reference keeps it alive should
    // setVariable() let go of the old one before taking the new one.
    variable->retain();
    block->setVariable(variable);   // the block's id follows the variable's new key
    variable->release();
    block->createValueBox();
    setButtonText(button, scopeName(block));
}

void KDDefinitionDialog::onHasNextChosen(KDButton* button, bool hasNext) {
    if (!block) return;
    block->subType = hasNext ? 0 : 5;
    setButtonText(button, translate(hasNext ? "Yes" : "No"));
    Node* layer = dialog->content;
    // The view is built anew so that it is made from the changed subType, and then it needs a
    // fresh layout.
    block->destroyView();
    block->buildView(layer);
    layOutBlock();
}
