/*
 * Shows a character's block templates in a scrolling list beside a column of category tabs, and
 * lets a chooser reorder or cut down that list. setCharacter fills the templates and the show
 * list; rebuild must follow to pick the templates for the current mode, stack them and place the
 * tabs. rebuild ends in updateLayout, which sizes both columns and applies a pulled width again.
 * In the chooser a touch drags a template, arrange makes room for it, and the drop edits the show
 * list. The modified flag links these steps: once it is set, an empty show list stays empty.
 */
#include "editor/KDBlockPickerLayer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/MoveBy.h"
#include "engine/actions/Sequence.h"
#include "engine/events/Touch.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/KDLog.h"
#include "foundation/Settings.h"
#include "model/KDCharacter.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "ui/KDButton.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

namespace {

constexpr int kHighlightTag = 999;
// Marks the timer that ends an arrangement, so that a newer arrangement can stop it and start its
// own.
constexpr int kArrangeActionTag = 998;
constexpr float kHiddenX = -10200;
constexpr float kDragThreshold = 16;
const engine::Color3B kAccent(2, 182, 135);

int32_t currentUserLevel() { return static_cast<int32_t>(KDModelContext::get().userLevel()); }

// The match is case-sensitive and looks anywhere in the id, so an id with only a lower-case
// "sound" does not count.
bool isSoundTemplate(const KDBlock* block) { return block->getDefinitionId().find("Sound") != std::string::npos; }

bool isPoseTemplate(const KDBlock* block) {
    const std::string& id = block->getDefinitionId();
    return id.find("pose") != std::string::npos || id.find("Pose") != std::string::npos;
}

// Shown in the list: built and not hidden by the category filter.
bool isViewShown(const KDBlock* block) { return block->viewBuilt && block->mainNode && block->mainNode->isVisible(); }

void setButtonEnabled(KDButton* button, bool enabled) {
    if (!button) return;
    button->enabled = enabled;
    button->setOpacity(enabled ? 255 : 60);
}

// Moves the block's model at once and lets its nodes follow over the duration.
void slideBlockTo(KDBlock* block, const engine::Vec2& target, float duration) {
    const engine::Vec2 delta = target - block->position;
    block->stopActionsOnNodes(nullptr);
    block->moveBy(delta);
    block->hasPosition = true;
    if (duration <= 0) return;
    std::function<void(KDBlock*)> slide = [&](KDBlock* part) {
        part->forEachNode(
            [&](engine::Node* node) {
                // The model has already moved by delta, so each node is put back by the same
                // amount and then runs forward. For a target 50 lower, the block counts as 50
                // lower at once while its nodes start at the old place and glide down.
                node->setPosition(node->getPosition() - delta);
                node->runAction(engine::MoveBy::create(duration, delta));
            },
            slide);
    };
    slide(block);
}

}  // namespace

KDBlockPickerLayer* KDBlockPickerLayer::create(engine::Node* owner, const engine::Size& size, bool chooser) {
    auto* layer = new KDBlockPickerLayer();
    if (!layer->init(owner, size, chooser)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool KDBlockPickerLayer::init(engine::Node* ownerNode, const engine::Size& size, bool chooser) {
    if (!engine::Layer::init()) return false;
    owner = ownerNode;
    setContentSize(size);
    width = size.width;
    const float height = size.height;

    tabColumn = KDScrollingLayer::create(kTabColumnWidth, height);
    tabColumn->contentBounds = engine::Rect(0, 0, kTabColumnWidth, height);
    tabColumn->scrollsHorizontally = false;
    tabColumn->scrollsVertically = true;
    tabColumn->setBackgroundColor(engine::Color4B(237, 237, 237, 255));
    tabColumn->setPosition(0, 0);
    // Content hangs down from the container's origin at negative y, so the origin sits at the
    // layer's top edge. The block list below is set up in the same way.
    tabColumn->container->setPosition(0, height);
    tabColumn->setName("tabs");
    addChild(tabColumn, 101);

    blockList = KDScrollingLayer::create(width - kTabColumnWidth, height);
    blockList->contentBounds = engine::Rect(0, 0, width, height);
    blockList->scrollsHorizontally = false;
    blockList->scrollsVertically = true;
    blockList->setBackgroundColor(engine::Color4B(255, 255, 255, 255));
    blockList->setPosition(kTabColumnWidth, 0);
    blockList->container->setPosition(0, height);
    blockList->setName("palette");
    addChild(blockList, 100);

    const float r = KDScaleFactors::resourceScaleFactor();
    listBackground = createScale9Sprite("kuvo_rect_radius8.png");
    if (listBackground) {
        listBackground->setColor(engine::Color3B::WHITE);
        listBackground->setScale(1 / r);
        listBackground->setAnchorPoint(engine::Vec2(0, 1));
        listBackground->setPosition(0, 0);
        // The lowest possible z-order keeps the background behind every template, whatever depth a
        // template is laid out at.
        blockList->container->addChild(listBackground, INT32_MIN);
    }

    if (chooser) {
        okButton = KDButton::createRoundedButton(engine::Size(48, 48), "", 16, "OK", kAccent, engine::Color3B::WHITE);
        if (okButton) {
            okButton->setCallback([this](KDButton*) { applyChoice(); });
            blockList->addChild(okButton, 102);
            setOkEnabled(false);
        }
        if (engine::Sprite* trash = createSprite("program_button_trash.png")) {
            const float trashWidth = trash->getContentSize().width;
            if (trashWidth > 0) trash->setScale(48 / trashWidth);
            trashButton = KDButton::createAnchored(trash, engine::Vec2::ANCHOR_MIDDLE);
            trashButton->setCallback([this](KDButton*) { emptyChoice(); });
            blockList->addChild(trashButton, 102);
        }
        // Only the chooser handles the list's touches itself. Otherwise the delegate is left unset
        // here, and the touch methods below return at once.
        blockList->delegate = this;
    } else {
        deleteOverlay = engine::LayerColor::create(engine::Color4B(51, 57, 54, 200), width, height);
        deleteOverlay->setVisible(overlayVisible);
        if ((deleteIcon = createSprite("ic_delete_white_36dp.png"))) {
            deleteIcon->setScale(2 / r);
            deleteIcon->setColor(engine::Color3B(237, 232, 219));
            deleteIcon->setPosition(width / 2, height / 2);
            deleteOverlay->addChild(deleteIcon);
        }
        addChild(deleteOverlay, 103);
    }
    onScrollingLayerResized(blockList);
    return true;
}

KDBlockPickerLayer::~KDBlockPickerLayer() {
    selectedGroup = 1;
    // The list is missing when init failed before building it. The delegate is cleared before the
    // reset so that the list cannot call back into a layer that is being destroyed.
    if (blockList) {
        blockList->delegate = nullptr;
        blockList->reset();
    }
    setCharacter(nullptr, false);
}

// Replaces the earlier ids; a value that is no array leaves none, and entries that are not strings
// are skipped. For a chooser this has to come before setCharacter, which may seed the show list
// from these ids.
void KDBlockPickerLayer::setAllowedIds(const nlohmann::json& ids) {
    allowedIds.clear();
    if (!ids.is_array()) return;
    for (const nlohmann::json& id : ids) {
        if (id.is_string()) allowedIds.push_back(id.get<std::string>());
    }
}

void KDBlockPickerLayer::releaseTemplates() {
    KDBlock::BlockSet released;
    // The set is swapped out and the other collections are emptied first, because they hold plain
    // pointers to the same blocks. Each release below balances the retain made in setCharacter.
    released.swap(templates);
    templatesById.clear();
    candidates.clear();
    shownBlocks.clear();
    showList.clear();
    pressedTemplate = draggedTemplate = nullptr;
    for (KDBlock* block : released) {
        block->destroyViewTree();
        block->release();
    }
}

// Drops the previous character's templates before taking the new ones, and a null character leaves
// the palette empty. With cloneTemplates the palette works on copies; without it, it shares and
// retains the character's own definitions, so view and position changes made here touch those very
// blocks.
void KDBlockPickerLayer::setCharacter(KDCharacter* character, bool cloneTemplates) {
    releaseTemplates();
    modified = false;
    setOkEnabled(false);
    if (!character) return;

    soundBlocksEnabled = std::any_of(character->sounds.begin(), character->sounds.end(),
                                     [](const KDSound* sound) { return sound->hasFile(); });
    // Pose blocks need at least two existing pose images, while a single sound with a file is
    // enough for the sound blocks.
    poseBlocksEnabled = std::count_if(character->poses.begin(), character->poses.end(),
                                      [](const KDPoseImage* pose) { return pose->exists(); }) >= 2;

    for (KDBlock* definition : character->allDefinitions()) {
        KDBlock* block = definition;
        if (cloneTemplates) {
            block = KDBlock::clone(definition);
            KDBlock::cloneLinked(definition, block);
        }
        if (templates.insert(block).second) block->retain();
        templatesById.emplace(block->getDefinitionId(), block);
    }
    for (KDBlock* shown : character->showBlocks) {
        // Looked up by id because the character's show list may point at the original definitions
        // while this palette holds clones. Ids without a template are dropped.
        if (KDBlock* found = findTemplate(shown->getDefinitionId())) showList.push_back(found);
    }
    if (isChooser() && showList.empty()) {
        for (const std::string& id : allowedIds) {
            if (KDBlock* found = findTemplate(id)) showList.push_back(found);
        }
    }
}

// Tries the exact id first, then the same id with "@" in front. For "jump" with only "@jump"
// present, it returns that template and sets its callName to "jump", so a lookup can change the
// template. An id that is empty or already starts with "@" gets no second try.
KDBlock* KDBlockPickerLayer::findTemplate(const std::string& definitionId) {
    auto found = templatesById.find(definitionId);
    if (found != templatesById.end()) return found->second;
    if (definitionId.empty() || definitionId[0] == '@') return nullptr;
    found = templatesById.find("@" + definitionId);
    if (found == templatesById.end()) return nullptr;
    found->second->callName = definitionId;
    return found->second;
}

void KDBlockPickerLayer::rebuild(bool keepScroll) {
    const float height = getContentSize().height;
    engine::Node* list = blockList->container;
    const float rememberedY = list->getPositionY();
    // Only the templates shown last time lose their views. Those the category filter hid keep
    // theirs and take the addViewTo branch below when they are candidates again.
    for (KDBlock* block : shownBlocks) block->destroyViewTree();
    candidates.clear();
    shownBlocks.clear();

    // The key decides the place from top to bottom. In index only the presence of a block matters:
    // it keeps extraPass from listing a template twice.
    std::map<int32_t, KDBlock*> order;
    std::map<KDBlock*, int32_t> index;
    int32_t counter = 0;
    const int32_t userLevel = currentUserLevel();
    auto refusedByAssets = [this](const KDBlock* block) {
        return (!soundBlocksEnabled && isSoundTemplate(block)) || (!poseBlocksEnabled && isPoseTemplate(block));
    };
    auto addTemplate = [&](KDBlock* block) {
        if (!block || refusedByAssets(block)) return;
        order[counter] = block;
        index[block] = counter + 1;
        ++counter;
    };
    // Adds the templates not listed yet, after the chosen ones and in order of id. With 3 chosen
    // templates under keys 0 to 2, a template with id 5 gets key 8. Hide level 3 is left out for
    // everybody, level 2 for users below level 2.
    auto extraPass = [&]() {
        for (auto& [id, block] : templatesById) {
            if (block->hideLevel == 3 || (userLevel < 2 && block->hideLevel >= 2) || index.count(block)) continue;
            if (refusedByAssets(block)) continue;
            order[block->id + counter] = block;
            index[block] = block->id + counter + 1;
        }
    };
    auto hasNewBlock = [](const std::vector<KDBlock*>& blocks) {
        return std::any_of(blocks.begin(), blocks.end(), [](const KDBlock* b) { return b->type == KDBlockType::NEW; });
    };

    // Mode 0 takes the show list, else the allowed ids, else the templates not hidden for level 1.
    // Mode 1 takes the ids from the settings and adds the remaining templates. Other values list
    // the templates by id without the sound, pose or level filters.
    if (mode == 0) {
        if (!showList.empty()) {
            for (KDBlock* block : showList) addTemplate(block);
            // A NEW template in the list also brings in the templates that were not chosen, as far
            // as their hide level and the character's sounds and poses allow.
            if (hasNewBlock(showList)) extraPass();
        } else if (!modified) {
            if (!allowedIds.empty()) {
                std::vector<KDBlock*> allowed;
                for (const std::string& id : allowedIds) {
                    if (KDBlock* found = findTemplate(id)) allowed.push_back(found);
                }
                for (KDBlock* block : allowed) addTemplate(block);
                if (hasNewBlock(allowed)) extraPass();
            } else {
                for (KDBlock* block : templates) {
                    if (block->isHiddenForLevel(1) || refusedByAssets(block)) continue;
                    order[block->id] = block;
                    index[block] = block->id + 1;
                }
            }
        }
    } else if (mode == 1) {
        for (const std::string& id : Settings::availableBlockIds(999, 1)) addTemplate(findTemplate(id));
        extraPass();
    } else {
        for (KDBlock* block : templates) order[block->id] = block;
    }

    const size_t count = order.size();
    // Templates are stacked downwards with 10 between them. Heights of 40 and 60 put them at y -10
    // and -60 and leave y at -130, which gives a content height of 134 below.
    float y = -10;
    widestTemplate = 0;
    for (auto& [key, block] : order) {
        candidates.insert(block);
        if (!block->viewBuilt) {
            block->updateSizeTree(block->type == KDBlockType::FUNCTION || block->type == KDBlockType::VARIABLE);
            block->buildView(list);
        } else {
            block->addViewTo(list);
        }
        block->updateRunHighlight(false);
        for (KDBlock* head : {block->inputs, block->elseLabels, block->children, block->elses}) {
            if (head) head->showViewTree(list, true);
        }
        block->moveTo(engine::Vec2(10, y));
        block->hasPosition = true;
        block->layout(-1);
        // The tab is made before the category filter, so that categories whose templates are
        // hidden just now can still be selected.
        getOrCreateTab(block->group);
        if (count > kCategoryThreshold && tabGroup(block->group) != selectedGroup) {
            block->setNodesVisible(false);
            continue;
        }
        block->setNodesVisible(true);
        shownBlocks.push_back(block);
        widestTemplate = std::max(widestTemplate, block->size.width);
        maxZ = std::max(maxZ, block->depth);
        y -= block->size.height + 10;
    }
    blockList->contentBounds = engine::Rect(0, 0, 0, 4 - y);
    // A container y equal to the height shows the top of the list, and larger values are scrolled
    // further down. The kept position is therefore never allowed below the height.
    list->setPositionY(keepScroll ? std::max(rememberedY, height) : height);

    engine::Node* tabList = tabColumn->container;
    auto* highlight = static_cast<engine::ui::Scale9Sprite*>(tabList->getChildByTag(kHighlightTag));
    if (!highlight) {
        const float r = KDScaleFactors::resourceScaleFactor();
        if ((highlight = createScale9Sprite("kuvo_rect_radius8.png"))) {
            highlight->setColor(engine::Color3B::WHITE);
            // The image is sized in resource pixels and scaled back by 1 / r. With r at 2 it is
            // 204 by 84, shown as 102 by 42; the list background is sized in the same way.
            highlight->setContentSize(engine::Size(102, 42) * r);
            highlight->setScale(1 / r);
            tabList->addChild(highlight, -1, kHighlightTag);
        }
    }
    float tabY = -29;
    for (KDBlock::Group group = 0; group < 12; ++group) {
        KDButton* tab = tabs[group];
        if (!tab) continue;
        // In mode 0 the tab of group 9 takes the look of group 8 when each of its candidates is a
        // variable or the defineVariable block. The name changes together with the content because
        // onTabTapped finds the group by the tab's name.
        if (mode == 0 && group == 9) {
            bool anyNew = false, allVariables = true;
            for (KDBlock* block : candidates) {
                if (block->group != 9) continue;
                anyNew = true;
                if (block->type != KDBlockType::VARIABLE && block->getDefinitionId() != "defineVariable") allVariables = false;
            }
            const KDBlock::Group shown = anyNew && allVariables ? 8 : 9;
            const std::string name = KDBlock::getGroupName(shown);
            if (tab->getName() != name) {
                tab->setContent(KDBlock::createGroupTab(shown));
                tab->setName(name);
            }
        }
        tab->setPosition(51, tabY);
        if (group == selectedGroup) {
            if (highlight) highlight->setPosition(55, tabY);
            tab->setOpacity(255);
        } else {
            tab->setOpacity(200);
        }
        // Only existing tabs take up a row, so the column has no holes. Three tabs stand at -29,
        // -71 and -113, and the content height becomes 155.
        tabY -= 42;
    }
    tabColumn->contentBounds = engine::Rect(0, 0, kTabColumnWidth, -tabY);
    updateLayout();
}

// Tabs are made on first need and reused by later rebuilds. Returns null for a group outside the
// array or when no button could be made.
KDButton* KDBlockPickerLayer::getOrCreateTab(KDBlock::Group group) {
    group = tabGroup(group);
    if (group < 0 || group >= static_cast<KDBlock::Group>(tabs.size())) return nullptr;
    if (tabs[group]) return tabs[group];
    KDButton* tab = KDBlock::createGroupTabButton(group);
    if (!tab) return nullptr;
    tab->setTag(kTabTag);
    tab->setCallback([this](KDButton* tapped) { onTabTapped(tapped); });
    tabColumn->container->addChild(tab);
    tabs[group] = tab;
    return tab;
}

KDButton* KDBlockPickerLayer::getTab(KDBlock::Group group) const {
    group = tabGroup(group);
    return group >= 0 && group < static_cast<KDBlock::Group>(tabs.size()) ? tabs[group] : nullptr;
}

void KDBlockPickerLayer::onTabTapped(KDButton* tab) {
    const std::string name = tab ? tab->getName() : "";
    KDLog("tab_select=%s", name.c_str());
    selectedGroup = tabGroup(KDBlock::getGroupByName(name));
    rebuild(false);
    // Called after the rebuild, so the listener finds the list already showing the new category.
    if (onGroupSelected) onGroupSelected(selectedGroup);
}

void KDBlockPickerLayer::updateLayout() {
    const float height = getContentSize().height;
    tabColumn->setVisible(isVisible());
    blockList->setVisible(isVisible());
    if (!isVisible()) {
        // Besides being moved away, both columns get zero width, so getPaletteWidth gives 0 for a
        // hidden palette.
        tabColumn->setContentSize(engine::Size(0, height));
        tabColumn->setPositionX(kHiddenX);
        blockList->setContentSize(engine::Size(0, height));
        blockList->setPositionX(kHiddenX);
    } else if (candidates.size() > kCategoryThreshold) {
        blockList->setPositionX(kTabColumnWidth);
        blockList->setContentSize(engine::Size(fittedListWidth(), height));
        tabColumn->setPositionX(0);
        tabColumn->setContentSize(engine::Size(kTabColumnWidth, height));
    } else {
        // Without the tab column the list takes the palette's whole width, so that the block area
        // starts beside the asset tab bar and not under it.
        blockList->setPositionX(0);
        blockList->setContentSize(engine::Size(fittedListWidth(), height));
        tabColumn->setPositionX(kHiddenX);
        tabColumn->setContentSize(engine::Size(0, height));
    }
    // Called directly because init makes this layer the list's delegate only in the chooser; the
    // background, buttons and overlay have to follow in both uses.
    onScrollingLayerResized(blockList);
    if (isVisible() && pulledWidth >= 0) setVisibleWidth(pulledWidth);
}

// The list never gets narrower than its share of the palette's width, but it grows for a wide
// template. With a share of 300 and a widest template of 310 it becomes 330. Only templates shown
// by the last rebuild count.
float KDBlockPickerLayer::fittedListWidth() const {
    const float tabWidth = candidates.size() > kCategoryThreshold ? kTabColumnWidth : 0;
    // A template stands 10 from the list's left edge; as much room stays at its right.
    return std::max(width - tabWidth, widestTemplate + 20);
}

float KDBlockPickerLayer::limitPullWidth(float requested, float minimum, float maximum) {
    // The minimum wins when the limits cross: a request of 500 with minimum 200 and maximum 150
    // gives 200.
    return std::max(minimum, std::min(requested, maximum));
}

void KDBlockPickerLayer::pullToWidth(float requested, float minimum, float maximum) {
    // Remembered so that updateLayout can apply it again after each rebuild; a negative value
    // there means no pulled width.
    pulledWidth = limitPullWidth(requested, minimum, maximum);
    setVisibleWidth(pulledWidth);
}

// Places everything that depends on the two columns' current sizes, whichever layer is passed. The
// background is at least as tall as the palette, so a short list leaves no bare strip.
void KDBlockPickerLayer::onScrollingLayerResized(KDScrollingLayer*) {
    const engine::Size list = blockList->getContentSize();
    const engine::Size tab = tabColumn->getContentSize();
    if (listBackground) {
        const float r = KDScaleFactors::resourceScaleFactor();
        const float backgroundHeight = std::max(getContentSize().height, blockList->contentBounds.size.height + 4);
        listBackground->setContentSize(engine::Size(list.width, backgroundHeight) * r);
    }
    if (okButton) okButton->setPosition(list.width - 30, list.height - 30);
    if (trashButton) trashButton->setPosition(list.width - 30, list.height - 80);
    if (deleteOverlay) {
        deleteOverlay->setContentSize(engine::Size(tab.width + list.width, list.height));
        if (deleteIcon) deleteIcon->setPosition((tab.width + list.width) / 2, list.height / 2);
    }
}

void KDBlockPickerLayer::setVisibleWidth(float visibleWidth) {
    if (visibleWidth < 0) return;
    const float height = getContentSize().height;
    const float tabWidth = candidates.size() > kCategoryThreshold ? kTabColumnWidth : 0;
    // The tab column keeps its width as long as it fits, and the list gets the rest. Were the
    // column 100 wide, a width of 260 would leave 160 for the list, while a width of 80 would
    // shrink the column to 80 and the list to 0.
    const float rest = visibleWidth - tabWidth;
    engine::Size tabSize(visibleWidth, height), listSize(0, height);
    if (rest > 0) {
        tabSize = engine::Size(tabWidth, height);
        listSize = engine::Size(rest, height);
    }
    for (auto [layer, size] : {std::pair<KDScrollingLayer*, engine::Size>{tabColumn, tabSize}, {blockList, listSize}}) {
        if (size.width < 0 || size.height < 0) continue;
        layer->setContentSize(size);
        if (layer->delegate) layer->delegate->onScrollingLayerResized(layer);
    }
}

void KDBlockPickerLayer::setHeight(float height) {
    setContentSize(engine::Size(getContentSize().width, height));
    for (KDScrollingLayer* layer : {tabColumn, blockList}) {
        layer->setContentSize(engine::Size(layer->getContentSize().width, height));
        layer->contentBounds.size.height = height;
    }
    // rebuild sets only the list's container back to the top edge, so the tab container has to be
    // moved to the new height here.
    tabColumn->container->setPositionY(height);
    rebuild(false);
}

float KDBlockPickerLayer::getPaletteWidth() const {
    return tabColumn->getContentSize().width + blockList->getContentSize().width;
}

bool KDBlockPickerLayer::containsTouch(engine::Touch* touch) const {
    if (!touch || !isVisible()) return false;
    return isTouchInside(blockList, touch) || isTouchInside(tabColumn, touch);
}

void KDBlockPickerLayer::setOverlayVisible(bool visible) {
    if (visible == overlayVisible) return;
    overlayVisible = visible;
    if (deleteOverlay && getPaletteWidth() > 0) deleteOverlay->setVisible(visible);
}

// Restacks the shown templates from top to bottom by their current y, so a dragged template takes
// the place it was moved to. While an arrangement runs, further calls are ignored unless they
// bring both a dragged block and a touch; the chooser's moves pass no touch and so restack at most
// once per duration.
void KDBlockPickerLayer::arrange(KDBlock* dragged, engine::Touch* touch, float duration, float gap) {
    if (arranging && !(dragged && touch)) return;
    arranging = true;
    std::stable_sort(shownBlocks.begin(), shownBlocks.end(),
                     [](const KDBlock* a, const KDBlock* b) { return a->position.y > b->position.y; });
    const float touchY = touch ? blockList->container->convertTouchToNodeSpace(touch).y : 0;
    float y = -10;
    for (KDBlock* block : shownBlocks) {
        const float h = block->size.height + 10;
        // Opens a gap at the row under the touch. With y at -10 and a template 40 high the row is
        // 50, so a touch at -30 moves this template down to -60 when gap is 0, and the next one to
        // -110.
        if (touch && y - h <= touchY && touchY <= y) y -= gap > 0 ? 10 + gap : h;
        if (block != dragged) {
            const engine::Vec2 target(10, y);
            const engine::Vec2 offset = target - block->position;
            // During a drag a template within 10 of its target stays put, which avoids restarting
            // tiny slides. Without a dragged block each one is moved exactly into place.
            if (!dragged || offset.dot(offset) > 100) slideBlockTo(block, target, duration);
        }
        // The dragged template uses up its row as well, which leaves a hole where it would land.
        y -= h;
        maxZ = std::max(maxZ, block->depth);
    }
    blockList->stopAllActionsByTag(kArrangeActionTag);
    auto* done = engine::Sequence::create(engine::DelayTime::create(duration),
                                          engine::CallFunc::create([this] { arranging = false; }));
    done->setTag(kArrangeActionTag);
    blockList->runAction(done);
}

// ---- the chooser's own editing

bool KDBlockPickerLayer::onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) {
    if (!isChooser() || !touch) return false;
    touchStartPoint = lastTouchPoint = convertTouchToNodeSpace(touch);
    if (layer == blockList && isTouchInside(blockList, touch)) {
        pressedTemplate = KDBlock::findBlockAt(candidates, blockList->container->convertTouchToNodeSpace(touch), true);
    }
    return false;
}

bool KDBlockPickerLayer::onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) {
    if (!isChooser() || !touch || layer != blockList) return false;
    const engine::Vec2 point = convertTouchToNodeSpace(touch);
    // A drag starts only with more than 16 sideways and less than 16 up or down: a move of (20, 5)
    // picks the template up, (20, 18) does not. This keeps vertical scrolling from pulling
    // templates out.
    if (pressedTemplate && !draggedTemplate && std::fabs(point.x - touchStartPoint.x) > kDragThreshold &&
        std::fabs(point.y - touchStartPoint.y) < kDragThreshold) {
        draggedTemplate = pressedTemplate;
        draggedTemplate->layout(maxZ + 10);
        pressedTemplate = nullptr;
    }
    if (!draggedTemplate) return false;
    // lastTouchPoint still holds the start of the touch at the first step, so the template catches
    // up with the whole distance moved before the drag began.
    draggedTemplate->moveBy(point - lastTouchPoint);
    lastTouchPoint = point;
    arrange(draggedTemplate, nullptr, 0.2f, 0);
    return true;
}

bool KDBlockPickerLayer::onScrollingLayerTouchEnded(KDScrollingLayer*, engine::Touch* touch) {
    if (!isChooser()) return false;
    if (!draggedTemplate) {
        pressedTemplate = nullptr;
        return false;
    }
    const engine::Vec2 point = touch ? convertTouchToNodeSpace(touch) : lastTouchPoint;
    const float tabWidth = candidates.size() > kCategoryThreshold ? kTabColumnWidth : 0;
    KDBlock* dragged = draggedTemplate;
    draggedTemplate = pressedTemplate = nullptr;
    // A drop left of the list removes the template from the choice; with the tab column showing,
    // that means over the tabs.
    if (point.x >= tabWidth) {
        // arrange would ignore the settling call while the last 0.2 second arrangement runs, so
        // the call waits that long.
        runAction(engine::Sequence::create(engine::DelayTime::create(arranging ? 0.2f : 0.0f),
                                           engine::CallFunc::create([this] { settleDraggedTemplate(); })));
    } else {
        removeDraggedTemplate(dragged);
    }
    return true;
}

void KDBlockPickerLayer::settleDraggedTemplate() {
    arrange(nullptr, nullptr, 0.1f, 0);
    // The templates on screen come first in their new order, then the listed ones the category
    // filter hides, so these are not lost. From A, B, C, D with B and D hidden, dragging C above A
    // gives C, A, B, D.
    std::vector<KDBlock*> ordered = shownBlocks;
    for (KDBlock* block : showList) {
        if (!isViewShown(block)) ordered.push_back(block);
    }
    showList = ordered;
    modified = true;
    setOkEnabled(true);
}

// Takes the template out of the choice by its id. The block itself stays valid because the
// template set still retains it, and the rebuild closes the gap without scrolling back to the top.
void KDBlockPickerLayer::removeDraggedTemplate(KDBlock* dragged) {
    playEffect("se/cancel.m4a");
    auto sameId = [dragged](const KDBlock* block) { return block->getDefinitionId() == dragged->getDefinitionId(); };
    showList.erase(std::remove_if(showList.begin(), showList.end(), sameId), showList.end());
    shownBlocks.erase(std::remove_if(shownBlocks.begin(), shownBlocks.end(), sameId), shownBlocks.end());
    modified = true;
    setOkEnabled(true);
    dragged->destroyViewTree();
    rebuild(true);
}

// Returns false for a null block, an id without a template or one already listed. It changes only
// the list; the screen follows at the next rebuild.
bool KDBlockPickerLayer::addToShowList(const KDBlock* dragged, engine::Touch* touch) {
    KDBlock* found = dragged ? findTemplate(dragged->getDefinitionId()) : nullptr;
    if (!found || std::find(showList.begin(), showList.end(), found) != showList.end()) return false;
    const float y = touch ? blockList->container->convertTouchToNodeSpace(touch).y : -FLT_MAX;
    // Inserts before the first visible template that lies below the drop. With templates at -10,
    // -60 and -130, a drop at -50 goes before the second. Without a touch nothing lies below, so
    // the template goes to the end.
    auto below = std::find_if(showList.begin(), showList.end(),
                              [y](const KDBlock* listed) { return isViewShown(listed) && listed->position.y < y; });
    showList.insert(below, found);
    modified = true;
    setOkEnabled(true);
    return true;
}

void KDBlockPickerLayer::emptyChoice() {
    // Has to be set before the rebuild, which would otherwise fill the emptied list from the
    // allowed ids or the default templates.
    modified = true;
    setOkEnabled(true);
    showList.clear();
    rebuild(false);
}

void KDBlockPickerLayer::applyChoice() {
    // The listener runs first and can read the edited show list; after that the OK button stays
    // off until the next edit.
    if (onApply) onApply();
    modified = false;
    setOkEnabled(false);
}

void KDBlockPickerLayer::setOkEnabled(bool enabled) { setButtonEnabled(okButton, enabled); }
