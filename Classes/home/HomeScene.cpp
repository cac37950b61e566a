/*
 * Builds the home menu and leads from it to other scenes. init centres a menu layer of fixed
 * design size inside the content layer, and layoutMenu fills the screen with tiles, mascots and
 * corner buttons according to the current user and the settings. A change of parental control is
 * shown by replacing the whole scene with a new one, while relayout keeps the nodes and moves only
 * what depends on the content area. Several tiles replace the running scene when tapped, going
 * back signs the user out first, and openProject fades into the coding scene.
 */
#include "home/HomeScene.h"

#include <algorithm>

#include "editor/KDScreenOpener.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/TransitionFade.h"
#include "engine/base/Director.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "home/HomeProjectSelectorMine.h"
#include "home/HomeSceneCourse.h"
#include "home/HomeSceneMine.h"
#include "home/HomeSceneQuest.h"
#include "home/HomeSceneSample.h"
#include "home/HomeSceneSchool.h"
#include "services/KDSession.h"
#include "ui/KDDialogBox.h"
#include "services/KDUsageManager.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "ui/KDButton.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B green(2, 182, 135);
const engine::Color3B ink(30, 40, 34);
const engine::Color3B frameColour(237, 232, 219);

struct MascotPlace {
    const char* colour;
    float x;           // from the left edge; a negative value counts from the right edge
    float yFromMiddle;
};
// The colour also becomes part of the picture's file name and of the button's name, so an entry
// needs a picture to match: "green" asks for "home_mascot_green1.png".
constexpr MascotPlace mascotPlaces[] = {
    {"green", 14, -110}, {"blue", 40, -40},   {"pink", 15, 10},   {"black", 29, 70},
    {"gray", -54, -110}, {"purple", -74, -20}, {"orange", -54, 40},
};

void replaceRunningScene(engine::Scene* scene) {
    if (scene) engine::Director::getInstance()->replaceScene(scene);
}

// A corner button's background: "kuvo_button_white.png" scaled to `scaledWidth` points.
engine::Sprite* cornerBackground(float scaledWidth, const Vec2& anchor, const Vec2& position) {
    engine::Sprite* face = createSprite("kuvo_button_white.png");
    if (!face) return nullptr;
    face->setScale(scaledWidth / face->getContentSize().width);
    face->setAnchorPoint(anchor);
    face->setPosition(position);
    return face;
}

engine::Sprite* iconOfWidth(const std::string& frame, float width, const Vec2& anchor, const Vec2& position) {
    engine::Sprite* icon = createSprite(frame);
    if (!icon) return nullptr;
    icon->setScale(width / icon->getContentSize().width);
    icon->setAnchorPoint(anchor);
    icon->setPosition(position);
    return icon;
}

bool sharingAllowed(const KDUser* user) {
    // A parental setting of 0 or more decides alone: 0 forbids sharing even where the user's own
    // flag allows it, and 1 allows it even without a user. A negative one passes the question to
    // the user, and no user then means no.
    const int32_t parental = Settings::getInstance()->parentalControl.allow_sharing;
    if (parental >= 0) return parental > 0;
    return user && user->allowSharing;
}

}  // namespace

static HomeScene::SceneFactory& userListSceneFactory() {
    // Kept as a local static so that it exists at the first call, whenever that comes; it stays
    // empty until setUserListSceneFactory fills it.
    static HomeScene::SceneFactory factory;
    return factory;
}

HomeScene::HomeScene() = default;

HomeScene::~HomeScene() {
    // Clears the dialog's closing callback before the scene goes, so closing the dialog later does
    // not run code bound to this scene.
    if (primaryDialog) primaryDialog->onClose = nullptr;
    if (newWorkList) newWorkList->stop();
}

void HomeScene::setUserListSceneFactory(SceneFactory factory) { userListSceneFactory() = std::move(factory); }

engine::Scene* HomeScene::createScene() { return wrapInScene(new HomeScene()); }

const char* HomeScene::getSceneName() const { return "HomeScene"; }

// Has the same channel values as frameColour, which openProject fades through; change both
// together.
engine::Color4B HomeScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

bool HomeScene::init() {
    if (!initWithSize(Size::ZERO)) return false;
    menuLayer = engine::Layer::create();
    menuLayer->setContentSize(Size(DESIGN_WIDTH, DESIGN_HEIGHT));
    const Size& area = contentLayer->getContentSize();
    // Centres the menu: a content area 100 points wider than the design shifts it 50 to the right,
    // and a narrower one gives a negative offset.
    menuLayer->setPosition((area.width - DESIGN_WIDTH) / 2, (area.height - DESIGN_HEIGHT) / 2);
    contentLayer->addChild(menuLayer, 100);
    layoutMenu();
    return true;
}

// Called from init, and builds everything from the present user and settings. A missing user is
// allowed for: the name is empty, the recommendation button stands in for assignments and the
// Shared works tile is disabled.
void HomeScene::layoutMenu() {
    unlockEnabled = true;
    KDUser* user = KDSession::get().getCurrentUser();
    setStatusName(user ? user->nickname : std::string());
    int32_t stars = 0;
    if (KDProjectManager* manager = KDProjectManager::forUser(user)) {
        if (manager->projectDatabase) stars = manager->projectDatabase->countStarsInRange(0, 19999999);
    }
    setStatusCount(stars);

    // Both buttons take the same top right corner, so just one of them is built; relayout copes
    // with the other being null.
    if (!user || user->classroomId.empty()) {
        addRecommendButton();
    } else {
        addAssignmentsButton();
    }
    createBackButton();
    addMascots();
    addSettingsButton();

    const float w = DESIGN_WIDTH;
    const float y0 = DESIGN_HEIGHT / 2 - 30;
    const float upperY = y0 + 10 + TILE_HEIGHT / 2;
    const float lowerY = y0 - 10 - TILE_HEIGHT / 2;
    const float newWorkX = w / 2 - LARGE_TILE_WIDTH / 2 - 10;
    const float myStuffX = w / 2 + LARGE_TILE_WIDTH / 2 + 10;

    newWorkTile = createLargeTile("home_icon_new.png", translate("New work"));
    newWorkTile->setPosition(newWorkX, upperY);
    newWorkTile->tapCallback = [this](KDButton*) { showNewWorkDialog(); };
    newWorkTile->longPressMillis = NEW_WORK_RESTORE_MILLIS;
    newWorkTile->rightClickCallback = [this](KDButton*) { showRestoreMenu(); };
    menuLayer->addChild(newWorkTile);

    if (engine::Label* heading = createSizedLabel(translate("Menu"), 18, Size::ZERO)) {
        heading->setColor(ink);
        heading->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
        heading->setPosition(w / 2, upperY + TILE_HEIGHT / 2 + 30);
        menuLayer->addChild(heading);
    }

    myStuffTile = createLargeTile("home_icon_mystuff.png", translate("My stuff"));
    myStuffTile->setPosition(myStuffX, upperY);
    myStuffTile->tapCallback = [](KDButton*) { replaceRunningScene(HomeSceneMine::createScene(false)); };
    menuLayer->addChild(myStuffTile);

    // The small tiles line up with the outer edges of the large one above: Rewards with the left
    // edge of New work, Put together with its right edge.
    const float newWorkLeft = newWorkX - LARGE_TILE_WIDTH / 2;
    const float newWorkRight = newWorkX + LARGE_TILE_WIDTH / 2;
    const float myStuffLeft = myStuffX - LARGE_TILE_WIDTH / 2;
    const float myStuffRight = myStuffX + LARGE_TILE_WIDTH / 2;
    const float smallHalf = SMALL_TILE_WIDTH / 2;

    KDButton* rewards = createSmallTile("home_icon_course.png", translate("Rewards"));
    rewards->setPosition(newWorkLeft + smallHalf, lowerY);
    rewards->tapCallback = [](KDButton*) { replaceRunningScene(HomeSceneCourse::createScene()); };
    menuLayer->addChild(rewards);
    KDButton* together = createSmallTile("home_icon_sample.png", translate("Put together"));
    together->setPosition(newWorkRight - smallHalf, lowerY);
    together->tapCallback = [](KDButton*) { replaceRunningScene(HomeSceneSample::createScene()); };
    menuLayer->addChild(together);

    // School and Shared works take the same place, so an edition shows one of them, and sharedTile
    // is assigned only in the second case.
    if (Settings::getInstance()->isPartnerEdition()) {
        KDButton* school = createSmallTile("sample_icon_school.png", translate("School"));
        school->setPosition(myStuffLeft + smallHalf, lowerY);
        school->tapCallback = [](KDButton*) { replaceRunningScene(HomeSceneSchool::createScene()); };
        menuLayer->addChild(school);
    } else {
        sharedTile = createSmallTile("home_icon_shared.png", translate("Shared works"));
        sharedTile->setPosition(myStuffLeft + smallHalf, lowerY);
        sharedTile->tapCallback = [this](KDButton*) { openSharedWorks(); };
        // The user is tested separately because sharingAllowed can answer true from the parental
        // setting with no user at all.
        sharedTile->setEnabled(sharingAllowed(user) && user && user->signedIn);
        menuLayer->addChild(sharedTile);
    }
    KDButton* puzzle = createSmallTile("home_icon_quest.png", translate("Puzzle"));
    puzzle->setPosition(myStuffRight - smallHalf, lowerY);
    puzzle->tapCallback = [](KDButton*) { replaceRunningScene(HomeSceneQuest::createScene(Settings::QUEST, "")); };
    menuLayer->addChild(puzzle);

    // Badges need three things besides a user: allowTieUp not negative, at least one collaboration
    // content, and the user's own permission. New work gets its badge only if a matching package
    // is running now as well.
    if (user && user->allowTieUp >= 0 && hasCollaborationContent() && user->isTieUpAllowed()) {
        addSpecialContentBadge(together);
        if (ownWorksHaveSpecialPackage()) addSpecialContentBadge(newWorkTile);
    }
}

bool HomeScene::hasCollaborationContent() {
    for (const Settings::Content& content : Settings::getInstance()->contents) {
        if (content.type == Settings::COLLABORATION) return true;
    }
    return false;
}

bool HomeScene::ownWorksHaveSpecialPackage() {
    const int64_t now = currentTimeSeconds();
    for (const Settings::Content& content : Settings::getInstance()->contents) {
        if (content.name != "projects") continue;
        for (const Settings::ContentPackage& package : content.packages) {
            if (!package.collaboration) continue;
            // Both ends count as inside, and 0 leaves an end open: start 0 and end 500 match at
            // 500 but not at 501.
            if ((package.start_at == 0 || package.start_at <= now) && (package.end_at == 0 || now <= package.end_at)) {
                return true;
            }
        }
    }
    return false;
}

void HomeScene::addSpecialContentBadge(KDButton* tile) {
    engine::Node* face = tile ? tile->getContent() : nullptr;
    engine::Node* badge = face ? createChildStatusBadge(translate("Special content"), 7) : nullptr;
    if (!badge) return;
    badge->setPosition(badge->getBoundingBox().size.width / 2 - 10, face->getContentSize().height);
    badge->setName("specialContent");
    face->addChild(badge);
}

KDButton* HomeScene::createLargeTile(const std::string& iconFrame, const std::string& text) {
    return createTile(Size(LARGE_TILE_WIDTH, TILE_HEIGHT), 88, iconFrame, text);
}

KDButton* HomeScene::createSmallTile(const std::string& iconFrame, const std::string& text) {
    return createTile(Size(SMALL_TILE_WIDTH, TILE_HEIGHT), 83, iconFrame, text);
}

// Stacks a coloured heading strip 35 points high on a body that takes the remaining height. A
// picture that cannot be made is simply left out, and the button is still built from the rest.
KDButton* HomeScene::createTile(const Size& size, float iconHeight, const std::string& iconFrame,
                                const std::string& text) {
    const float rs = KDScaleFactors::resourceScaleFactor();
    engine::Node* tile = engine::Node::create();
    tile->setContentSize(size);
    if (engine::ui::Scale9Sprite* top = createScale9Sprite("kuvo_frame_selector_top.png")) {
        // Sized up by rs and scaled down by the same factor, so the strip still measures
        // size.width by 35: with rs 2 and width 200 it is 400 by 70 at half scale.
        top->setContentSize(Size(size.width, 35) * rs);
        top->setColor(green);
        top->setScale(1.0f / rs);
        top->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        top->setPosition(size.width / 2, size.height);
        tile->addChild(top);
    }
    if (engine::ui::Scale9Sprite* body = createScale9Sprite("kuvo_frame_selector_bottom.png")) {
        body->setContentSize(Size(size.width, size.height - 35) * rs);
        body->setScale(1.0f / rs);
        body->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
        body->setPosition(size.width / 2, 0);
        tile->addChild(body);
    }
    if (engine::Sprite* icon = createSprite(iconFrame)) {
        icon->setScale(iconHeight / icon->getContentSize().height);
        // Centred in the body, not in the whole tile: a tile 135 high puts the icon at 50.
        icon->setPosition(size.width / 2, (size.height - 35) / 2);
        tile->addChild(icon);
    }
    if (engine::Label* label = createSizedLabel(text, 14, Size::ZERO)) {
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        label->setPosition(size.width / 2, size.height - 7);
        tile->addChild(label);
    }
    KDButton* button = KDButton::createAnchored(tile, Vec2::ANCHOR_MIDDLE);
    // "home_icon_new.png" becomes "home_icon_new"; a name without ".png" stays whole, since rfind
    // then gives npos. Renaming a picture therefore changes the name scripts use.
    button->setName(iconFrame.substr(0, iconFrame.rfind(".png")));   // what window scripts press it by
    return button;
}

void HomeScene::addRecommendButton() {
    const float side = 86;
    engine::Node* node = engine::Node::create();
    node->setContentSize(Size(side, side));
    // The face is 106 wide on a node of 86 and starts at its lower left corner, so 20 points run
    // past the right edge.
    if (engine::Sprite* face = cornerBackground(side + 20, Vec2::ANCHOR_BOTTOM_LEFT, Vec2::ZERO)) {
        face->setColor(green);
        node->addChild(face);
    }
    if (engine::Sprite* icon =
            iconOfWidth("home_icon_recommend.png", 32, Vec2::ANCHOR_MIDDLE_BOTTOM, Vec2(side * 0.58f, 35))) {
        node->addChild(icon);
    }
    if (engine::Label* label = createSizedLabel(translate("Recommended"), 14, Size(side * 0.8f, 20),
                                                engine::TextHAlignment::CENTER)) {
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        label->setPosition(side * 0.58f, 35);
        node->addChild(label);
    }
    recommendButton = KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
    recommendButton->setName("recommended");
    const Size& area = contentLayer->getContentSize();
    recommendButton->setPosition(area.width - side / 2, area.height - side / 2);
    recommendButton->tapCallback = [this](KDButton*) { showRecommendDialog(); };
    contentLayer->addChild(recommendButton);
    snapToWindowEdge(recommendButton);
}

void HomeScene::addAssignmentsButton() {
    const float side = 86;
    engine::Node* node = engine::Node::create();
    node->setContentSize(Size(side, side));
    if (engine::Sprite* face = cornerBackground(side + 20, Vec2::ANCHOR_BOTTOM_LEFT, Vec2::ZERO)) node->addChild(face);
    if (engine::Sprite* icon =
            iconOfWidth("home_icon_classroom.png", 40, Vec2::ANCHOR_MIDDLE_BOTTOM, Vec2(side * 0.58f, 40))) {
        node->addChild(icon);
    }
    if (engine::Label* label = createSizedLabel(translate("Assignments"), 14, Size(side * 0.8f, 20),
                                                engine::TextHAlignment::CENTER)) {
        label->setColor(ink);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        label->setPosition(side * 0.58f, 40);
        node->addChild(label);
    }
    int open = 0;
    if (KDUser* user = KDSession::get().getCurrentUser()) {
        for (const KDUser::Assignment& assignment : user->assignments) {
            // Counts work still waiting to be handed in, including work taken back; an assignment
            // in another state adds nothing, and with a count of 0 there is no badge.
            if (assignment.submissionState == "CREATED" || assignment.submissionState == "RECLAIMED_BY_STUDENT") ++open;
        }
    }
    if (open > 0) {
        if (engine::Node* badge = createChildStatusBadge(std::to_string(open), 10)) {
            const Size b = badge->getBoundingBox().size;
            badge->setPosition(b.width / 2 - 8, side - b.height / 2 - 4);
            node->addChild(badge);
        }
    }
    assignmentsButton = KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
    assignmentsButton->setName("assignments");   // what window scripts press it by
    const Size& area = contentLayer->getContentSize();
    assignmentsButton->setPosition(area.width - side / 2, area.height - side / 2);
    assignmentsButton->tapCallback = [](KDButton*) { KDScreenOpener::get().openContent("assignments", false); };
    assignmentsButton->longPressMillis = ASSIGNMENTS_RESTORE_MILLIS;
    assignmentsButton->rightClickCallback = [this](KDButton*) { showAssignmentsRestoreMenu(); };
    contentLayer->addChild(assignmentsButton);
    snapToWindowEdge(assignmentsButton);
}

void HomeScene::addSettingsButton() {
    const float side = 60;
    engine::Node* node = engine::Node::create();
    node->setContentSize(Size(side, side));
    // Hung from the top left corner and 14 points wider than the node, so the surplus lies to the
    // right, towards the edge the button sits at.
    engine::Sprite* face = cornerBackground(side + 14, Vec2::ANCHOR_TOP_LEFT, Vec2(0, side));
    if (face) node->addChild(face);
    engine::Sprite* icon = iconOfWidth("program_icon_settings.png", 20, Vec2::ANCHOR_MIDDLE_BOTTOM, Vec2(34, 33));
    if (icon) node->addChild(icon);
    engine::Label* label = createSizedLabel(translate("Parents") + "\n" + translate("Teachers"), 8, Size::ZERO,
                                            engine::TextHAlignment::CENTER);
    if (label) {
        label->setColor(ink);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        label->setPosition(34, 30);
        node->addChild(label);
    }
    KDUser* user = KDSession::get().getCurrentUser();
    const int level = user ? user->level : 0;
    // Other levels keep the plain face and the dark label. Each part is tested again because a
    // picture or label may not have been made.
    if (level == 1 || level == 2) {
        const engine::Color3B tint = level == 1 ? engine::Color3B(250, 126, 104) : engine::Color3B(104, 126, 250);
        if (face) face->setColor(tint);
        if (icon) icon->setColor(tint);
        if (label) label->setColor(engine::Color3B::WHITE);
    }
    addNoticeBadge(node);
    settingsButton = KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
    settingsButton->setName("settings");
    settingsButton->tapCallback = [this](KDButton*) { openSettings(); };
    const Size& area = contentLayer->getContentSize();
    settingsButton->setPosition(area.width - side / 2, side / 2);
    settingsButton->exclusive = true;
    contentLayer->addChild(settingsButton);
    const float moved = snapToWindowEdge(settingsButton);
    if (moved > 0) settingsButton->hitMargin = moved;
}

void HomeScene::createBackButton() {
    const float side = 60;
    engine::Node* node = engine::Node::create();
    node->setContentSize(Size(side, side));
    if (engine::Sprite* face = createSprite("kuvo_button_white.png")) {
        // Scaled by height to 74, where the other corner buttons go by width, and hung from the
        // top right corner so that the surplus runs out towards the lower left.
        face->setScale((side + 14) / face->getContentSize().height);
        face->setColor(green);
        face->setAnchorPoint(Vec2::ANCHOR_TOP_RIGHT);
        face->setPosition(side, side);
        node->addChild(face);
    }
    if (engine::Sprite* icon = iconOfWidth("home_icon_back.png", 17, Vec2::ANCHOR_MIDDLE_BOTTOM, Vec2(25, 21))) {
        node->addChild(icon);
    }
    if (engine::Label* label = createSizedLabel(translate("Back"), 8, Size::ZERO)) {
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        label->setPosition(25, 20.4f);
        node->addChild(label);
    }
    KDButton* button = KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
    button->setName("back");
    button->setPosition(side / 2, side / 2);
    frameLayer->addChild(button, 1003);
    addBackButton([this] { goBack(); }, button);
}

void HomeScene::goBack() {
    showBusy(translate("Loading"));
    KDUser* user = KDSession::get().getCurrentUser();
    // Captures nothing from the scene, so it can run whenever signOut calls it, even if the scene
    // has gone by then.
    auto leave = [] {
        engine::Scene* users = userListSceneFactory() ? userListSceneFactory()() : nullptr;
        if (users) {
            engine::Director::getInstance()->replaceScene(
                engine::TransitionFade::create(1.0f, users, engine::Color3B(2, 182, 135)));
        }
    };
    if (!user) {
        leave();
        return;
    }
    user->signOut(leave, "");
}

void HomeScene::addMascots() {
    const float rs = KDScaleFactors::resourceScaleFactor();
    for (const MascotPlace& place : mascotPlaces) {
        engine::Sprite* figure = createSprite(std::string("home_mascot_") + place.colour + "1.png");
        if (!figure) continue;
        figure->setScale(1.0f / rs);
        KDButton* mascot = KDButton::createAnchored(figure, Vec2::ANCHOR_MIDDLE_LEFT);
        mascot->pressScale = 1.0f;
        const float x = place.x >= 0 ? place.x : DESIGN_WIDTH + place.x;
        mascot->setPosition(x, DESIGN_HEIGHT / 2 + place.yFromMiddle);
        mascot->setName(std::string("mascot_") + place.colour);
        // Wrapped in a std::string because == on two char pointers would compare addresses. The
        // green figure alone gets a tap callback and a z order of its own.
        if (std::string(place.colour) == "green") {
            mascot->tapCallback = [this](KDButton* tapped) {
                const std::string text = timeLeftText();
                // No user or no limit gives an empty text, and then no bubble appears.
                if (!text.empty()) showSpeechBubble(tapped, text);
            };
            menuLayer->addChild(mascot, GREEN_MASCOT_Z);
        } else {
            menuLayer->addChild(mascot);
        }
    }
}

std::string HomeScene::timeLeftText() {
    KDUser* user = KDSession::get().getCurrentUser();
    if (!user) return "";
    const int32_t parental = Settings::getInstance()->parentalControl.time_over_in_sec;
    // A parental limit of 0 or more replaces the user's own, so 0 switches the limit off even for
    // a user who has one; a negative value falls back to the user's.
    const int64_t limit = parental >= 0 ? parental : user->timeOverInSec;
    if (limit <= 0) return "";
    int64_t used = 0;
    if (KDUsageManager* usage = user->peekUsageManager()) {
        // The running period is counted on top of todaySeconds. With a limit of 3600, 1200 already
        // counted and 300 running, 2100 remain and the text says 35 minutes.
        used = usage->todaySeconds + (usage->isCounting() ? currentTimeSeconds() - usage->periodBegin : 0);
    }
    // Overrun time shows as 0 and not as a negative number, and the division drops part minutes:
    // 119 seconds give 1.
    const int64_t remaining = std::max<int64_t>(0, limit - used);
    return I18N::format(translate("%d1 minutes left"), {static_cast<long long>(remaining / 60)});
}

void HomeScene::reloadScene() { replaceRunningScene(createScene()); }

void HomeScene::onParentalControlChanged() { reloadScene(); }

void HomeScene::relayout() {
    layoutForFittedSize();
    const Size& area = contentLayer->getContentSize();
    for (KDButton* corner : {recommendButton, assignmentsButton}) {
        if (!corner) continue;
        const Size& size = corner->getContentSize();
        // The position is set from the area again before snapping, so an earlier snap does not add
        // to the new one.
        corner->setPosition(area.width - size.width / 2, area.height - size.height / 2);
        snapToWindowEdge(corner);
    }
    if (settingsButton) {
        const Size& size = settingsButton->getContentSize();
        settingsButton->setPosition(area.width - size.width / 2, size.height / 2);
        const float moved = snapToWindowEdge(settingsButton);
        if (moved > 0) settingsButton->hitMargin = moved;
    }
    // The menu keeps its design size, so its children need no new positions; only the centring
    // offset changes.
    menuLayer->setContentSize(Size(DESIGN_WIDTH, DESIGN_HEIGHT));
    menuLayer->setPosition((area.width - DESIGN_WIDTH) / 2, (area.height - DESIGN_HEIGHT) / 2);
}

// False means the running scene was left as it is: no project was given or no coding scene could
// be made.
bool HomeScene::openProject(KDProjectRef* project, engine::Scene* returnScene) {
    if (!project) return false;
    engine::Scene* coding = KodaraScene::createScene(project);
    if (!coding) return false;
    // The coding scene wraps the screen as a child, so the scene to go to next is set on the first
    // child that is a KDBaseScene. A null returnScene is passed on as it is.
    for (engine::Node* child : coding->getChildren()) {
        if (auto* screen = dynamic_cast<KDBaseScene*>(child)) {
            screen->setNextScene(returnScene);
            break;
        }
    }
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(1.0f, coding, frameColour));
    return true;
}
