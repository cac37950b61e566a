// The view of a block: its engine nodes, how they are built, moved between layers, handed to a copy,
// placed after layout, tinted while scripts run the block, and destroyed.
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/2d/Label.h"
#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Action.h"
#include "engine/base/Rect.h"
#include "engine/ui/Scale9Sprite.h"
#include "model/KDListenerManager.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDEditorContext.h"
#include "model/KDCharacter.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "ui/KDButton.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

// Tags of the children of a block's main node. The text field and the value box are looked up
// again by tag, so no slot is kept for them.
constexpr int kTextFieldTag = 9901;
constexpr int kVariableNameTag = 9902;
constexpr int kValueBoxTag = 9903;
constexpr int kPlaceholderTag = 9904;
constexpr int kDeleteBadgeTag = 1133;
constexpr int kFontSize = 12;
constexpr float kBadgeHeight = 18;
constexpr float kValueBoxHeight = 18;
constexpr float kIconSize = 32;
constexpr float kEmptyInnerHeight = 17;
constexpr float kIndentWidth = 15;
// After a block stops running, its highlight lasts ten ticks: the first five still show the full
// run colour and the next five fade, the tenth reaching the block's own colour.
constexpr int kHighlightTicks = 10;
constexpr int kFadeTicks = 5;
const engine::Color3B kDarkText(30, 40, 34);
const engine::Color3B kRunColor(0, 240, 0);

// Indexes into nodeExtents, which holds the extra height by which a body piece reaches beyond the
// row it stands for.
enum Extent { MAIN_EXTENT = 0, ELSE_EXTENT = 1, LOOP_END_EXTENT = 2 };

float resourceScale() { return KDScaleFactors::resourceScaleFactor(); }

bool isPartType(KDBlockType type) {
    return type == KDBlockType::LABEL || type == KDBlockType::LABEL_ELSE || type == KDBlockType::LABEL_IMG ||
           type == KDBlockType::ADD_VALUE;
}

// Calls `visit` on every view slot in the order in which the slots are always visited together.
template <typename Visit>
void forEachSlot(KDBlock* block, Visit visit) {
    for (Node** slot : {&block->mainNode, &block->loopEndNode, &block->indentNode, &block->elseNode,
                        &block->labelNode, &block->elseLabelNode, &block->imageNode}) {
        visit(*slot);
    }
    // The badge field has the type KDButton*, so it cannot bind to a Node*&. It goes through a
    // local and is written back, so that a visit that clears the slot also clears the field.
    Node* badge = block->deleteButton;
    visit(badge);
    block->deleteButton = static_cast<KDButton*>(badge);
}

// Stores a new node in a slot; the block keeps one reference on each node it holds.
void keep(Node*& slot, Node* node) {
    // The slot has to be empty on entry: what it held before is overwritten without a release. A
    // null node leaves the slot as it was, so a failed image leaves a gap that the other methods
    // test for.
    if (!node) return;
    node->retain();
    slot = node;
    KDBlock::noteTraceEdit();
}

void drop(Node*& slot) {
    if (!slot) return;
    KDBlock::noteTraceEdit();
    // Taking the node from its parent may drop the parent's reference, and the block's own one
    // keeps the node alive until the release on the next line.
    slot->removeFromParent();
    slot->release();
    slot = nullptr;
}

// Moves a node to another parent without stopping its actions or its touch listeners.
void reparent(Node* node, Node* layer) {
    // A null layer only detaches the node. The block's reference keeps it alive while it has no
    // parent, and its z order is carried over to the new one.
    if (node->getParent() == layer) return;
    if (node->getParent()) node->removeFromParentAndCleanup(false);
    if (layer) layer->addChild(node, node->getLocalZOrder());
}

// The name window scripts find a block's body by: "block:" and its definition; for a value slot of a
// row "slot:", the definition of the block whose row it is in and its number among the row's slots
// (from 1), or "slot" while it is in no row.
std::string viewName(const KDBlock* block) {
    if (block->type != KDBlockType::VALUE) return "block:" + block->getDefinitionId();
    const KDBlock* first = block;
    while (first->prev) first = first->prev;
    if (!first->parent) return "slot";
    // Only VALUE parts are counted, not positions in the row. In a row of label, value, label,
    // value the last part is slot 2, although it is the fourth part.
    int number = 0;
    for (const KDBlock* part = first; part; part = part->next) {
        if (part->type == KDBlockType::VALUE) ++number;
        if (part == block) break;
    }
    return "slot:" + first->parent->getDefinitionId() + ":" + std::to_string(number);
}

// The body is scaled down by the resource scale, so its inner coordinates are that much finer than
// the layer's. At a scale of 2 a child at 8 appears 4 from the edge, which is why children of a
// body multiply their positions and sizes by the scale.
Node* makeBody(KDBlock* block, Node* layer, const char* image) {
    engine::ui::Scale9Sprite* sprite = createScale9Sprite(image);
    if (!sprite) return nullptr;
    sprite->setScale(1.0f / resourceScale());
    sprite->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    sprite->setColor(block->backgroundColor);
    if (layer) layer->addChild(sprite);
    return sprite;
}

Label* makeLabel(const std::string& text, int fontSize) {
    return createSizedLabel(text, fontSize, Size::ZERO);
}

Node* makeTextPart(KDBlock* block, Node* layer, const std::string& text) {
    Label* label = makeLabel(text, kFontSize);
    if (!label) return nullptr;
    label->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    // Also resets the block's own textColor, so the field and the label agree after each build.
    block->textColor = kDarkText;
    label->setColor(block->textColor);
    if (layer) layer->addChild(label);
    return label;
}

Node* makeImagePart(KDBlock* block, Node* layer) {
    engine::Sprite* sprite = createSprite(block->imageName);
    if (!sprite) return nullptr;
    sprite->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    const float height = sprite->getContentSize().height;
    // Brings the image to the height of the text, times the block's imageScale. An image 48 high
    // gets scale 0.25 at imageScale 1 and 0.5 at imageScale 2. An image without height keeps its
    // scale, which avoids a division by zero.
    if (height > 0) sprite->setScale(block->imageScale * kFontSize / height);
    if (layer) layer->addChild(sprite);
    return sprite;
}

// With an editor the project's characters decide, and a miss there does not fall back on the live
// ones; without an editor the live characters are searched.
KDCharacter* findCharacter(int32_t id) {
    if (KDModelContext::get().hasEditor()) {
        for (KDCharacter* character : KDEditorContext::get().projectCharacters()) {
            if (character && character->getId() == id) return character;
        }
        return nullptr;
    }
    for (KDCharacter* character : liveCharacters) {
        if (character->getId() == id) return character;
    }
    return nullptr;
}

// Looks only at the poses of the character open in the editor, so a pose id of another character
// finds nothing.
KDPoseImage* findOpenPose(int32_t id) {
    KDCharacter* character = KDEditorContext::get().openCharacter();
    if (!character) return nullptr;
    for (KDPoseImage* pose : character->poses) {
        if (pose && pose->getId() == id) return pose;
    }
    return nullptr;
}

// Dark when the value names something that exists, gray while it is still a hint or a stale choice.
engine::Color3B valueTextColor(const KDValue* value) {
    switch (value->getInputType()) {
    case KDInputType::MESSAGE: {
        const auto& names = KDListenerManager::getInstance()->getMessageNameCounts();
        return names.count(value->getText()) ? kDarkText : engine::Color3B::GRAY;
    }
    // For a character or pose reference addValueText makes the text invisible, so this gray is
    // seen only while the text is no such reference.
    case KDInputType::CHARACTER:
    case KDInputType::POSE:
    case KDInputType::VARIABLE: return engine::Color3B::GRAY;
    case KDInputType::SOUND: return isSoundRef(value->getText()) ? kDarkText : engine::Color3B::GRAY;
    case KDInputType::PROJECT: return isProjectRef(value->getText()) ? kDarkText : engine::Color3B::GRAY;
    default: return kDarkText;
    }
}

// The icon a character, pose or colour value shows in place of its text; null when there is none.
Node* makeValueIcon(const KDValue* value, float s) {
    const std::string& text = value->getText();
    switch (referenceKindOf(text)) {
    case KDValue::REF_CHARACTER: {
        KDCharacter* character = findCharacter(parseCharacterRef(text));
        return character ? character->createIconSprite(kIconSize * s, kIconSize * s) : nullptr;
    }
    case KDValue::REF_POSE: {
        KDPoseImage* pose = findOpenPose(parsePoseRef(text));
        return pose ? pose->createThumbnail(kIconSize * s, kIconSize * s) : nullptr;
    }
    case KDValue::REF_COLOR: {
        // A sprite without an image, sized by its texture rectangle and tinted, gives a plain
        // square of the value's colour.
        engine::Sprite* square = engine::Sprite::create();
        square->setTextureRect(engine::Rect(0, 0, kIconSize * s, kIconSize * s));
        square->setColor(value->getColor());
        return square;
    }
    default: return nullptr;
    }
}

// Adds the text field to the value's body, then a placeholder if the text is empty, then an icon
// if the text is a character, pose or colour reference. The main node must exist already, or
// nothing is added.
void addValueText(KDBlock* block) {
    Node* main = block->mainNode;
    const float s = resourceScale();
    Label* text = makeLabel(block->getValueDisplayText(), int(kFontSize * s));
    if (!main || !text) return;
    text->setTag(kTextFieldTag);
    text->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    text->setPosition(4 * s, 6 * s);
    const KDValue* value = block->value;
    text->setColor(value ? valueTextColor(value) : kDarkText);
    main->addChild(text);
    if (!value) return;

    if (text->getString().empty() && !value->getPlaceholder().empty()) {
        // Starts from the size at which the empty text really renders, so hint and typed text
        // match, and divides the font scale factor out. The result is kept at 1 or more.
        const int size = int(std::lround(text->getRenderingFontSize() / KDScaleFactors::fontScaleFactor()));
        if (Label* placeholder = makeLabel(value->getPlaceholder(), std::max(1, size))) {
            placeholder->setTag(kPlaceholderTag);
            placeholder->setAnchorPoint(text->getAnchorPoint());
            placeholder->setPosition(text->getPosition());
            placeholder->setColor(engine::Color3B::GRAY);
            main->addChild(placeholder);
        }
    }
    const KDValue::RefKind kind = referenceKindOf(value->getText());
    if (kind != KDValue::REF_CHARACTER && kind != KDValue::REF_POSE && kind != KDValue::REF_COLOR) return;
    if (Node* icon = makeValueIcon(value, s)) {
        icon->setPosition(20 * s, 20 * s);
        main->addChild(icon);
    }
    // The label stays as a tiny transparent child rather than being removed, so getTextField still
    // finds it. This also happens when no icon could be made, and the slot then shows an empty
    // body.
    text->setDimensions(1, 1);
    text->setOpacity(0);
}

void addVariableName(KDBlock* block) {
    Node* main = block->mainNode;
    const float s = resourceScale();
    Label* name = makeLabel(block->variable ? block->variable->getDisplayName() : "", int(kFontSize * s));
    if (!main || !name) return;
    name->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    // Starts to the right of the value box, whose left edge createValueBox puts at 4.
    name->setPosition(26 * s, 12 * s);
    name->setColor(kDarkText);
    name->setTag(kVariableNameTag);
    main->addChild(name);
}

// The block whose list this block's chain is, or the block itself at the top of a program.
KDBlock* chainOwner(KDBlock* block) {
    // Walks back to the head of the chain, because the link to the holding block is read from
    // there.
    KDBlock* first = block;
    while (first->prev) first = first->prev;
    return first->parent ? first->parent : block;
}

// A LABEL part has no main node, so its label node has to be asked as well.
bool hasShownNode(const KDBlock* block) {
    return (block->mainNode && block->mainNode->getParent()) || (block->labelNode && block->labelNode->getParent());
}

void tintBody(KDBlock* block, const engine::Color3B& color) {
    for (Node* node : {block->mainNode, block->elseNode, block->loopEndNode, block->indentNode}) {
        if (node) node->setColor(color);
    }
}

// Visits a chain and everything in it in this order: the block, its inputs, its else row, the blocks
// after it, its inner chain, then its else chain.
void forEachInTree(KDBlock* first, const std::function<void(KDBlock*)>& each) {
    // The loop itself moves on to the else chain, which therefore comes last; the other links are
    // followed by recursion. The visitor runs before the links are read, so it must leave the
    // block alive and its links in place.
    for (KDBlock* block = first; block; block = block->elses) {
        each(block);
        for (KDBlock* head : {block->inputs, block->elseLabels, block->next, block->children}) {
            if (head) forEachInTree(head, each);
        }
    }
}

// Hands every node of a built block to a block without a view (a copy of the same shape). The badge
// then names its new block, so a tap on it reaches the block that now shows it.
void moveSlots(KDBlock* source, KDBlock* copy) {
    // Clears the copy's old nodes first, since its slots are about to be overwritten. The
    // references then move with the pointers: nothing is retained, and the source's slots are set
    // to null without a release, so each node still has one holding block. Source and copy must be
    // different blocks, otherwise the first call would destroy the very nodes to be moved.
    copy->destroyView();
    copy->mainNode = source->mainNode;
    copy->elseNode = source->elseNode;
    copy->loopEndNode = source->loopEndNode;
    copy->indentNode = source->indentNode;
    copy->labelNode = source->labelNode;
    copy->elseLabelNode = source->elseLabelNode;
    copy->imageNode = source->imageNode;
    copy->deleteButton = source->deleteButton;
    if (copy->deleteButton) copy->deleteButton->setUserData(copy);
    forEachSlot(source, [](Node*& node) { node = nullptr; });
    KDBlock::noteTraceEdit();
    copy->viewBuilt = true;
    source->viewBuilt = false;
}

}  // namespace

// ---- building and destroying

void KDBlock::buildView(Node* layer) {
    // Does nothing on a built block, so callers need not ask first; changing the look of a built
    // block takes destroyView before a new build. Nodes are created here without a position, which
    // updateViewPositions sets later from the layout.
    if (viewBuilt) return;
    std::fill(std::begin(nodeExtents), std::end(nodeExtents), 0.0f);
    switch (type) {
    case KDBlockType::ACTION:
        keep(mainNode, makeBody(this, layer, subType == 5 ? "block2_action2.png" : "block2_action.png"));
        nodeExtents[MAIN_EXTENT] = 5;
        break;
    case KDBlockType::FUNCTION: keep(mainNode, makeBody(this, layer, "block2_value.png")); break;
    case KDBlockType::VALUE:
        keep(mainNode, makeBody(this, layer, "block2_value.png"));
        // Comes after the main node is kept, because the text is added as a child of it; the box
        // and name of a VARIABLE below depend on the same order.
        addValueText(this);
        break;
    case KDBlockType::VARIABLE:
        keep(mainNode, makeBody(this, layer, "block2_value.png"));
        createValueBox();
        addVariableName(this);
        break;
    case KDBlockType::LOOP:
    case KDBlockType::IF:
    case KDBlockType::IFELSE:
        keep(mainNode, makeBody(this, layer, "block2_loop.png"));
        // Loop subtype 1 gets its own end piece, and updateViewPositions treats the same subtype
        // apart when it sets the height of that piece.
        keep(loopEndNode, makeBody(this, layer,
                                   type == KDBlockType::LOOP && subType == 1 ? "block2_loopend2.png"
                                                                             : "block2_loopend.png"));
        keep(indentNode, makeBody(this, layer, "block2_indent.png"));
        nodeExtents[MAIN_EXTENT] = 5;
        nodeExtents[LOOP_END_EXTENT] = 5;
        if (type == KDBlockType::IFELSE) {
            keep(elseNode, makeBody(this, layer, "block2_else.png"));
            nodeExtents[ELSE_EXTENT] = 5;
        }
        break;
    case KDBlockType::DEFINE:
    case KDBlockType::LISTENER:
        keep(mainNode, makeBody(this, layer, "block2_event.png"));
        nodeExtents[MAIN_EXTENT] = 5;
        break;
    case KDBlockType::NEW:
        // An entry that creates an action takes the shape of an action block; the other NEW blocks
        // look like values.
        if (definitionId == "defineAction") {
            keep(mainNode, makeBody(this, layer, "block2_action.png"));
            nodeExtents[MAIN_EXTENT] = 5;
        } else {
            keep(mainNode, makeBody(this, layer, "block2_value.png"));
        }
        break;
    case KDBlockType::LABEL: keep(labelNode, makeTextPart(this, layer, text)); break;
    case KDBlockType::LABEL_ELSE: keep(elseLabelNode, makeTextPart(this, layer, elseText)); break;
    case KDBlockType::LABEL_IMG: keep(imageNode, makeImagePart(this, layer)); break;
    case KDBlockType::ADD_VALUE:
        // The minimum width works as the switch for the plus button. At 0 there is no image and
        // the part's width is set to 0 as well, so it takes no width in the row.
        if (minSize.width > 0) {
            imageName = "button_plus.png";
            keep(imageNode, makeImagePart(this, layer));
        } else {
            size.width = 0;
        }
        break;
    }
    if (mainNode) mainNode->setName(viewName(this));
    // A badge is made only when there is a layer to hold it. The local stands in for the field
    // because keep takes a Node*&.
    if (deletable && layer) {
        Node* badge = nullptr;
        keep(badge, createDeleteButton(layer, this));
        deleteButton = static_cast<KDButton*>(badge);
    }
    viewBuilt = true;
}

void KDBlock::destroyView() {
    if (!viewBuilt) return;
    // Dropping the main node takes its children with it, so text field, placeholder, icon and
    // value box need no step of their own.
    forEachSlot(this, [](Node*& node) { drop(node); });
    viewBuilt = false;
}

void KDBlock::destroyViewTree() {
    forEachInTree(this, [](KDBlock* block) { block->destroyView(); });
}

// Unlike destroyViewTree this keeps the nodes and viewBuilt, and without cleanup their actions
// survive, so showViewTree can put the same nodes back on a layer.
void KDBlock::detachViewTree() {
    forEachInTree(this, [](KDBlock* block) {
        if (!block->viewBuilt) return;
        forEachSlot(block, [](Node*& node) {
            if (node && node->getParent()) node->removeFromParentAndCleanup(false);
        });
    });
}

void KDBlock::addViewTo(Node* layer) {
    if (!viewBuilt) return;
    forEachSlot(this, [layer](Node*& node) {
        if (node) reparent(node, layer);
    });
}

// With followNext false only this block and the chains it holds are shown, not the blocks after
// it; the held chains are always followed to their ends.
void KDBlock::showViewTree(Node* layer, bool followNext) {
    for (KDBlock* block = this; block; block = followNext ? block->next : nullptr) {
        if (block->viewBuilt) block->addViewTo(layer);
        else block->buildView(layer);
        // The name is set again for a view that was built earlier, since a slot's name depends on
        // its row and its number there, and both can change when blocks move.
        if (block->mainNode) block->mainNode->setName(viewName(block));
        // Without a tick this only colours blocks that are running now and does not advance a
        // fade.
        block->updateRunHighlight(false);
        for (KDBlock* head : {block->inputs, block->elseLabels, block->children, block->elses}) {
            if (head) head->showViewTree(layer, true);
        }
    }
}

// Walks two trees of the same shape side by side and stops where either ends. A source block
// without a view is skipped, but the chains under it are still compared. With the same tree as
// target the nodes only change layer.
void KDBlock::transferViews(KDBlock* target, Node* layer) {
    for (KDBlock *source = this, *copy = target; source && copy; source = source->next, copy = copy->next) {
        if (source->viewBuilt) {
            source->addViewTo(layer);
            if (copy != source) moveSlots(source, copy);
        }
        // Both lists must name the links in the same order, as they are paired by index. The next
        // link is missing because the loop follows it.
        KDBlock* sourceHeads[] = {source->inputs, source->elseLabels, source->children, source->elses};
        KDBlock* copyHeads[] = {copy->inputs, copy->elseLabels, copy->children, copy->elses};
        for (int i = 0; i < 4; ++i) {
            if (sourceHeads[i] && copyHeads[i]) sourceHeads[i]->transferViews(copyHeads[i], layer);
        }
    }
}

// ---- placing

void KDBlock::updateViewPositions() {
    auto place = [](Node* node, float x, float y, float width, float height) {
        // Sizes come in layer units, so the node's own scale is divided out: a width of 100 on a
        // body scaled by 0.5 needs a content width of 200.
        node->setPosition(x, y);
        node->setContentSize(Size(width / node->getScaleX(), height / node->getScaleY()));
    };
    const float x = position.x;
    const float top = position.y;
    float y = top;
    // A reporter is a single piece, placed 2 lower than its position and without the extra height
    // that statement bodies get.
    if (isReporterType(type)) {
        if (mainNode) place(mainNode, x, top - 2, size.width, size.height);
        y -= size.height;
    } else {
        const float headerHeight = std::max(minSize.height, inputsSize.height);
        // The body goes 2 beyond its header and extent, so with the extent of 5 it reaches 7 below
        // the line where the next piece starts and leaves no gap.
        if (mainNode) place(mainNode, x, top, size.width, headerHeight + nodeExtents[MAIN_EXTENT] + 2);
        y -= headerHeight;
    }
    // From here y is the top of the inner area and yc moves down to the top of the closing piece;
    // an empty chain still counts as 17 high. With top 100, header 20 and inner chain 30, y is 80
    // and yc is 50. An IFELSE with an else row of 16 and an empty else chain then brings yc to 50
    // - 16 - 17 = 17.
    float yc = y - std::max(kEmptyInnerHeight, childrenSize.height);
    if (type == KDBlockType::IFELSE) {
        if (elseNode) place(elseNode, x, yc, size.width, elseLabelsSize.height + nodeExtents[ELSE_EXTENT] + 2);
        // The else row stands under the inner chain; each part keeps its place along the row.
        for (KDBlock* part = elseLabels; part; part = part->next) {
            // Centres the part in the else row, as position.y is its top edge. With yc 50, a row
            // of 20 and a part of 12, the part's top is at 46. The part is then laid out again so
            // that its nodes follow the new position.
            part->position.y = yc - (elseLabelsSize.height - part->size.height) / 2;
            part->layoutBlock(part->depth, part->type == KDBlockType::FUNCTION || part->type == KDBlockType::VARIABLE);
        }
        yc -= elseLabelsSize.height;
        yc -= std::max(kEmptyInnerHeight, elsesSize.height);
    }
    if (loopEndNode) {
        const bool endless = type == KDBlockType::LOOP && subType == 1;
        // An endless loop ends in a piece of 17; the other end pieces add their extent and come to
        // 22.
        place(loopEndNode, x, yc, size.width,
              endless ? kEmptyInnerHeight : nodeExtents[LOOP_END_EXTENT] + kEmptyInnerHeight);
    }
    // The side bar spans the whole inner area, for IFELSE including the else row and else chain,
    // plus 2 of overlap. With y 80 and yc 17 it is 65 high.
    if (indentNode) place(indentNode, x, y, kIndentWidth, (y - yc) + 2);
    for (Node* node : {labelNode, elseLabelNode, imageNode}) {
        if (node) node->setPosition(x, top - 2);
    }
    if (deleteButton) deleteButton->setPosition(x, type == KDBlockType::LABEL ? top - 2 : top - 6);
    for (Node* node : {indentNode, mainNode, elseNode, loopEndNode, labelNode, elseLabelNode, imageNode}) {
        if (node) node->setLocalZOrder(depth);
    }
    // One above the block's own nodes, so the badge is not covered by the body it sits on.
    if (deleteButton) deleteButton->setLocalZOrder(depth + 1);
}

// Shifts only this block's nodes and leaves its position field alone, so the next
// updateViewPositions puts them back where the layout has them.
void KDBlock::moveNodesBy(const Vec2& offset) {
    forEachSlot(this, [&offset](Node*& node) {
        if (node) node->setPosition(node->getPosition() + offset);
    });
}

// ---- value box, text field and delete badge

Node* KDBlock::getTextField() const {
    if (!viewBuilt || !mainNode) return nullptr;
    return mainNode->getChildByTag(kTextFieldTag);
}

void KDBlock::refreshTextField() {
    auto* field = static_cast<Label*>(getTextField());
    if (field && value) field->setString(value->getText());
}

void KDBlock::createValueBox() {
    if (!mainNode) return;
    // Removes an earlier box first, so the method can be called again when the variable's kind has
    // changed without stacking boxes.
    mainNode->removeChildByTag(kValueBoxTag);
    const bool argument = variable && variable->getKind() == KDVariable::LOCAL;
    engine::Sprite* box = createSprite(argument ? "block2_box_local.png" : "block2_box.png");
    if (!box) return;
    const float s = resourceScale();
    box->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    // The box is a child of the scaled body, so its wanted height of 18 is multiplied by the
    // resource scale.
    if (box->getContentSize().height > 0) box->setScale(kValueBoxHeight * s / box->getContentSize().height);
    box->setPosition(4 * s, 12 * s);
    box->setTag(kValueBoxTag);
    mainNode->addChild(box);
}

KDButton* KDBlock::createDeleteButton(Node* parent, KDBlock* block) {
    Node* content = createSprite("block2_delete.png");
    if (content && content->getContentSize().height > 0) {
        content->setScale(kBadgeHeight / content->getContentSize().height);
    } else {
        // Without a usable image an empty node of the badge's size takes its place, so the button
        // still has an area to press.
        content = Node::create();
        content->setContentSize(Size(kBadgeHeight, kBadgeHeight));
    }
    KDButton* button = KDButton::createAnchored(content, Vec2::ANCHOR_MIDDLE);
    if (!button) return nullptr;
    button->setName("deleteBadge");   // what window scripts press it by
    button->pressScale = 1;
    button->exclusive = true;
    button->setTag(kDeleteBadgeTag);
    button->delegate = KDEditorContext::get().buttonDelegate();
    // The tap handler learns its block from this pointer, so it has to be set again whenever the
    // badge passes to another block, as moveSlots does.
    button->setUserData(block);
    if (parent) parent->addChild(button);
    return button;
}

void KDBlock::setDeletable(bool on) {
    if (deletable == on) return;
    deletable = on;
    // Switching off narrows the margin and drops the badge but starts no layout, so the block's
    // width follows at the next one.
    if (!on) {
        hMargin = 6;
        Node* badge = deleteButton;
        drop(badge);
        deleteButton = nullptr;
        return;
    }
    hMargin = 14;
    Node* host = mainNode ? mainNode : labelNode;
    // A block that is not on a layer only keeps the flag and the wider margin; buildView makes the
    // badge when the view is built on a layer.
    if (!host || !host->getParent() || deleteButton) return;
    Node* badge = nullptr;
    keep(badge, createDeleteButton(host->getParent(), this));
    deleteButton = static_cast<KDButton*>(badge);
    // The wider margin changes the room the block needs, so the layout starts from the block that
    // holds its chain.
    chainOwner(this)->layout(-1);
}

// Block and parts take turns: while the parts carry badges the block has none, and the other way
// round. For a student the own flag of a block with a hide level is left as it is, while its parts
// still change.
void KDBlock::setPartsDeletable(bool on) {
    if (hideLevel == 0 || !KDModelContext::get().userIsStudent()) setDeletable(!on);
    if (type == KDBlockType::VALUE || type == KDBlockType::VARIABLE) return;
    for (KDBlock* part = type == KDBlockType::FUNCTION ? children : inputs; part; part = part->next) {
        part->setDeletable(on);
    }
}

void KDBlock::setCallback(const Callback& newCallback) {
    callback = newCallback;
    noteTraceEdit();
    if (callback && type == KDBlockType::LISTENER && hasShownNode(this)) chainOwner(this)->layout(-1);
}

void KDBlock::setCoveredInput(KDBlock* block) {
    // Retains the new block before releasing the old one, so passing the block that is already
    // held cannot free it in between.
    if (block) block->retain();
    if (coveredInput) coveredInput->release();
    coveredInput = block;
}

// ---- run highlight

void KDBlock::updateRunHighlight(bool tick) {
    // A block that is not shown keeps its remaining ticks, so its fade goes on once it is on a
    // layer again.
    if (!mainNode || !mainNode->getParent()) return;
    if (isReporterType(type) || isPartType(type)) return;
    auto& ticks = runHighlightTicks();
    if (runningCount > 0) {
        ticks[this] = kHighlightTicks;
        tintBody(this, kRunColor);
        return;
    }
    // The count goes down only on a tick; calls made for showing a view must not shorten the fade.
    if (!tick) return;
    int32_t left = 0;
    auto found = ticks.find(this);
    if (found != ticks.end()) {
        if (found->second > 0) --found->second;
        left = found->second;
    }
    // Mixes in fifths: with 3 ticks left, 3 parts are run colour and 2 are the block's own. A
    // green of 100 becomes (100 * 2 + 240 * 3) / 5 = 184 and a red of 200 becomes 80. Red and blue
    // have no second term because the run colour has none of either.
    const int t = std::min(left, kFadeTicks);
    const int own = kFadeTicks - t;
    tintBody(this, engine::Color3B(uint8_t(backgroundColor.r * own / kFadeTicks),
                                   uint8_t((backgroundColor.g * own + kRunColor.g * t) / kFadeTicks),
                                   uint8_t(backgroundColor.b * own / kFadeTicks)));
}

// ---- nodes together

void KDBlock::forEachNode(const std::function<void(Node*)>& onNode, const std::function<void(KDBlock*)>& onBlock) {
    // Gives the block's own nodes to one callback and the heads of its rows to the other, which is
    // expected to call back into this method; later parts of a row are reached through next.
    forEachSlot(this, [&onNode](Node*& node) {
        if (node) onNode(node);
    });
    for (KDBlock* head : {inputs, elseLabels}) {
        if (head) onBlock(head);
    }
    for (KDBlock* head : {children, elses, next}) {
        // Statement blocks are left out, so an effect covers one block with its row and not the
        // blocks inside or after it. The children of a FUNCTION still pass when they are row
        // parts, since those are no statements.
        if (head && !isStatementType(head->type)) onBlock(head);
    }
}

void KDBlock::runActionOnNodes(engine::Action* action, KDBlock* except) {
    if (!action) return;
    forEachNode(
        [action](Node* node) {
            // Every node needs an action object of its own, because a running action is bound to a
            // single target.
            if (engine::Action* copy = action->clone()) node->runAction(copy);
        },
        [action, except](KDBlock* block) {
            if (block != except) block->runActionOnNodes(action, except);
        });
}

void KDBlock::stopActionsOnNodes(KDBlock* except) {
    forEachNode([](Node* node) { node->stopAllActions(); },
                [except](KDBlock* block) {
                    if (block != except) block->stopActionsOnNodes(except);
                });
}

void KDBlock::setNodesVisible(bool visible) {
    forEachNode([visible](Node* node) { node->setVisible(visible); },
                [visible](KDBlock* block) { block->setNodesVisible(visible); });
}

void KDBlock::setNodesOpacity(uint8_t opacity) {
    forEachNode([opacity](Node* node) { node->setOpacity(opacity); },
                [opacity](KDBlock* block) { block->setNodesOpacity(opacity); });
}

Vec2 KDBlock::getWorldPosition() const {
    if (!mainNode || !mainNode->getParent()) return Vec2::ZERO;
    // The main node is anchored at its top left, so subtracting the laid out height gives the
    // block's bottom left corner, which is then converted from the parent's space. A block that is
    // not shown gives zero.
    return mainNode->getParent()->convertToWorldSpace(mainNode->getPosition() - Vec2(0, size.height));
}

// ---- shown text of a value

std::string KDBlock::getValueDisplayText() const {
    if (!value) return "";
    const std::string& shown = value->getText();
    KDEditorContext& context = KDEditorContext::get();
    // What the text refers to is looked at before the input type, so a sound, project or key
    // reference is shown by its label whatever the slot's type. Character, pose and colour
    // references pass on to the checks below.
    switch (referenceKindOf(shown)) {
    case KDValue::REF_SOUND: {
        KDCharacter* character = context.openCharacter();
        if (!character) return "";
        const int32_t soundId = parseSoundRef(shown);
        // Sound names come from the open character only; an id it does not have shows as empty
        // text rather than as the raw reference.
        for (const KDSound* sound : character->sounds) {
            if (sound && sound->getId() == soundId) return sound->getName();
        }
        return "";
    }
    case KDValue::REF_PROJECT: {
        const int32_t projectId = parseProjectRef(shown);
        return projectId < 1 ? "" : projectRefLabel(projectId, context.projectName(projectId));
    }
    case KDValue::REF_KEYCODE: return keycodeRefLabel(shown);
    default: break;
    }
    // The text of a BLOCK value is a definition id, looked up in the open character; an unknown id
    // shows nothing.
    if (value->getInputType() == KDInputType::BLOCK) {
        KDCharacter* character = context.openCharacter();
        KDBlock* definition = character ? character->findDefinition(shown) : nullptr;
        return definition ? definition->getDisplayText() : "";
    }
    if (value->getInputType() == KDInputType::NOTE) return context.noteName(value->getInt());
    return shown;
}
