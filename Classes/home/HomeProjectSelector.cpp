/*
 * Shows the projects of one or more named selectors as cards and opens the one that is tapped.
 * `initWithNames` must come first; `startLoading` then puts the names on a stack,
 * `loadNextSelector` takes them off one at a time, and `finishLoading` restores the scroll
 * position and reports the cards. Work put off to the main thread goes through `postToMainThread`,
 * which drops it when the list has been destroyed. `stop` ends the list's activity for good: it
 * sets `stopped`, which the loading, message and opening methods check, and cancels the manager's
 * operations.
 */
#include "home/HomeProjectSelector.h"

#include <cstdint>
#include <unordered_map>

#include "editor/KodaraScene.h"
#include "engine/2d/Label.h"
#include "engine/2d/Menu.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/Settings.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "services/KDUserBlockReportManager.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

// The lists alive, by a serial number that is never reused: a post finds its list only while it lives.
std::unordered_map<uint64_t, HomeProjectSelector*>& liveLists() {
    static std::unordered_map<uint64_t, HomeProjectSelector*> lists;
    return lists;
}
// Raised before it is used, so the first list gets 1 and 0 can stand for "no list".
uint64_t nextSerial = 0;
// The way back from a list to its number. An address can be reused by a later list, which is why
// posts carry the number instead.
std::unordered_map<const HomeProjectSelector*, uint64_t>& serials() {
    static std::unordered_map<const HomeProjectSelector*, uint64_t> numbers;
    return numbers;
}

// A user of level 1 is offered Student and Teacher; one of level 2 also gets Developer.
struct LevelChoice {
    const char* text;
    int tag;
    int level;
    int offeredFrom;   // the lowest user level that is offered the item
};
constexpr LevelChoice levelChoices[] = {
    {"Student", 1346, 0, 1},
    {"Teacher", 1345, 1, 1},
    {"Developer", 1347, 2, 2},
};

}  // namespace

HomeProjectSelector::HomeProjectSelector(engine::Node* frameLayer, engine::Node* contentLayer)
    : HomeSelector(frameLayer, contentLayer) {
    // Both maps are filled together and emptied together in the destructor.
    const uint64_t serial = ++nextSerial;
    liveLists()[serial] = this;
    serials()[this] = serial;
}

HomeProjectSelector::~HomeProjectSelector() {
    // Must come before the release below, because it cancels through `projectManager`.
    stop();
    if (projectManager) projectManager->release();
    projectManager = nullptr;
    loadedCallback = nullptr;
    cells.clear();
    selectorStack.clear();
    selectorNames.clear();
    auto found = serials().find(this);
    if (found != serials().end()) {
        liveLists().erase(found->second);
        serials().erase(found);
    }
}

bool HomeProjectSelector::initWithNames(const engine::Size& size, const std::vector<std::string>& names) {
    if (!initWithSize(size)) return false;
    selectorNames = names;
    // Having no manager does not make this fail: loading then ends without cards, and the other
    // methods check for null.
    projectManager = KDProjectManager::forUser(KDSession::get().getCurrentUser());
    // Signing out drops the user's manager; the list keeps its own until it goes.
    if (projectManager) projectManager->retain();
    return true;
}

void HomeProjectSelector::postToMainThread(const std::function<void()>& function) {
    // The number is captured for the check because a plain `this` could not be tested once the
    // list is gone. `function` may itself hold `this`, so it runs after the lookup has succeeded.
    const uint64_t serial = serialNumber();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([serial, function] {
        if (liveLists().count(serial)) function();
    });
}

uint64_t HomeProjectSelector::serialNumber() const {
    auto found = serials().find(this);
    return found == serials().end() ? 0 : found->second;
}

// Number 0 is what `serialNumber` gives for a list that is not registered.
bool HomeProjectSelector::isAlive(uint64_t serial) { return serial != 0 && liveLists().count(serial) > 0; }

std::string HomeProjectSelector::currentSelectorName() {
    return projectManager ? projectManager->currentQuery().selector : std::string();
}

void HomeProjectSelector::showSortMenu(engine::Label* label, const std::function<void(int32_t)>& chosen) {
    if (!label) return;
    const std::string byDate = translate("Sort by date");
    const std::string byName = translate("Sort by name");
    std::vector<KDSelectBoxItem*> rows{KDSelectBoxItem::create(byDate, {nullptr}, byDate, 26, 16),
                                       KDSelectBoxItem::create(byName, {nullptr}, byName, 26, 16)};
    KDSelectBox::show(contentLayer, label, nullptr, rows,
                      [label, byDate, chosen](engine::Ref*, KDObject*, const std::string& value) {
                          playEffect("se/put.m4a");
                          label->setString(value);
                          label->setColor(engine::Color3B(30, 40, 34));   // the lists' ink
                          // The rows use their translated text as their value, so the choice is
                          // told by comparing texts. 1 means by date and 2 by name, the same
                          // numbers `createSortButton` reads from the query.
                          if (chosen) chosen(value == byDate ? 1 : 2);
                          KDSelectBox::close();
                      },
                      nullptr);
}

KDButton* HomeProjectSelector::createSortButton(engine::Label*& label, const std::function<void()>& tapped) {
    const engine::Color3B ink(30, 40, 34);
    const engine::Color3B faint(98, 105, 101);
    engine::Node* face = engine::Node::create();
    face->setContentSize(Size(200, 40));
    if (auto* rounded = createRoundedFace(Size(200, 40))) face->addChild(rounded);
    if (engine::Sprite* icon = createSpriteOfHeight("project_icon_sort.png", 16)) {
        icon->setColor(faint);
        icon->setPosition(32, 20);
        face->addChild(icon);
    }
    // Without a manager, or with another order than 1 or 2, the button shows a plain "Sort" in the
    // faint colour to tell that nothing has been chosen.
    const int32_t order = projectManager ? projectManager->currentQuery().sortOrder : 0;
    const char* text = order == 1 ? "Sort by date" : order == 2 ? "Sort by name" : "Sort";
    // Handed out through the reference parameter so that the caller can give it to `showSortMenu`,
    // which changes its text and colour.
    label = createSizedLabel(translate(text), 16, Size::ZERO);
    if (label) {
        label->setColor(order == 1 || order == 2 ? ink : faint);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(48, 20);
        face->addChild(label);
    }
    KDButton* button = KDButton::createAnchored(face, Vec2::ANCHOR_MIDDLE);
    button->pressScale = 1.0f;
    button->tapCallback = [tapped](KDButton*) {
        if (tapped) tapped();
    };
    return button;
}

KDInputBox* HomeProjectSelector::createTitleSearchBox() {
    engine::Node* face = engine::Node::create();
    face->setContentSize(Size(250, 40));
    face->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    if (auto* rounded = createRoundedFace(Size(250, 40))) face->addChild(rounded);
    if (engine::Sprite* icon = createSpriteOfHeight("project_icon_search.png", 16)) {
        icon->setPosition(32, 20);
        face->addChild(icon);
    }
    KDInputBox* box = KDInputBox::create(frameLayer, this, Size(250, 40), 16, "", face);
    if (!box) return nullptr;
    // The left margin keeps the text clear of the search icon, which is centred at 32.
    box->setHorizontalMargins(48, 16);
    box->maxLength = 50;
    box->setPlaceholder(translate("Title"));
    box->setIgnoreAnchorPointForPosition(false);
    box->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
    box->setCallback([this, box] {
        if (box->textLabel) searchTitle(box->textLabel->getString());
    });
    return box;
}

void HomeProjectSelector::searchTitle(const std::string& title) {
    if (!projectManager) return;
    projectManager->setSearchParameter("title", title);
    KDProjectManager::Query& query = projectManager->currentQuery();
    // The page that was open may not exist in the narrower result, so the search starts again from
    // the first one.
    query.reviewIndex = 0;
    query.currentPage[0] = 1;
    startLoading(true);
}

void HomeProjectSelector::addProjectMenuButton(engine::Node* card, KDProjectRef* project, const Vec2& position) {
    engine::Sprite* gear = createSprite("project_icon_settings.png");
    if (!gear) return;
    // Scales the picture to a width of 22 points whatever its own size: one 44 wide gets 0.5.
    gear->setScale(22.0f / gear->getContentSize().width);
    KDButton* menu = KDButton::createAnchored(gear, Vec2::ANCHOR_MIDDLE);
    menu->setName("projectMenu");
    menu->setPosition(position);
    menu->hitMargin = 20;
    menu->setUserObject(project);
    menu->tapCallback = [this](KDButton* button) {
        // The project is read from the button's user object, so the callback captures nothing but
        // the list.
        if (auto* owner = dynamic_cast<KDProjectRef*>(button->getUserObject())) showProjectMenu(owner);
    };
    card->addChild(menu);
}

void HomeProjectSelector::startLoading(bool fromCache) {
    // Names left on the stack belong to a load in progress; starting over would mix two runs.
    if (stopped || !selectorStack.empty()) {
        KDLog("%s: busy", "HomeProjectSelector::startLoading");
        return;
    }
    // A fresh load forgets the old scroll position and shows the busy indicator. If that is
    // refused, the method returns while the present cards are still in place.
    if (!fromCache) {
        clearScrollPosition();
        if (!showBusy(translate("Loading"))) return;
    }
    scrollLayer->reset();
    removeAllCells();
    useCache = fromCache;
    // Reversed because names are taken from the back: for {a, b} the stack is {b, a}, and a loads
    // first.
    selectorStack.assign(selectorNames.rbegin(), selectorNames.rend());
    loadNextSelector();
}

void HomeProjectSelector::loadNextSelector() {
    if (stopped) return;
    // Without a manager the load still has to finish, so that the busy indicator goes and the
    // loaded callback runs.
    if (selectorStack.empty() || !projectManager) {
        selectorStack.clear();
        finishLoading();
        return;
    }
    const std::string name = selectorStack.back();
    KDLog("%s: %s", "HomeProjectSelector::loadNextSelector", name.c_str());
    selectorStack.pop_back();
    projectManager->setSelector(name);
    projectManager->loadProjects(
        [this](KDProjectManager::Result, const std::vector<KDProjectRef*>& projects) {
            // `stop` cancels running loads, and a completion that arrives afterwards must not add
            // cards.
            if (stopped) return;
            addProjects(projects);
            if (selectorStack.empty()) {
                finishLoading();
            } else {
                // Posted and not called directly, so this completion returns before the manager is
                // switched to the next name. The post is dropped if the list goes in the meantime.
                postToMainThread([this] { loadNextSelector(); });
            }
        },
        useCache);
}

void HomeProjectSelector::finishLoading() {
    // A load from the cache showed no indicator. This must be read before `useCache` is reset
    // below.
    if (!useCache) hideBusy();
    if (KDUser* user = KDSession::get().getCurrentUser()) {
        // After several names the current selector is the last one loaded, so the position of the
        // whole list is kept under that name.
        auto saved = user->scrollPositions.find(currentSelectorName());
        if (saved != user->scrollPositions.end()) scrollLayer->container->setPositionY(saved->second);
    }
    useCache = false;
    if (!loadedCallback) return;
    // The field is emptied before the call, so the callback can set a new one for a further load
    // and is itself called once.
    LoadedCallback callback = std::move(loadedCallback);
    loadedCallback = nullptr;
    std::vector<KDButton*> shown;
    for (engine::Node* item : items) {
        if (auto* cell = dynamic_cast<KDButton*>(item)) shown.push_back(cell);
    }
    callback(shown);
}

void HomeProjectSelector::addProjects(const std::vector<KDProjectRef*>& projects) {
    const std::string content = projectManager ? projectManager->getContent("").name : std::string();
    KDLog("%s: %s, %d", "HomeProjectSelector::addProjects", content.c_str(), static_cast<int>(projects.size()));
    for (KDProjectRef* project : projects) {
        if (project && acceptProject(project)) addProjectCell(project);
    }
}

bool HomeProjectSelector::acceptProject(KDProjectRef* project) {
    // A collaboration project is left out where tie-ups are not allowed. The check against
    // reported works needs a signed-in user with a report manager; without one the project is
    // accepted.
    if (project->collaboration && !isTieUpAllowed()) return false;
    KDUser* user = KDSession::get().getCurrentUser();
    KDUserBlockReportManager* reports = user ? user->getUserBlockReportManager() : nullptr;
    return !reports || !reports->isReportedWork(project->id);
}

bool HomeProjectSelector::isTieUpAllowed() {
    // The first source with an answer decides: the signed-in user, then parental control unless it
    // is negative, then the general setting. With nobody signed in, parental control 0 and a
    // general setting of 1 give false, while -1 and 1 give true.
    if (KDUser* user = KDSession::get().getCurrentUser()) return user->isTieUpAllowed();
    const Settings* settings = Settings::getInstance();
    if (settings->parentalControl.allow_tie_up >= 0) return settings->parentalControl.allow_tie_up > 0;
    return settings->allowTieUp > 0;
}

KDButton* HomeProjectSelector::addProjectCell(KDProjectRef* project) {
    if (!project) return nullptr;
    engine::Node* content = createProjectCell(project);
    if (!content) return nullptr;
    KDButton* cell = KDButton::createAnchored(content, Vec2::ANCHOR_MIDDLE);
    if (!cell) return nullptr;
    // Remembered by project so that `refreshProjectCell` can find the card again.
    cells[project] = cell;
    cell->setName("card:" + project->getName());   // what window scripts press it by
    cell->setUserObject(project);
    cell->tapCallback = [this](KDButton* tapped) { onCellTapped(tapped); };
    cell->longPressMillis = LONG_PRESS_MILLIS;
    cell->rightClickCallback = [this](KDButton* pressed) {
        if (scrollLayer->isScrolling()) return;
        if (auto* pressedProject = dynamic_cast<KDProjectRef*>(pressed->getUserObject())) showProjectMenu(pressedProject);
    };
    // The project's own index is passed along with the card, not the order of arrival.
    addItem(cell, project->index);
    return cell;
}

void HomeProjectSelector::onCellTapped(KDButton* cell) {
    if (scrollLayer->isScrolling()) return;
    auto* project = dynamic_cast<KDProjectRef*>(cell->getUserObject());
    if (!project) return;
    project->retain();
    postToMainThread([this, project] {
        // Asked again because the list may have been stopped or begun to scroll between the tap
        // and this job.
        if (!stopped && !scrollLayer->isScrolling()) {
            // The rules question takes the place of opening here; otherwise the level choice comes
            // next.
            if (asksRulesFirst(project)) {
                showRulesQuestion(project, translate("Open"), translate("Before you check, do you want to learn the rules?"),
                                  project->getSelectorName());
            } else {
                chooseLevelAndOpenProject(project);
            }
        }
        project->release();
    });
}

void HomeProjectSelector::refreshProjectCell(KDProjectRef* project) {
    auto found = cells.find(project);
    if (found == cells.end()) return;
    // Just the picture inside the card is exchanged; the button keeps its place, callbacks and
    // user object. If no new content can be made, the old one stays.
    if (engine::Node* content = createProjectCell(project)) found->second->setContent(content);
}

void HomeProjectSelector::removeAllCells() {
    // The map holds plain pointers to these cards, so it must be emptied along with them.
    removeAllItems();
    cells.clear();
}

void HomeProjectSelector::saveScrollPosition() {
    KDUser* user = KDSession::get().getCurrentUser();
    if (!user || !projectManager) return;
    // `finishLoading` looks the position up under the same name when the list is loaded again.
    user->scrollPositions[currentSelectorName()] = scrollLayer->container->getPositionY();
}

void HomeProjectSelector::clearScrollPosition() {
    KDUser* user = KDSession::get().getCurrentUser();
    if (user && projectManager) user->clearScrollPosition(currentSelectorName());
}

void HomeProjectSelector::showMessage(const std::string& title, const std::string& message,
                                      const std::function<void(int)>& onButton) {
    if (stopped) return;
    // Without a callback of the caller's, the OK button closes the dialog.
    ButtonCallback callback = onButton ? onButton : ButtonCallback([this](int) { closeDialog(); });
    showDialog(title, message, callback, {"OK"}, 400, 26, 20, 0);
    if (primaryDialog && primaryDialog->messageLabel) primaryDialog->messageLabel->setName("message");   // for window scripts
}

void HomeProjectSelector::reloadScene() {
    stop();
    // Uses the scheduler directly and captures nothing: the reload has to happen even if this list
    // is destroyed first, a case in which `postToMainThread` would drop it.
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([] {
        if (KDBaseScene* running = KDBaseScene::getRunningScene()) running->reloadScene();
    });
}

void HomeProjectSelector::stop() {
    if (stopped) return;
    // Set before the cancelling, so a completion that runs during `cancelAll` already sees the
    // list as stopped.
    stopped = true;
    // Whatever is open: a completion must never reach a list that has gone.
    if (projectManager) projectManager->cancelAll(KDProjectManager::Canceled);
}

void HomeProjectSelector::chooseLevelAndOpenProject(KDProjectRef* project) {
    KDUser* user = KDSession::get().getCurrentUser();
    // With nobody signed in, or at level 0, there is no choice to offer and the project opens at
    // once.
    if (!user || user->level == 0) {
        openProject(project);
        return;
    }
    std::vector<KDMenuItem> menuItems;
    for (const LevelChoice& choice : levelChoices) {
        if (user->level >= choice.offeredFrom) {
            menuItems.push_back(KDMenuItem{translate(choice.text), engine::Color3B(30, 40, 34), choice.tag, nullptr});
        }
    }
    project->retain();
    KDDialogBox* menu = KDDialogBox::createMenu(
        frameLayer, this, translate("Open this work as"), "", menuItems,
        [this, project](engine::Ref* sender) {
            auto* item = dynamic_cast<engine::Node*>(sender);
            KDDialogBox::closeTopmost();
            KDUser* current = KDSession::get().getCurrentUser();
            if (item && current) {
                // The level sent by the server is the upper limit when it is positive, else
                // `teacherMode` is. With a limit of 1, choosing Developer leaves the user's level
                // unchanged, and the project opens all the same.
                const int maxLevel = current->serverLevel > 0 ? current->serverLevel : Settings::getInstance()->teacherMode;
                for (const LevelChoice& choice : levelChoices) {
                    if (choice.tag == item->getTag() && maxLevel >= choice.level) current->level = choice.level;
                }
            }
            openProject(project);
        },
        1, engine::Size::ZERO);
    // `onClose` can give the reference back just when there is a menu, so it is released here.
    if (!menu) {
        project->release();
        return;
    }
    menu->onClose = [project] { project->release(); };
}

void HomeProjectSelector::openProject(KDProjectRef* project) {
    if (stopped || !project) return;
    // A work from a lesson takes the palette of the level the child has reached; one that cannot be
    // made readable does not open.
    if (projectManager && !projectManager->upgradeLessonProject(project, -1)) return;
    // A new project leaves no position to return to; for an existing one the list can come back to
    // the same place.
    if (project->isNew) {
        clearScrollPosition();
    } else {
        saveScrollPosition();
    }
    // Cancels what is still running before the scene that shows this list is replaced. It comes
    // after the upgrade, so a project that cannot be opened leaves the list working.
    stop();
    if (engine::Scene* coding = KodaraScene::createScene(project)) engine::Director::getInstance()->replaceScene(coding);
}
