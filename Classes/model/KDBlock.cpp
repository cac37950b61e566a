/*
 * Keeps a program as a tree of reference-counted blocks. A block holds one reference on its
 * follower and on the head of each of its four lists; the back links hold none, and only a list's
 * head has a parent, so followers reach it through prev. Relinking moves these references about
 * and counts the edit. Sizes are then computed from the inside out and positions from the outside
 * in, with y falling down the program. Hit testing and the search for a drop target read those
 * stored sizes and positions, so both must be current before they run.
 */
#include "model/KDBlock.h"

#include <algorithm>
#include <atomic>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/2d/Node.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDSizeCache.h"
#include "model/KDModelContext.h"
#include "ui/KDButton.h"

namespace {
// Taken by the constructor, so a clone gets a serial of its own instead of its source's.
uint64_t nextBlockSerial = 1;

// Layout measures in points: the least height of a row that has parts, the height standing in for
// an empty body, the bar closing a loop or condition, the indent of a body, and the slack around a
// block when it is touched.
constexpr float kMinRowHeight = 36;
constexpr float kEmptyInnerHeight = 17;
constexpr float kBottomBar = 15;
constexpr float kIndent = 13;
constexpr float kHitMargin = 3;

bool isLoopish(KDBlockType type) {
    return type == KDBlockType::LOOP || type == KDBlockType::IF || type == KDBlockType::IFELSE;
}

// These two keep their parts in `children`, laid side by side, where a loop keeps a column of
// statements there. VALUE is a reporter too but has no such row.
bool isRowReporter(const KDBlock* block) {
    return block->type == KDBlockType::FUNCTION || block->type == KDBlockType::VARIABLE;
}

// Blocks that start a program: the drop search never hangs them below or inside another block.
bool isHat(KDBlockType type) { return type == KDBlockType::DEFINE || type == KDBlockType::LISTENER; }

// Width and height of a row of parts; neighbouring margins collapse to the larger one.
engine::Size rowSize(const KDBlock* first, float minHeight) {
    // An empty row is 0 x 0; the minimum height applies only when there is a part.
    engine::Size row;
    if (!first) return row;
    row.width = first->hMargin;
    for (const KDBlock* part = first; part; part = part->next) {
        row.width += part->size.width;
        // Parts 20 and 30 wide with margins 4 and 6 give 4 + 20 + 6 + 30 + 6 = 66.
        row.width += part->next ? std::max(part->hMargin, part->next->hMargin) : part->hMargin;
        row.height = std::max(row.height, part->size.height + 2 * part->vMargin);
    }
    row.height = std::max(row.height, minHeight);
    return row;
}

// Heights add up and the widest block with its margin sets the width; without `withWidth` the
// width stays 0.
engine::Size columnSize(const KDBlock* first, bool withWidth) {
    engine::Size column;
    for (const KDBlock* block = first; block; block = block->next) {
        column.height += block->size.height;
        if (withWidth) column.width = std::max(column.width, block->size.width + block->hMargin);
    }
    return column;
}

}  // namespace

// Keyed by plain pointers that hold no reference; the destructor removes its own entry so that no
// key outlives its block.
std::map<KDBlock*, int32_t>& runHighlightTicks() {
    static std::map<KDBlock*, int32_t> ticks;
    return ticks;
}

// ---- creation and copies

KDBlock::KDBlock(KDBlockType blockType, Group blockGroup)
    : type(blockType), group(blockGroup), serial(nextBlockSerial++) {
    replaceable = isReporterType(type);
    color = getGroupColor(group);
    backgroundColor = color;
    // The floor that computeOwnSize applies after measuring.
    switch (type) {
    case KDBlockType::ACTION:
    case KDBlockType::LOOP:
    case KDBlockType::IF:
    case KDBlockType::IFELSE:
    case KDBlockType::DEFINE:
    case KDBlockType::LISTENER:
    case KDBlockType::NEW: minSize = engine::Size(60, 35); break;
    case KDBlockType::FUNCTION: minSize = engine::Size(35, 35); break;
    default: minSize = engine::Size(12, 12); break;
    }
}

std::atomic<uint64_t> KDBlock::linkEdits{1};

// Relaxed order is enough for a bare change count: it tells that links changed but does not
// publish the links themselves to another thread.
void KDBlock::noteLinkEdit() { linkEdits.fetch_add(1, std::memory_order_relaxed); }

std::atomic<uint64_t> KDBlock::traceEdits{1};

std::atomic<uint64_t> KDBlock::definitionIdEdits{1};

// Setting the same id again is not counted, so readers of the count see only real changes.
void KDBlock::setDefinitionId(const std::string& id) {
    if (id == definitionId) return;
    definitionId = id;
    definitionIdEdits.fetch_add(1, std::memory_order_relaxed);
}

KDBlock::~KDBlock() {
    noteLinkEdit();
    destroyView();
    for (KDObject* owned : {static_cast<KDObject*>(coveredInput), static_cast<KDObject*>(value),
                            static_cast<KDObject*>(variable)}) {
        if (owned) owned->release();
    }
    // The back link is cleared before the release, because a block that someone else still holds
    // survives and must not point at this one.
    for (KDBlock** link : {&inputs, &elseLabels, &children, &elses}) {
        if (*link) {
            (*link)->parent = nullptr;
            (*link)->release();
        }
    }
    if (next) {
        next->prev = nullptr;
        next->release();
    }
    runHighlightTicks().erase(this);
}

// The new block belongs to the autorelease pool; the caller has to link it or retain it to keep
// it.
KDBlock* KDBlock::create(KDBlockType type, Group group) {
    KDBlock* block = new KDBlock(type, group);
    block->autorelease();
    return block;
}

// Copies one block without its links or its view. The measured texts go along with the size, so
// the copy need not be measured again. Value and variable are cloned, so editing the copy leaves
// the source as it was.
KDBlock* KDBlock::clone(const KDBlock* source) {
    KDBlock* copy = new KDBlock(source->type, source->group);
    copy->subType = source->subType;
    copy->hideLevel = source->hideLevel;
    copy->deletable = source->deletable;
    copy->replaceable = source->replaceable;
    copy->inseparable = source->inseparable;
    copy->id = source->id;
    copy->definitionId = source->definitionId;   // a new block: nothing has noted its call yet
    copy->callName = source->callName;
    copy->inputType = source->inputType;
    copy->inputLabel = source->inputLabel;
    copy->argumentOrder = source->argumentOrder;
    copy->color = source->color;
    copy->backgroundColor = source->backgroundColor;
    copy->textColor = source->textColor;
    copy->position = source->position;
    copy->depth = source->depth;
    copy->size = source->size;
    copy->hMargin = source->hMargin;
    copy->vMargin = source->vMargin;
    copy->imageScale = source->imageScale;
    copy->text = source->text;
    copy->measuredText = source->measuredText;
    copy->imageName = source->imageName;
    copy->measuredImage = source->measuredImage;
    copy->elseText = source->elseText;
    copy->measuredElseText = source->measuredElseText;
    std::copy(std::begin(source->nodeExtents), std::end(source->nodeExtents), copy->nodeExtents);
    copy->minSize = source->minSize;
    copy->inputsSize = source->inputsSize;
    copy->elseLabelsSize = source->elseLabelsSize;
    copy->childrenSize = source->childrenSize;
    copy->elsesSize = source->elsesSize;
    copy->callback = source->callback;
    if (copy->callback) noteTraceEdit();
    if (source->value) copy->setValue(source->value->clone());
    if (source->variable) {
        // Set directly, since setVariable would replace the definition id copied above with the
        // variable's key.
        copy->variable = source->variable->clone();
        copy->variable->retain();
    }
    copy->autorelease();
    return copy;
}

// Copies all that hangs on `source` onto `target`, which must be a fresh copy without links.
// Followers are handled by the loop and inner lists by recursion, so the depth of the calls grows
// with nesting and not with the length of a chain.
void KDBlock::cloneLinked(const KDBlock* source, KDBlock* target) {
    static KDBlock* KDBlock::*const lists[] = {&KDBlock::inputs, &KDBlock::elseLabels, &KDBlock::children,
                                               &KDBlock::elses};
    while (source && target) {
        for (KDBlock* KDBlock::*list : lists) {
            const KDBlock* sourceHead = source->*list;
            if (!sourceHead) continue;
            target->appendTo(target->*list, clone(sourceHead));
            cloneLinked(sourceHead, target->*list);
        }
        if (!source->next) return;
        target->insertAfter(clone(source->next));
        source = source->next;
        target = target->next;
    }
}

// Followers of the source are copied too, not just its inner lists. Only the first copy depends on
// the autorelease pool; the others are also held by their links.
KDBlock* KDBlock::cloneTree(const KDBlock* source) {
    KDBlock* copy = clone(source);
    cloneLinked(source, copy);
    return copy;
}

const char* KDBlock::getClassName() const { return "KDBlock"; }

// ---- walking and relinking

void KDBlock::walk(KDBlock* first, const Visitor& visitor) {
    // A block is visited before its inner lists, and those before its follower. The links are read
    // after the visit, so the visitor must leave the block alive.
    for (KDBlock* block = first; block; block = block->next) {
        if (visitor(block)) return;
        for (KDBlock* head : {block->inputs, block->elseLabels, block->children, block->elses}) {
            if (head) walk(head, visitor);
        }
    }
}

// Returns the head itself by reference, so that the caller can change it. Any other place falls
// back to the inputs, which is why appendAt filters the places first.
KDBlock*& KDBlock::listHead(KDBlock* owner, Place place) {
    switch (place) {
    case PLACE_CHILDREN: return owner->children;
    case PLACE_ELSES: return owner->elses;
    default: return owner->inputs;
    }
}

// The link in the parent that points here, or null for a follower or a top block. It needs
// `parent`, so callers use it before they clear that.
KDBlock** KDBlock::headSlotInParent() {
    if (!parent) return nullptr;
    for (KDBlock** slot : {&parent->inputs, &parent->elseLabels, &parent->children, &parent->elses}) {
        if (*slot == this) return slot;
    }
    return nullptr;
}

// The block may lead a chain, whose followers come along, but must be free of any other list, as
// its old back links are not undone. Only the first block of the list gets a parent; later ones
// get prev.
void KDBlock::appendTo(KDBlock*& head, KDBlock* block) {
    if (!block) return;
    noteLinkEdit();
    block->retain();
    if (!head) {
        head = block;
        block->parent = this;
        return;
    }
    KDBlock* last = head->getLast();
    last->next = block;
    block->prev = last;
}

void KDBlock::appendAt(KDBlock* block, Place place) {
    if (place == PLACE_INPUTS || place == PLACE_CHILDREN || place == PLACE_ELSES) {
        appendTo(listHead(this, place), block);
    }
}

void KDBlock::appendInput(KDBlock* block) { appendTo(inputs, block); }
void KDBlock::appendElseLabel(KDBlock* block) { appendTo(elseLabels, block); }
void KDBlock::appendChild(KDBlock* block) { appendTo(children, block); }
void KDBlock::appendElse(KDBlock* block) { appendTo(elses, block); }

// Puts a detached chain before the list. The reference held on the old head passes to the chain's
// last block, so only the chain's first block is retained anew.
void KDBlock::prependTo(KDBlock*& head, KDBlock* chain) {
    if (!chain) return;
    noteLinkEdit();
    chain->parent = this;
    if (head) {
        KDBlock* last = chain->getLast();
        head->parent = nullptr;
        head->prev = last;
        last->next = head;
    }
    head = chain;
    chain->retain();
}

void KDBlock::prependChildren(KDBlock* chain) { prependTo(children, chain); }
void KDBlock::prependElse(KDBlock* chain) { prependTo(elses, chain); }

// Inserting X, Y after A in A, C gives A, X, Y, C. The reference on C passes from A to Y, and A
// takes a new one on X.
void KDBlock::insertAfter(KDBlock* chain) {
    if (!chain) return;
    noteLinkEdit();
    chain->prev = this;
    if (next) {
        KDBlock* last = chain->getLast();
        last->next = next;
        next->prev = last;
    }
    next = chain;
    chain->retain();
}

// `other` takes over the links, and with them the reference on the follower. It must be a single
// block, since its own next is overwritten.
void KDBlock::replaceWith(KDBlock* other) {
    noteLinkEdit();
    other->prev = prev;
    other->next = next;
    other->parent = parent;
    if (prev) prev->next = other;
    if (next) next->prev = other;
    if (KDBlock** slot = headSlotInParent()) *slot = other;
    prev = nullptr;
    next = nullptr;
    parent = nullptr;
    // Only a link calls for a reference here; when a top block is replaced, whoever keeps the
    // program has to hold `other`.
    if (other->prev || other->parent) other->retain();
    release();
}

// Only heads know their parent, so a follower in a list reports PLACE_NONE. The else labels count
// as inputs.
KDBlock::Place KDBlock::getPlace() const {
    if (!parent) return PLACE_NONE;
    if (parent->inputs == this || parent->elseLabels == this) return PLACE_INPUTS;
    if (parent->children == this) return PLACE_CHILDREN;
    if (parent->elses == this) return PLACE_ELSES;
    return PLACE_NONE;
}

// Takes out this block alone and closes the gap: removing B from A, B, C leaves A, C. With a
// follower, sizes and positions are not refreshed here; without one, detachChain does the work and
// the refresh.
void KDBlock::detachOne() {
    noteLinkEdit();
    if (!next) {
        detachChain();
        return;
    }
    KDBlock* follower = next;
    if (parent) {
        // The follower becomes the head, and the reference this block had on it now belongs to the
        // parent's slot. The release below gives up the reference the slot had on this block.
        follower->parent = parent;
        follower->prev = nullptr;
        if (KDBlock** slot = headSlotInParent()) *slot = follower;
        parent = nullptr;
        next = nullptr;
        release();
    } else if (prev) {
        follower->prev = prev;
        prev->next = follower;
        prev = nullptr;
        next = nullptr;
        release();
    } else {
        // A top block has nobody to pass its followers to, so they are cut off and released; a
        // caller that wants them must hold them first.
        cutNext();
    }
}

// Takes out this block with all its followers.
void KDBlock::detachChain() {
    noteLinkEdit();
    if (!parent && !prev) {
        release();
        return;
    }
    // The enclosing block and the top are looked up now, because they cannot be reached from here
    // once the links are cut.
    KDBlock* first = this;
    while (first->prev) first = first->prev;
    KDBlock* enclosing = first->parent;
    KDBlock* top = getTop();
    if (prev) {
        prev->next = nullptr;
        prev = nullptr;
    } else {
        if (KDBlock** slot = headSlotInParent()) *slot = nullptr;
        parent = nullptr;
    }
    // This may have been the last reference, so from here on only the local pointers are used.
    release();
    top->layout(-1);
    if (enclosing) enclosing->updateSizeUpward();
}

void KDBlock::cutNext() {
    if (!next) return;
    noteLinkEdit();
    next->prev = nullptr;
    next->release();
    next = nullptr;
}

// Takes out the stretch from this block to `last` (null: to the end) and joins what is left. In A,
// B, C, D, calling it on B with C leaves A, D, and B, C stay linked to each other.
KDBlock* KDBlock::cutOut(KDBlock* last) {
    noteLinkEdit();
    if (!last) last = getLast();
    KDBlock* rest = last->next;
    if (rest) {
        last->next = nullptr;
        rest->prev = nullptr;
    }
    KDBlock** slot = prev ? &prev->next : headSlotInParent();
    // Nothing stands before a top block, so the remainder goes back to the caller, autoreleased:
    // it must be retained or linked to last. In the other cases the remainder is linked in place
    // and null is returned.
    if (!slot) {
        parent = nullptr;
        if (rest) rest->autorelease();
        return rest;
    }
    *slot = rest;
    if (rest) {
        rest->prev = prev;
        if (!prev) rest->parent = parent;
    }
    prev = nullptr;
    parent = nullptr;
    release();
    return nullptr;
}

// Goes to the front of the chain first, since only the head there can lead to the enclosing block.
KDBlock* KDBlock::getTop() {
    KDBlock* block = this;
    for (;;) {
        while (block->prev) block = block->prev;
        if (!block->parent) return block;
        block = block->parent;
    }
}

KDBlock* KDBlock::getLast() {
    KDBlock* block = this;
    while (block->next) block = block->next;
    return block;
}

// Takes the whole tree apart, followers included, so that blocks still held elsewhere lose their
// links and views too, which a plain release would not do. This block's own reference is left to
// the caller.
void KDBlock::releaseTree() {
    noteLinkEdit();
    destroyView();
    for (KDBlock** link : {&inputs, &elseLabels, &children, &elses, &next}) {
        KDBlock* linked = *link;
        if (!linked) continue;
        if (link == &next) linked->prev = nullptr;
        else linked->parent = nullptr;
        linked->releaseTree();
        *link = nullptr;
        linked->release();
    }
}

// ---- setters

void KDBlock::setValue(KDValue* newValue) {
    // Retained before the old one is released, so that setting the same value again cannot destroy
    // it.
    if (newValue) newValue->retain();
    if (value) value->release();
    value = newValue;
    noteTraceEdit();
}

void KDBlock::setValueText(const std::string& valueText) {
    if (value) value->setString(valueText);
    refreshTextField();
}

void KDBlock::setVariable(KDVariable* newVariable) {
    if (newVariable) newVariable->retain();
    if (variable) variable->release();
    variable = newVariable;
    // The definition id of a variable block follows its variable; clearing the variable keeps the
    // last id.
    if (variable) setDefinitionId(variableKey(variable->getName(), variable->getKind()));
}

void KDBlock::setGroup(Group newGroup) {
    group = newGroup;
    engine::Color3B groupColor = getGroupColor(group);
    // A background of its own is kept; one equal to the group's colour follows the new group. The
    // comparison needs the old colour, so it comes before the assignment.
    if (backgroundColor == color) backgroundColor = groupColor;
    color = groupColor;
    if (mainNode) mainNode->setColor(backgroundColor);
}

void KDBlock::setInputType(const std::string& name) {
    inputType = name;
    if (type != KDBlockType::ADD_VALUE || !name.empty()) return;
    const KDModelContext& context = KDModelContext::get();
    // A minimum width of 0 tells computeOwnSize to skip the picture, so the add mark takes no
    // width of its own for these students.
    if (context.hasUser() && context.userIsStudent() && !context.userFlag("showVAList") &&
        context.userLessonNo() < 10) {
        minSize.width = 0;
    }
}

// ---- tables

std::string KDBlock::getHideLevelName(int32_t level) { return hideLevelLabel(level); }
std::string KDBlock::getInputTypeName(int32_t id) { return inputTypeName(id); }
std::string KDBlock::getGroupName(Group id) { return blockGroupName(id); }
engine::Color3B KDBlock::getGroupColor(Group id) { return blockGroupColor(id); }
KDBlock::Group KDBlock::getGroupByName(const std::string& name) { return blockGroupByName(name); }

// The constructor takes this as the default for `replaceable`, which decides whether a dragged
// reporter may be dropped on the block.
bool KDBlock::isReporterType(KDBlockType kind) {
    return kind == KDBlockType::FUNCTION || kind == KDBlockType::VALUE || kind == KDBlockType::VARIABLE;
}

bool KDBlock::isStatementType(KDBlockType kind) {
    return kind == KDBlockType::ACTION || isLoopish(kind);
}

// A block that ends its chain: the drop search puts nothing below it.
bool KDBlock::isCap() const { return subType == 1 || subType == 5; }

// ---- sizes

engine::Size KDBlock::measureText(const std::string& label) { return KDSizeCache::labels().sizeOf(label); }

// Measures what is shown: the placeholder stands in for an empty text, except for sounds, projects
// and key codes.
std::string KDBlock::valueMeasureText() const {
    if (!value) return "";
    KDValue::RefKind kind = referenceKindOf(value->getText());
    bool keepsOwnText = kind == KDValue::REF_SOUND || kind == KDValue::REF_PROJECT || kind == KDValue::REF_KEYCODE;
    if (!keepsOwnText && value->getText().empty() && !value->getPlaceholder().empty()) return value->getPlaceholder();
    return getValueDisplayText();
}

// With `recompute` every part is measured first; without it the parts' stored sizes are taken as
// right, which lets updateSizeUpward refresh the enclosing blocks without measuring everything
// again.
void KDBlock::computeRowSizes(bool recompute, bool childrenInRow) {
    inputsSize = elseLabelsSize = childrenSize = elsesSize = engine::Size();
    if (recompute) {
        for (KDBlock* part = inputs; part; part = part->next) part->updateSizeTree(true);
    }
    inputsSize = rowSize(inputs, kMinRowHeight);
    if (recompute) {
        for (KDBlock* part = elseLabels; part; part = part->next) part->updateSizeTree(true);
    }
    elseLabelsSize = rowSize(elseLabels, kMinRowHeight);
    if (!children) {
        // An empty body still gets a gap 17 high, so that there is room to drop a block into it.
        if (isLoopish(type)) childrenSize = engine::Size(1, kEmptyInnerHeight);
    } else {
        if (recompute) {
            for (KDBlock* child = children; child; child = child->next) child->updateSizeTree(childrenInRow);
        }
        childrenSize = childrenInRow ? rowSize(children, 0) : columnSize(children, true);
    }
    if (!elses) {
        if (type == KDBlockType::IFELSE) elsesSize = engine::Size(1, kEmptyInnerHeight);
    } else {
        if (recompute) {
            for (KDBlock* block = elses; block; block = block->next) block->updateSizeTree(false);
        }
        elsesSize = columnSize(elses, false);
    }
}

// A text part: 1 x 12 when empty; measured again only when the text changed.
void KDBlock::measureLabel(const std::string& shown, std::string& measured) {
    if (shown.empty()) {
        size = engine::Size(1, 12);
    } else if (shown != measured || size.height == 0) {
        size = measureText(shown);
        measured = shown;
    }
}

// Builds the block's size from its row sizes, so computeRowSizes must have run. Texts and pictures
// are remembered with their size and measured again only on a change.
void KDBlock::computeOwnSize() {
    switch (type) {
    case KDBlockType::ACTION:
    case KDBlockType::DEFINE:
    case KDBlockType::LISTENER:
    case KDBlockType::NEW: size = inputsSize; break;
    case KDBlockType::FUNCTION: size = childrenSize; break;
    case KDBlockType::VARIABLE: {
        std::string name = variable ? variable->getDisplayName() : "";
        // A blank stands in for a missing name, so that the block keeps the height of a line of
        // text.
        engine::Size measured = measureText(name.empty() ? " " : name);
        size = engine::Size(measured.width + 32, measured.height + 23);
        break;
    }
    case KDBlockType::VALUE: {
        KDValue::RefKind kind = value ? referenceKindOf(value->getText()) : KDValue::REF_NONE;
        // These references get a fixed square instead of a measured text.
        if (kind == KDValue::REF_CHARACTER || kind == KDValue::REF_POSE || kind == KDValue::REF_COLOR) {
            size = engine::Size(40, 40);
            break;
        }
        std::string shown = valueMeasureText();
        if (shown != measuredText || size.height == 0) {
            engine::Size measured = measureText(shown);
            // A text of 30 x 14 gives 42 x 25; one only 4 wide gives 16 and is raised to 20.
            size = engine::Size(std::max(measured.width + 12, 20.0f), measured.height + 11);
            measuredText = shown;
        }
        break;
    }
    case KDBlockType::LOOP:
    case KDBlockType::IF:
        // The width is that of the head row alone; a wide body does not widen the block. With a
        // row of 36 and an empty body the height is 36 + 17 + 15 = 68.
        size = engine::Size(inputsSize.width, inputsSize.height + childrenSize.height + kBottomBar);
        break;
    case KDBlockType::IFELSE:
        size = engine::Size(inputsSize.width, inputsSize.height + childrenSize.height + elseLabelsSize.height +
                                                  elsesSize.height + kBottomBar);
        break;
    case KDBlockType::LABEL: measureLabel(text, measuredText); break;
    case KDBlockType::LABEL_ELSE: measureLabel(elseText, measuredElseText); break;
    case KDBlockType::ADD_VALUE:
    case KDBlockType::LABEL_IMG: {
        if (type == KDBlockType::ADD_VALUE && minSize.width <= 0) break;
        float k = imageScale * 12;
        if (imageName.empty()) size = engine::Size(k, k);
        else if (imageName != measuredImage || size.height == 0) {
            engine::Size image = KDSizeCache::images().sizeOf(imageName);
            // The height is fixed at k and the width keeps the picture's proportions: 40 x 20 at
            // scale 2 becomes 48 x 24. A picture without height gives a square, which also avoids
            // dividing by zero.
            size = image.height > 0 ? engine::Size(image.width * k / image.height, k) : engine::Size(k, k);
            measuredImage = imageName;
        }
        break;
    }
    }
    size.width = std::max(size.width, minSize.width);
    size.height = std::max(size.height, minSize.height);
}

// Measures this block, its followers and everything inside them; the parts come first because the
// block's own size is made of theirs. `inRow` says whether children stand side by side.
void KDBlock::updateSizeTree(bool inRow) {
    for (KDBlock* block = this; block; block = block->next) {
        block->computeRowSizes(true, inRow);
        block->computeOwnSize();
    }
}

// Refreshes only this block and the ones around it, from the inside out: each step goes to the
// front of the chain and from there to the enclosing block. The other blocks must already have
// right sizes.
void KDBlock::updateSizeUpward() {
    KDBlock* block = this;
    while (block) {
        block->computeRowSizes(false, block->type == KDBlockType::FUNCTION);
        block->computeOwnSize();
        KDBlock* first = block;
        while (first->prev) first = first->prev;
        block = first->parent;
    }
}

// ---- layout

int32_t KDBlock::layout(int32_t layoutDepth) {
    // A depth of -1 keeps the one stored in the block, for laying out again in place. The first
    // block's position is the anchor and is not changed.
    if (!isRowReporter(this)) return layoutChain(layoutDepth, false);
    if (layoutDepth == -1) layoutDepth = depth;
    int32_t result = layoutDepth + 1;
    for (KDBlock* block = this; block; block = block->next) {
        if (block != this) block->position = position;
        result = std::max(result, block->layoutBlock(layoutDepth, true));
    }
    return result;
}

int32_t KDBlock::layoutChain(int32_t layoutDepth, bool inRow) {
    if (layoutDepth == -1) layoutDepth = depth;
    int32_t result = layoutDepth + 1;
    float offset = 0;
    for (KDBlock* block = this; block; block = block->next) {
        if (block != this) block->position = engine::Vec2(position.x, position.y + offset);
        result = std::max(result, block->layoutBlock(layoutDepth, inRow));
        if (!inRow) {
            // Follows the parts of the height downwards: after a loop with a row of 36 and an
            // empty body the next block starts 36 + 17 + 15 = 68 lower.
            offset -= block->inputsSize.height + block->elseLabelsSize.height;
            if (isLoopish(block->type)) {
                offset -= block->children ? columnSize(block->children, false).height : kEmptyInnerHeight;
                offset -= kBottomBar;
            }
            if (block->type == KDBlockType::IFELSE) {
                offset -= block->elses ? columnSize(block->elses, false).height : kEmptyInnerHeight;
            }
        }
    }
    return result;
}

// Places one block's rows and inner chains (not its followers); returns the deepest depth reached.
int32_t KDBlock::layoutBlock(int32_t layoutDepth, bool inRow) {
    depth = layoutDepth;
    int32_t result = layoutDepth + 1;
    // Centres each part in the row's height: a part 36 high in a row of 48 starts 6 below the
    // row's top. Parts lie one level deeper than their block, which is how findBlockAt prefers
    // them.
    auto placeRow = [&](KDBlock* first, float rowHeight) {
        float x = first ? first->hMargin : 0;
        for (KDBlock* part = first; part; part = part->next) {
            part->position = engine::Vec2(position.x + x, position.y - (rowHeight - part->size.height) / 2);
            result = std::max(result, part->layoutBlock(layoutDepth + 1, isRowReporter(part)));
            if (part->next) x += part->size.width + std::max(part->hMargin, part->next->hMargin);
        }
    };
    // Statements in a body keep the depth of the block around them. `dy` is shared with the
    // caller, so the next row starts where the column ended.
    auto placeColumn = [&](KDBlock* first, float& dy) {
        if (!first) {
            dy -= kEmptyInnerHeight;
            return;
        }
        for (KDBlock* block = first; block; block = block->next) {
            block->position = engine::Vec2(position.x + kIndent, position.y + dy);
            result = std::max(result, block->layoutBlock(layoutDepth, isRowReporter(block)));
            dy -= block->size.height;
        }
    };
    // A reporter in a row has its parts in `children`, so its inputs and bodies are not placed.
    if (inRow) {
        placeRow(children, size.height);
    } else {
        placeRow(inputs, inputsSize.height);
        float dy = -inputsSize.height;
        if (isLoopish(type)) placeColumn(children, dy);
        placeRow(elseLabels, elseLabelsSize.height);
        dy -= elseLabelsSize.height;
        if (type == KDBlockType::IFELSE) placeColumn(elses, dy);
    }
    if (viewBuilt) updateViewPositions();
    return result;
}

// Shifts the followers and everything inside along with the block, so a whole chain moves without
// a new layout.
void KDBlock::moveBy(const engine::Vec2& offset) {
    for (KDBlock* block = this; block; block = block->next) {
        block->position += offset;
        block->moveNodesBy(offset);
        for (KDBlock* head : {block->inputs, block->elseLabels, block->children, block->elses}) {
            if (head) head->moveBy(offset);
        }
    }
}

void KDBlock::moveTo(const engine::Vec2& point) { moveBy(point - position); }

void KDBlock::removeAndRelease() {
    noteLinkEdit();
    // Found before the links are cut, as the enclosing block has to be measured and laid out
    // afterwards.
    KDBlock* first = this;
    while (first->prev) first = first->prev;
    KDBlock* enclosing = first->parent;
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    if (!prev && next && parent) {
        next->parent = parent;
        (parent->type == KDBlockType::FUNCTION ? parent->children : parent->inputs) = next;
    } else if (!prev && parent) {
        if (KDBlock** slot = headSlotInParent()) *slot = nullptr;
    }
    // With the links cleared, releaseTree below cannot run on into the followers that stay behind.
    parent = prev = next = nullptr;
    if (enclosing) {
        // Sizes before positions: the layout centres the remaining parts by their new heights.
        enclosing->updateSizeTree(isRowReporter(enclosing));
        enclosing->layout(-1);
    }
    releaseTree();
    release();
}

// ---- scans

void KDBlock::collectSoundIds(std::set<int32_t>& soundIds) const {
    // Followers are covered by the loop, inner lists by recursion; the set keeps an id used twice
    // only once.
    for (const KDBlock* block = this; block; block = block->next) {
        if (block->type == KDBlockType::VALUE && block->value &&
            referenceKindOf(block->value->getText()) == KDValue::REF_SOUND) {
            int32_t soundId = parseSoundRef(block->value->getText());
            if (soundId > 0) soundIds.insert(soundId);
        }
        for (const KDBlock* head : {block->inputs, block->children, block->elses}) {
            if (head) head->collectSoundIds(soundIds);
        }
    }
}

namespace {
// The first VALUE part of a row, or null when a reporter comes first or there is none.
const KDBlock* firstValuePart(const KDBlock* row) {
    for (const KDBlock* part = row; part; part = part->next) {
        // What a reporter yields is not written in the block, so the row has no fixed value to
        // read.
        if (part->type == KDBlockType::FUNCTION || part->type == KDBlockType::VARIABLE) return nullptr;
        if (part->type == KDBlockType::VALUE && part->value) return part;
    }
    return nullptr;
}

// The shown text is used when it is a known name; otherwise the string kept in the value's JSON,
// if there is one.
std::string sampleName(const KDValue* value, const std::set<std::string>& known) {
    std::string name = value->getText();
    if (!known.count(name) && value->getJson().is_string()) name = value->getJson().get<std::string>();
    return name;
}
}  // namespace

void KDBlock::collectMusicUsage(std::set<float>& tempos, std::set<std::string>& instruments,
                                std::map<float, float>& notes, std::set<std::string>& drums) const {
    const KDModelContext& context = KDModelContext::get();
    for (const KDBlock* block = this; block; block = block->next) {
        if (block->type == KDBlockType::ACTION) {
            const std::string& name = block->getDefinitionId();
            // Only the first nine characters count, so ids with something after them match as
            // well; the instrument and tempo ids must match whole.
            if (name.compare(0, 9, "@playNote") == 0) {
                float pitch = -1;
                float length = -1;
                bool pitchFound = false;
                // The first number that is not negative is the pitch and the next value the
                // length: 60 and 0.5 give notes[60] = 0.5. A reporter before the length ends the
                // search, so nothing is noted. A pitch met again takes the later length.
                for (const KDBlock* part = block->inputs; part; part = part->next) {
                    if (part->type == KDBlockType::FUNCTION || part->type == KDBlockType::VARIABLE) break;
                    if (part->type != KDBlockType::VALUE || !part->value) continue;
                    float number = static_cast<float>(part->value->getNumber());
                    if (!pitchFound) {
                        pitch = number;
                        pitchFound = pitch >= 0;
                    } else {
                        length = number;
                        break;
                    }
                }
                if (pitch >= 0 && length >= 0) notes[pitch] = length;
            } else if (name.compare(0, 9, "@playDrum") == 0) {
                if (const KDBlock* part = firstValuePart(block->inputs)) {
                    drums.insert(sampleName(part->value, context.drumNames()));
                }
            } else if (name == "@setInstrument") {
                if (const KDBlock* part = firstValuePart(block->inputs)) {
                    instruments.insert(sampleName(part->value, context.instrumentNames()));
                }
            } else if (name == "setTempo") {
                if (const KDBlock* part = firstValuePart(block->inputs)) {
                    float tempo = static_cast<float>(part->value->getNumber());
                    if (tempo >= 0) tempos.insert(tempo);
                }
            }
        }
        // Actions stand in bodies, so the input rows need no search of their own.
        for (const KDBlock* head : {block->children, block->elses}) {
            if (head) head->collectMusicUsage(tempos, instruments, notes, drums);
        }
    }
}

// Writes the blocks as text: an id "a" with the value 5 and a body holding "b" gives "a(5,){b;};",
// as long as the value has no id of its own. Without `follow` only the first block is written,
// with its inputs but without bodies or followers.
void KDBlock::appendStructureText(std::string& out, const KDBlock* first, bool follow) {
    for (const KDBlock* block = first; block; block = follow ? block->next : nullptr) {
        out += block->getDefinitionId();
        if (block->inputs) {
            out += "(";
            appendStructureText(out, block->inputs, true);
            out += ")";
        }
        if (block->value) out += block->value->getText() + ",";
        if (block->variable) out += block->variable->getDisplayName() + ",";
        if (follow) {
            if (block->children) {
                out += "{";
                appendStructureText(out, block->children, true);
                out += "}";
            }
            if (block->elses) {
                // An empty first body is written out, so that an else always follows a pair of
                // braces.
                if (!block->children) out += "{}";
                out += "else{";
                appendStructureText(out, block->elses, true);
                out += "}";
            }
        }
        if (!block->getDefinitionId().empty()) out += ";";
    }
}

std::string KDBlock::toStructureText(bool follow) const {
    std::string out;
    appendStructureText(out, this, follow);
    return out;
}

// Counts followers and the blocks in bodies, not the parts in input rows: a loop around two
// actions with one action after it makes 4.
int32_t KDBlock::countBlocks(const KDBlock* first) {
    int32_t count = 0;
    for (const KDBlock* block = first; block; block = block->next) {
        count += 1 + countBlocks(block->children) + countBlocks(block->elses);
    }
    return count;
}

// Level 3 hides from everyone. Otherwise a user who has reached `level` sees the block, and for
// the rest it is hidden up to its own hide level: with hideLevel 2 and a user at 0, level 1 is
// hidden and level 3 is not.
bool KDBlock::isHiddenForLevel(int32_t level) const {
    if (hideLevel == 3) return true;
    if (static_cast<int32_t>(KDModelContext::get().userLevel()) >= level) return false;
    return level <= hideLevel;
}

// Writes the first of text, value and variable that is there, a placeholder before the value's
// text, and returns the follower so that the caller can loop on it.
KDBlock* KDBlock::appendPartText(std::ostream& out) const {
    if (!text.empty()) {
        out << text;
    } else if (value) {
        out << " [" << (value->getPlaceholder().empty() ? value->getText() : value->getPlaceholder()) << "] ";
    } else if (variable) {
        out << " [" << variable->getDisplayName() << "] ";
    }
    return next;
}

// Joins the parts one level deep; what is nested inside a part is not written out.
std::string KDBlock::getDisplayText() const {
    if (definitionId.empty()) return "";
    if (variable) return variable->getDisplayName();
    std::ostringstream out;
    for (const KDBlock* head : {inputs, elseLabels, children}) {
        for (const KDBlock* part = head; part; part = part->appendPartText(out)) {
        }
    }
    return out.str();
}

// ---- hit testing

namespace {
bool visibleToFinder(int32_t hideLevel, int32_t userLevel) {
    if (hideLevel <= 1) return true;
    return hideLevel == 2 && userLevel >= 2;
}

// Stricter than the finder at level 1: a user at level 0 can pick up from such a program but not
// attach to it.
bool visibleToAttach(int32_t hideLevel, int32_t userLevel) {
    if (hideLevel <= 0) return true;
    if (hideLevel == 1) return userLevel >= 1;
    return hideLevel == 2 && userLevel >= 2;
}

// A touch on a block's delete badge belongs to the badge: the block under it is not also picked up.
bool badgePressed(const KDBlock* block) {
    return block->deletable && block->deleteButton && block->deleteButton->touchId >= 0;
}

// The view's place wins when there is one, so that a touch is compared with what is on the screen.
float blockTop(const KDBlock* block) {
    return block->mainNode ? block->mainNode->getPosition().y : block->position.y;
}

// `top` is the upper edge and the frame reaches down from it: at left 100, top 200 and 60 x 35, it
// takes x from 97 to 163 and y from 162 to 203.
bool inFrame(const engine::Vec2& point, float left, float top, float width, float height) {
    return left - kHitMargin <= point.x && point.x <= left + width + kHitMargin &&
           top - height - kHitMargin <= point.y && point.y <= top + kHitMargin;
}

struct Zone {
    float left, right, bottom, top;
    // Zones that merely touch at an edge do not overlap.
    bool overlaps(const Zone& other) const {
        return left < other.right && other.left < right && top > other.bottom && other.top > bottom;
    }
};
}  // namespace

// Gathers the wanted kinds from a chain and everything in its bodies. Input rows are entered only
// for values or reporters, and never for statements.
void KDBlock::collectCandidates(KDBlock* first, BlockSet& candidates, bool statements, bool reporters,
                                bool variables, bool values) {
    for (KDBlock* block = first; block; block = block->next) {
        KDBlockType kind = block->type;
        if ((statements && (isStatementType(kind) || isHat(kind))) || (reporters && kind == KDBlockType::FUNCTION) ||
            (variables && kind == KDBlockType::VARIABLE) ||
            (values && (kind == KDBlockType::VALUE || kind == KDBlockType::ADD_VALUE))) {
            candidates.insert(block);
        }
        if (block->inputs && (values || reporters)) {
            collectCandidates(block->inputs, candidates, false, reporters, variables, values);
        }
        if (block->children) collectCandidates(block->children, candidates, statements, reporters, variables, values);
        if (block->elses) collectCandidates(block->elses, candidates, statements, reporters, variables, values);
    }
}

// With `topOnly` the whole frame of a visible program's first block counts; otherwise the deepest
// block under the point is returned. Null when nothing is hit.
KDBlock* KDBlock::findBlockAt(const BlockSet& programs, const engine::Vec2& point, bool topOnly) {
    if (topOnly) {
        for (KDBlock* top : programs) {
            if (top->mainNode && !top->mainNode->isVisible()) continue;
            if (!inFrame(point, top->position.x, blockTop(top), top->size.width, top->size.height)) continue;
            if (!badgePressed(top)) return top;
        }
        return nullptr;
    }
    int32_t userLevel = static_cast<int32_t>(KDModelContext::get().userLevel());
    BlockSet candidates;
    for (KDBlock* top : programs) {
        if (visibleToFinder(top->hideLevel, userLevel)) collectCandidates(top, candidates, true, true, true, true);
    }
    KDBlock* found = nullptr;
    for (KDBlock* candidate : candidates) {
        // A block with inputs is hit only on its head row, so a touch in a loop's body reaches the
        // blocks there and not the loop.
        float height = candidate->inputs ? candidate->inputsSize.height : candidate->size.height;
        if (!inFrame(point, candidate->position.x, blockTop(candidate), candidate->size.width, height)) continue;
        if (badgePressed(candidate)) continue;
        // The deeper block lies on top: a value wins over the action that holds it.
        if (!found || candidate->depth > found->depth) found = candidate;
    }
    return found;
}

KDBlock* KDBlock::findAttachTarget(const BlockSet& programs, KDBlock* dragged, const engine::Vec2& point,
                                   int32_t* place) {
    // The dragged chain's stored positions may lag behind the drag; this offset carries them to
    // `point`, the upper left corner it is tried at.
    const float dx = point.x - dragged->position.x;
    const float dy = point.y - dragged->position.y;
    const bool reporter = isRowReporter(dragged);
    int32_t userLevel = static_cast<int32_t>(KDModelContext::get().userLevel());
    BlockSet candidates;
    for (KDBlock* top : programs) {
        if (!visibleToAttach(top->hideLevel, userLevel)) continue;
        if (reporter) collectCandidates(top, candidates, false, true, true, true);
        else collectCandidates(top, candidates, true, false, false, false);
    }

    if (reporter) {
        const Zone r{point.x, point.x + dragged->size.width, point.y - dragged->size.height, point.y};
        KDBlock* best = nullptr;
        KDBlock* bestValue = nullptr;
        float bestScore = 0;
        float bestValueScore = 0;
        for (KDBlock* c : candidates) {
            if (c->type == KDBlockType::ADD_VALUE || !c->replaceable) continue;
            KDBlock* first = c;
            while (first->prev) first = first->prev;
            // Only a block inside another one is a slot; a loose reporter lying on the workspace
            // is not replaced.
            if (!first->parent) continue;
            const float cx = c->position.x;
            const float cy = c->position.y;
            if (!(cx <= r.right && r.left <= cx + c->size.width && r.bottom <= cy && cy - c->size.height <= r.top)) {
                continue;
            }
            // The lowest sum of squares wins, from the distances between opposite edges: a
            // candidate from 90 to 130 against a dragged block from 100 to 140 gives h = 130 - 100
            // = 30.
            float h = cx <= r.left ? (cx + c->size.width) - r.left : cx - r.right;
            float v = cy <= r.top ? cy - r.bottom : (cy - c->size.height) - r.top;
            float score = h * h + v * v;
            if (!best || score < bestScore) {
                best = c;
                bestScore = score;
            }
            if (c->type == KDBlockType::VALUE && (!bestValue || score < bestValueScore)) {
                bestValue = c;
                bestValueScore = score;
            }
        }
        // A plain value under the dragged block is preferred to a reporter, even one with a better
        // score.
        KDBlock* result = bestValue ? bestValue : best;
        if (result && place) *place = PlaceSlot;
        return result;
    }

    KDBlock* last = dragged->getLast();
    // Nothing may follow such a chain, so it cannot go above a program or in front of blocks that
    // are already there.
    const bool endsInCap = dragged->isCap() || last->isCap();
    const bool hasA = !isHat(dragged->type);
    // The area around the dragged block's top connector: for a point at (100, 200) it spans x from
    // 109 to 131 and y from 191 to 204. Zone b is the same area at the lower edge of the chain's
    // last block.
    const Zone a{point.x + 9, point.x + 31, point.y - 9, point.y + 4};
    const float lastBottom = last->position.y - last->size.height;
    const Zone b{last->position.x + dx + 9, last->position.x + dx + 31, lastBottom + dy - 9, lastBottom + dy + 4};
    const bool hasB = !endsInCap;

    KDBlock* result = nullptr;
    int32_t chosen = 0;
    float bestScore = 0;
    auto consider = [&](KDBlock* c, int32_t candidatePlace, float score) {
        // A place below or inside a block takes over from a chosen PlaceAbove whatever the scores;
        // otherwise the lower score wins and a tie keeps the earlier candidate.
        bool wins = !result || score < bestScore || (candidatePlace != PlaceAbove && chosen == PlaceAbove);
        if (!wins) return;
        result = c;
        chosen = candidatePlace;
        bestScore = score;
    };
    for (KDBlock* c : candidates) {
        const float cx = c->position.x;
        const float cy = c->position.y;
        const float cBottom = cy - c->size.height;
        // Going above is possible only at the start of a loose program that has no hat, as nothing
        // else has a free upper end.
        if (isStatementType(c->type) && !c->prev && !c->parent && hasB) {
            Zone zone{cx + 9, cx + 23, cy - 5, cy};
            if (b.overlaps(zone)) {
                float sx = b.left - cx + 9;
                float sy = b.top - cy;
                consider(c, PlaceAbove, sx * sx + sy * sy);
            }
        }
        if (!hasA) continue;
        // Followers of the candidate would end up below the dragged chain, so a chain that ends in
        // a cap fits only after a last block.
        if ((isStatementType(c->type) || isHat(c->type)) && !c->isCap() && !(c->next && endsInCap)) {
            Zone zone{cx + 9, cx + 23, cBottom - 5, cBottom};
            if (a.overlaps(zone)) {
                float sx = a.left - cx + 9;
                float sy = a.top - cy - c->size.height;
                consider(c, PlaceAfter, sx * sx + sy * sy);
            }
        }
        // The opening of the body lies just under the head row; blocks already inside would move
        // below the dragged chain, so the same rule on caps holds.
        if (isLoopish(c->type) && !(c->children && endsInCap)) {
            float rowHeight = c->inputsSize.height;
            Zone zone{cx + 24, cx + 38, cy - rowHeight - 5, cy - rowHeight};
            if (a.overlaps(zone)) {
                float sx = a.left - cx + 24;
                float sy = a.top - cy - rowHeight;
                consider(c, PlaceChildren, sx * sx + sy * sy);
            }
        }
        if (c->type == KDBlockType::IFELSE && !(c->elses && endsInCap)) {
            // Distance from the block's top to its else body: a row of 36, an else row of 36 and
            // an empty first body of 17 put it 89 down.
            float e = c->inputsSize.height + c->elseLabelsSize.height + c->childrenSize.height;
            Zone zone{cx + 28, cx + 42, cy - e - 5, cy - e};
            if (a.overlaps(zone)) {
                float sx = a.left - cx + 28;
                float sy = a.top - cy - e;
                consider(c, PlaceElse, sx * sx + sy * sy);
            }
        }
    }
    // Without a target `place` is left as it was, so the caller has to look at the result first.
    if (result && place) *place = chosen;
    return result;
}
