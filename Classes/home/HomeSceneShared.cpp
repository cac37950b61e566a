/*
 * Shows the list of shared works and leads from it to the liked and featured lists, or to a single
 * work opened by its landing address. The list is built in init but starts loading or searching
 * once the tab has been on screen for a frame. Moves between lists push a query on the project
 * manager's stack, and goBack pops queries until it meets a list it can show. Work that finishes
 * later either retains the tab or looks up the running one, since the tab may have been replaced
 * meanwhile. The ways out stop the list before replacing the scene.
 */
#include "home/HomeSceneShared.h"

#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/TransitionFade.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/2d/LayerColor.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/textures/Texture2D.h"
#include "foundation/I18N.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "home/HomeProjectSelectorShared.h"
#include "home/HomeScene.h"
#include "home/HomeSceneSharedProject.h"
#include "home/HomeTab.h"
#include "model/KDImage.h"
#include "model/KDInstance.h"
#include "platform/PlatformFunctions.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B green(2, 182, 135);

// A null scene leaves the running one in place.
void replaceRunningScene(engine::Scene* scene) {
    if (scene) engine::Director::getInstance()->replaceScene(scene);
}

// Queues the function on the scheduler, so it runs after the current callback has returned.
void onNextTurn(std::function<void()> function) {
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread(std::move(function));
}

// Null when the running scene is of another type, which is how late callbacks notice that the user
// has left the tab.
HomeSceneShared* runningShared() { return dynamic_cast<HomeSceneShared*>(KDBaseScene::getRunningScene()); }

}  // namespace

// The sprite of a QR code of the text, black on white.
engine::Sprite* createQRCodeSprite(const std::string& text) {
    return KDInstance::createSpriteOfImage(
        KDImage::createQRCode(text, 24, engine::Color4B(0, 0, 0, 255), engine::Color4B(255, 255, 255, 255)));
}

HomeSceneShared::HomeSceneShared(bool quiet, const std::string& title, const std::string& nickname,
                                 const std::string& reportToken, const std::vector<int>& projectIds)
    : _quiet(quiet), _title(title), _nickname(nickname), _reportToken(reportToken), _projectIds(projectIds) {}

// A parental value below 0 means not set and hands the decision to the user's setting; 0 forbids
// and a positive value allows, whatever the user's setting says. With -1 and no signed-in user the
// answer is false.
bool HomeSceneShared::isSharingAllowed() {
    const int32_t parental = Settings::getInstance()->parentalControl.allow_sharing;
    if (parental >= 0) return parental > 0;
    KDUser* user = KDSession::get().getCurrentUser();
    return user && user->allowSharing;
}

engine::Scene* HomeSceneShared::createScene(bool quiet, const std::string& title, const std::string& nickname,
                                            const std::string& reportToken, const std::vector<int>& projectIds) {
    // Reloading also comes through here, so a tab cannot be rebuilt after sharing was switched
    // off.
    if (!isSharingAllowed()) return HomeScene::createScene();
    return wrapInScene(new HomeSceneShared(quiet, title, nickname, reportToken, projectIds));
}

const char* HomeSceneShared::getSceneName() const { return "HomeSceneShared"; }

bool HomeSceneShared::init() {
    if (!HomeTabScene::init()) return false;
    KDUser* user = KDSession::get().getCurrentUser();
    const std::string space = user ? user->appName : std::string();
    homeTab->setTitle(green, "home_icon_shared.png", translate("Shared works"),
                      space.empty() ? translate("Find your favorite works!")
                                    : I18N::format(translate("Find your favorite works in the space '%s1'!"), {space}));
    list = HomeProjectSelectorShared::create(frameLayer, contentLayer, rightPanelSize(), {worksKind});
    if (!list) return false;
    placeProjectList(list);
    addBackButton([this] { goBack(); });
    addSideButtons();
    return true;
}

void HomeSceneShared::onEnterTransitionDidFinish() {
    HomeTabProjectScene::onEnterTransitionDidFinish();
    // The first time the tab is on screen, however long after its making (the coding screen keeps the tab
    // it goes back to until its own exit has finished), and after that frame, when the screen it replaced
    // has gone with whatever its list still cancels.
    if (_listStarted) return;
    // Set before the callback is queued, so a second entry within the same frame cannot start the
    // list twice.
    _listStarted = true;
    // Keeps the tab alive until the callback below has run; the release there stands outside the
    // condition, so it balances this also when nothing is started.
    retain();
    engine::Director::getInstance()->runAfterFrame([this] {
        // Within that one frame the user may have left the tab or stopped the list; loading then
        // must not begin.
        if (runningShared() == this && list && !list->isStopped()) {
            // A single filled criterion is enough to turn the start into a search; the quiet flag
            // counts just for the plain loading.
            if (_title.empty() && _nickname.empty() && _reportToken.empty() && _projectIds.empty()) {
                list->startLoading(_quiet);
            } else {
                list->searchWorks(_title, _nickname, _reportToken,
                                  std::vector<int32_t>(_projectIds.begin(), _projectIds.end()));
            }
        }
        release();
    });
}

bool HomeSceneShared::refreshStatus() {
    if (!createStatusPanel("home_icon_back.png")) return false;
    setStatusName(KDSession::get().getUsername());
    KDUser* user = KDSession::get().getCurrentUser();
    setStatusText(user ? user->nicknameInfo : std::string());
    return true;
}

// Builds three 80 x 80 faces from a table, each with background, icon and label, and wraps them in
// buttons placed from the right edge of the frame. Images that cannot be made are left out, and
// the button still works.
void HomeSceneShared::addSideButtons() {
    struct Side {
        const char* name;
        float offset;
        const char* icon;
        const char* label;
    };
    // The offsets run from the frame's right edge to the button's middle. Steps of 98 leave 18
    // between faces 80 wide; in a frame 1024 wide the middles are at 966, 868 and 770.
    const Side sides[] = {{"sharedLikes", 58, "program_icon_like_on.png", "My Likes"},
                          {"sharedFeatured", 156, "program_icon_featured.png", "Featured"},
                          {"sharedOpen", 254, "", "Open"}};
    const Size frame = frameLayer->getContentSize();
    for (const Side& side : sides) {
        engine::Node* node = engine::Node::create();
        node->setContentSize(Size(80, 80));
        node->setCascadeOpacityEnabled(true);
        if (engine::Sprite* background = createSprite("kuvo_button_white.png")) {
            // Fits the image to the face's height, so one 160 high is scaled by 0.5; the test
            // avoids a division by zero.
            if (background->getContentSize().height > 0) background->setScale(80 / background->getContentSize().height);
            background->setPosition(40, 40);
            node->addChild(background);
        }
        engine::Sprite* icon = *side.icon ? createSprite(side.icon) : createQRCodeSprite("QR");
        if (icon && icon->getContentSize().width > 0) {
            icon->setScale(32 / icon->getContentSize().width);
            icon->setPosition(40, 52);
            node->addChild(icon);
        }
        if (engine::Label* label = createSizedLabel(translate(side.label), 10, Size(50, 30),
                                                    engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP)) {
            label->setColor(ink);
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
            // The label hangs from its top middle: its box 30 high reaches from 37.4 down to 7.4,
            // centred on 22.4.
            label->setPosition(40, 22.4f + 15);
            node->addChild(label);
        }
        KDButton* button = KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
        button->setName(side.name);
        button->setPosition(frame.width - side.offset, 45);
        // Must be stored before snapping, because relayout starts again from this unsnapped
        // position.
        button->basePosition = button->getPosition();
        snapToWindowEdge(button);
        button->exclusive = true;
        // A std::string makes the comparisons in the callback compare text; with the table's const
        // char* they would compare pointers.
        const std::string name = side.name;
        button->tapCallback = [this, name](KDButton*) {
            if (name == "sharedLikes") {
                switchToList("favorites");
            } else if (name == "sharedFeatured") {
                switchToList("featured");
            } else {
                showOpenDialog();
            }
        };
        frameLayer->addChild(button, 1003);
        sideButtons.push_back(button);
    }
}

// Each button returns to its base position before it is snapped anew, so shifts from earlier
// window sizes do not add up.
void HomeSceneShared::relayout() {
    HomeTabScene::relayout();
    for (KDButton* button : sideButtons) {
        button->setPosition(button->basePosition);
        snapToWindowEdge(button);
    }
}

void HomeSceneShared::switchToList(const std::string& name) {
    if (list) list->stop();
    // The pushed query leaves this tab's own query beneath it, which goBack of the next page uses
    // to find its way back here.
    if (KDProjectManager* manager = KDProjectManager::current()) manager->pushQuery(1);
    replaceRunningScene(HomeSceneSharedProject::createScene({name}, false));
}

// Pops queries until one names a list that can be shown. With works, featured, works on the stack,
// one pop uncovers featured and opens its page. If works is uncovered, this tab loads it again in
// place, without a new scene. Other names are passed over, and the last query is never popped;
// when just that one is left, the way leads home.
void HomeSceneShared::goBack() {
    KDProjectManager* manager = KDProjectManager::current();
    while (manager && manager->queries.size() > 1) {
        manager->popQuery();
        // Read after the pop, so it is the name of the query below the one just left.
        const std::string name = manager->currentQuery().selector;
        if (name == worksKind) {
            if (list) list->startLoading(false);
            return;
        }
        if (name == "featured" || name == "favorites") {
            if (list) list->stop();
            replaceRunningScene(HomeSceneSharedProject::createScene({name}, false));
            return;
        }
    }
    if (list) list->stop();
    // Clears the project ids of the search, so that they do not outlast the visit to this tab.
    if (manager) manager->setSearchProjectIds({});
    replaceRunningScene(HomeScene::createScene());
}

void HomeSceneShared::reloadScene() {
    if (list) list->stop();
    // The new tab starts with the plain list: the search criteria and the quiet flag are not
    // carried over.
    replaceRunningScene(createScene(false, "", "", "", {}));
}

void HomeSceneShared::onParentalControlChanged() {
    KDLog("onParentalControlChanged");
    // Reloading while sharing is still allowed rebuilds the list under the changed setting;
    // otherwise the tab must be left at once.
    if (isSharingAllowed()) {
        reloadScene();
        return;
    }
    if (list) list->stop();
    replaceRunningScene(HomeScene::createScene());
}

// ---- the Open dialog

void HomeSceneShared::showOpenDialog() {
    if (!showInputDialog(translate("Open"), translate("Scan or input URL to open."), "", "",
                         [this](const std::string& text) { openUrl(text); }, 255)) {
        return;
    }
    // The scan button is added beside the input box in the same parent, so that the box's bounding
    // box, given in the parent's coordinates, can be used to place it.
    if (!inputBox || !inputBox->getParent()) return;
    inputBox->setName("openAddress");
    const float height = inputBox->getContentSize().height;
    engine::Sprite* code = createQRCodeSprite("QR");
    if (!code) return;
    KDButton* scan = KDButton::createIconButton(code, height * 0.9f);
    if (!scan) return;
    scan->setName("openScan");
    const engine::Rect box = inputBox->getBoundingBox();
    // The position lies 10 plus half the box's height beyond its right edge: 30 for a box 40 high.
    scan->setPosition(box.getMaxX() + 10 + height / 2, box.getMidY());
    scan->tapCallback = [this](KDButton*) { startScan(); };
    inputBox->getParent()->addChild(scan);
}

void HomeSceneShared::startScan() {
    if (!showBusy(translate("Launching Camera"))) return;
    // The short delay gives the busy dialog a chance to be drawn before the camera is launched.
    // This tab is passed as the delegate, so the result comes back through onBarcode.
    runAction(engine::Sequence::createWithTwoActions(engine::DelayTime::create(0.1f),
                                       engine::CallFunc::create([this] { PlatformFunctions::scanBarcode(this); })));
}

void HomeSceneShared::onBarcode(const std::string& code) {
    // Comes before the tests, since the busy dialog has to go also when the scan brought no code.
    hideBusy();
    if (!inputBox || code.empty()) return;
    // The code is just filled in; the address is opened when the user confirms the dialog.
    inputBox->setText(code);
}

std::string HomeSceneShared::landingToken(const std::string& text) {
    const KDUrl url(text);
    // Exactly three path segments are needed: contents/abc/landing gives "abc", while contents/abc
    // or a path with a fourth segment gives the empty result that openUrl reports as an error.
    if (!url.valid || url.pathSegments.size() != 3) return "";
    if (url.pathSegments[0] != "contents" || url.pathSegments[2] != "landing") return "";
    return url.pathSegments[1];
}

void HomeSceneShared::showError(const std::string& title, const std::string& message) {
    showDialog(title, message, [this](int) { closeDialog(); }, {"OK"}, 420, 26, 20, 0);
}

// Turns the address into a token, then downloads the work and asks for its view, and opens it in
// the completion of the view. The completions may run after the tab has gone, so they capture the
// work and look for the running tab instead of using this.
void HomeSceneShared::openUrl(const std::string& text) {
    const std::string token = landingToken(text);
    if (token.empty()) {
        // The input dialog is still open: the error follows once it has gone.
        retain();
        // The tab is retained until this has run, but it may no longer be the running scene; the
        // error is then dropped and just the release remains.
        onNextTurn([this] {
            if (runningShared() == this) showError(translate("Error"), translate("Failed to start the content"));
            release();
        });
        return;
    }
    KDLog("url=%s", text.c_str());
    KDProjectManager* manager = KDProjectManager::current();
    if (!manager) return;
    KDProjectRef* work = KDProjectRef::create(0);
    work->projectToken = token;
    work->setContent(&manager->getContent(worksKind));
    // Holds the work through both requests; the release at the end of viewed balances it, so each
    // way through the completion has to reach that line.
    work->retain();
    showBusy(translate("Loading"));
    manager->pushQuery(3);
    manager->setSelector(worksKind);
    manager->serverSide().downloadProject(
        work,
        [work](KDProjectManager::Result) {
            auto viewed = [work](KDProjectManager::Result result, const std::string&, KDProjectRef*) {
                HomeSceneShared* shared = runningShared();
                if (shared) shared->hideBusy();
                // Success alone is not enough: the work is opened just while a shared works tab is
                // running.
                if (result == KDProjectManager::Success && shared) {
                    if (shared->list) shared->list->stop();
                    HomeScene::openProject(work, HomeScene::createScene());
                } else {
                    if (KDProjectManager* current = KDProjectManager::current()) current->popQuery();
                    if (shared) shared->showError(translate("Error"), translate("Failed to start the content"));
                }
                work->release();
            };
            // The view completion runs also when the view cannot be asked for.
            if (KDProjectManager* current = KDProjectManager::current()) {
                current->serverSide().viewProject(work, viewed);
            } else {
                // Calling the completion by hand keeps one path for failures, so the work is
                // released here too.
                viewed(KDProjectManager::NotSignedIn, std::string(), work);
            }
        },
        true);
}
