/*
 * Builds the screen of local users, with a logo, a sort button and a search box above one row of
 * cells, and turns taps and keys into a chosen user, the new-user screen or scrolling. The row is
 * made in two steps: reloadUserList reads the users folder and creates the cells, then
 * sortUserList orders them and gives them their final places through placeUserCell. A folder's
 * name and time travel on its cell as node name and tag, which the comparisons and the tap handler
 * read back. Search text, order and row position are static, so init of a later scene picks them
 * up.
 */
#include "scenes/WelcomeExistingPlayerScene.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/TransitionFade.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/platform/UserDefault.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/Settings.h"
#include "home/HomeScene.h"
#include "platform/PlatformFunctions.h"
#include "scenes/KDApplicationQuit.h"
#include "scenes/WelcomeNewPlayerScene.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;
using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

// The three layers are siblings in contentLayer, so these values keep the scrolling cells below
// the controls, and the controls below the header.
constexpr int listZ = 2000;
constexpr int controlsZ = 2001;
constexpr int headerZ = 2002;
const Size controlSize(250, 40);
const engine::Color3B darkText(30, 40, 34);
const engine::Color3B greyText(98, 105, 101);
const engine::Color3B homeBeige(237, 232, 219);

// A nine-slice picture of `size` points that keeps the pixel size of its corners.
engine::Node* createPanel(const std::string& frame, const Size& size) {
    engine::ui::Scale9Sprite* panel = createScale9Sprite(frame);
    if (panel == nullptr) return nullptr;
    const float scale = KDScaleFactors::resourceScaleFactor();
    panel->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    // Enlarging the content size and shrinking the node by the same factor cancel out in the
    // visible size, while the corners are laid out at picture resolution. With a factor of 2, a
    // panel of 250 x 40 gets a content size of 500 x 80 at scale 0.5.
    panel->setContentSize(size * scale);
    panel->setScale(1.0f / scale);
    // The centre of the panel is placed for a parent that has the same `size`; both the controls
    // and the cells set that size on their node first.
    panel->setPosition(size.width * 0.5f, size.height * 0.5f);
    return panel;
}

// A sprite scaled to `height` points.
engine::Sprite* createIcon(const std::string& frame, float height) {
    engine::Sprite* icon = createSprite(frame);
    if (icon == nullptr) return nullptr;
    icon->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    icon->setScale(height / icon->getContentSize().height);
    return icon;
}

// The modification time of a folder in seconds; -1 when it cannot be read.
int folderTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return engine::Node::INVALID_TAG;
    // An int, because the caller stores the time as the cell's node tag.
    return static_cast<int>(info.st_mtime);
}

}  // namespace

std::string WelcomeExistingPlayerScene::userSearchText;
int WelcomeExistingPlayerScene::userListSortMode = WelcomeExistingPlayerScene::NO_ORDER;
float WelcomeExistingPlayerScene::userListScrollX = 0.0f;

WelcomeExistingPlayerScene::WelcomeExistingPlayerScene() = default;

engine::Scene* WelcomeExistingPlayerScene::createScene() { return wrapInScene(new WelcomeExistingPlayerScene()); }

// The listener's callbacks hold a bare pointer to this scene, so it must not stay registered
// longer than the scene lives. The pointer is still null when init gave up before creating it.
WelcomeExistingPlayerScene::~WelcomeExistingPlayerScene() {
    if (keyboardListener) getEventDispatcher()->removeEventListener(keyboardListener);
}

const char* WelcomeExistingPlayerScene::getSceneName() const { return "WelcomeExistingPlayerScene"; }

void WelcomeExistingPlayerScene::reloadScene() {
    engine::Director::getInstance()->replaceScene(WelcomeExistingPlayerScene::createScene());
}

// The order matters: the header's lower edge positions the controls, and the list must exist
// before reloadUserList fills it. Passing the stored search text and order back in counts as no
// change, so the stored row position is kept.
bool WelcomeExistingPlayerScene::init() {
    if (!initWithSize(Size(DESIGN_WIDTH, DESIGN_HEIGHT))) return false;
    keyboardListener = engine::EventListenerKeyboard::create();
    keyboardListener->onKeyPressed = [this](KeyCode key, engine::Event*) { onKeyPressed(static_cast<int>(key)); };
    // Escape acts on release, the scroll keys on press. While a user is being prepared, Escape is
    // ignored.
    keyboardListener->onKeyReleased = [this](KeyCode key, engine::Event*) {
        if (key == KeyCode::KEY_ESCAPE && !preparing) quitApplication();
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    unlockEnabled = true;

    addHeader();
    const Size& area = contentLayer->getContentSize();
    float headerBottom = area.height - 20;
    // The header hangs from area.height - 20, so a logo 80 points high puts this edge at
    // area.height - 100. Without a logo the header has no height and the controls move up.
    if (engine::Node* header = contentLayer->getChildByTag(HEADER_TAG)) headerBottom = header->getBoundingBox().getMinY();

    list = KDScrollingLayer::create(area.width, LIST_HEIGHT);
    list->setPosition(0, 0);
    contentLayer->addChild(list, listZ);

    addSortButton(headerBottom);
    addSearchBox(headerBottom);
    reloadUserList(userSearchText);
    sortUserList(userListSortMode);

    addLanguageButton();
    addNetworkButtons();
    engine::UserDefault* defaults = engine::UserDefault::getInstance();
    // The settings button appears only when one of the two scale factors is stored with a value
    // above 0; a missing key reads as 0.
    if (defaults->getFloatForKey("fontScaleFactor", 0.0f) > 0.0f ||
        defaults->getFloatForKey("resourceScaleFactor", 0.0f) > 0.0f) {
        addSettingsButton();
    }
    return addVersionLabel();
}

void WelcomeExistingPlayerScene::addHeader() {
    const Size& area = contentLayer->getContentSize();
    engine::Node* header = engine::Node::create();
    if (engine::Sprite* logo = createLogoSprite()) {
        const Size logoSize = logo->getContentSize();
        // The smaller ratio wins, so the logo fits into 320 x 80 without distortion. A logo of 800
        // x 100 gives min(0.8, 0.4) = 0.4 and is shown at 320 x 40.
        const float scale = std::min(80.0f / logoSize.height, 320.0f / logoSize.width);
        logo->setColor(engine::Color3B::WHITE);
        logo->setScale(scale);
        logo->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        logo->setPosition(logoSize.width * scale * 0.5f, logoSize.height * scale * 0.5f);
        header->setContentSize(logoSize * scale);
        header->addChild(logo);
    }
    header->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    header->setPosition(area.width * 0.5f, area.height - 20);
    header->setTag(HEADER_TAG);
    contentLayer->addChild(header, headerZ);
}

void WelcomeExistingPlayerScene::addSortButton(float headerBottom) {
    const Size& area = contentLayer->getContentSize();
    engine::Node* node = engine::Node::create();
    node->setContentSize(controlSize);
    if (engine::Node* panel = createPanel("kuvo_button_radius16.png", controlSize)) node->addChild(panel);
    if (engine::Sprite* icon = createIcon("project_icon_sort.png", 16)) {
        icon->setColor(greyText);
        icon->setPosition(32, 20);
        node->addChild(icon);
    }
    // Grey "Sort" stands for no order chosen yet, although sortUserList then already orders by
    // date.
    const char* text = userListSortMode == NO_ORDER ? "Sort" : userListSortMode == BY_NAME ? "Sort by name" : "Sort by date";
    sortLabel = createSizedLabel(translate(text), 16, Size::ZERO);
    if (sortLabel) {
        sortLabel->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        sortLabel->setPosition(48, 20);
        sortLabel->setTextColor(engine::Color4B(userListSortMode == NO_ORDER ? greyText : darkText, 255));
        node->addChild(sortLabel);
    }
    sortButton = KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
    sortButton->pressScale = 1.0f;
    // 125 is half the button's width, so its right edge lies 16 points left of the centre; the
    // search box mirrors this, leaving 32 points between them. The further 20 is half the height,
    // needed because this button is anchored at its middle and the search box at its top.
    sortButton->setPosition(area.width * 0.5f - 16 - 125, headerBottom - 40 - 20);
    sortButton->tapCallback = [this](KDButton*) { showSortMenu(); };
    contentLayer->addChild(sortButton, controlsZ);
}

void WelcomeExistingPlayerScene::addSearchBox(float headerBottom) {
    const Size& area = contentLayer->getContentSize();
    engine::Node* background = engine::Node::create();
    background->setContentSize(controlSize);
    if (engine::Node* panel = createPanel("kuvo_button_radius16.png", controlSize)) background->addChild(panel);
    if (engine::Sprite* icon = createIcon("project_icon_search.png", 16)) {
        icon->setPosition(32, 20);
        background->addChild(icon);
    }
    // Starting with the stored text makes the box agree with the filtered list that init builds.
    searchBox = KDInputBox::create(frameLayer, contentLayer, controlSize, 16, userSearchText, background);
    if (searchBox == nullptr) return;
    searchBox->setHorizontalMargins(48, 16);
    searchBox->maxLength = SEARCH_MAX_LENGTH;
    searchBox->setPlaceholder(translate("Nickname"));
    searchBox->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    searchBox->setPosition(area.width * 0.5f + 16 + 125, headerBottom - 40);
    searchBox->setCallback([this] {
        // Reloading leaves the cells in directory order, so the current order has to be applied
        // again afterwards.
        reloadUserList(searchBox->textLabel->getString());
        sortUserList(userListSortMode);
    });
    contentLayer->addChild(searchBox, controlsZ);
}

// ---- The row of cells ----

void WelcomeExistingPlayerScene::reloadUserList(const std::string& searchText) {
    // The vector holds bare pointers to children of the list's container, so it is emptied
    // together with their removal.
    for (KDButton* cell : cells) cell->removeFromParent();
    cells.clear();
    list->reset();
    list->contentBounds = engine::Rect(0, 0, list->getContentSize().width, LIST_HEIGHT);
    list->scrollsHorizontally = false;
    list->scrollsVertically = false;
    // The container's origin sits at the list's top left corner, which is why placeUserCell uses
    // negative heights: -150 is the middle of the 300 point row.
    list->container->setPosition(0, LIST_HEIGHT);
    // Only a different search sends the row back to its start; a rebuild with the same text keeps
    // the position.
    if (searchText != userSearchText) {
        userSearchText = searchText;
        userListScrollX = 0;
    }

    const std::string& usersDirectory = KDAppContext::get().usersDirectory;
    std::vector<std::string> names;
    if (!usersDirectory.empty()) {
        for (const std::string& name : PlatformFunctions::listDirectory(usersDirectory)) {
            // The match is by bytes and so depends on case: "nn" finds "Anna", "an" does not. An
            // empty search keeps all names.
            if (searchText.empty() || name.find(searchText) != std::string::npos) names.push_back(name);
        }
    }
    // One more for the "Add a user" cell. The count may be too high, since entries that are no
    // folders are skipped below: two folders and a plain file give 4 for three cells. The places
    // are therefore provisional until sortUserList repeats them with the real number.
    const size_t count = names.size() + 1;
    for (const std::string& name : names) {
        const std::string path = usersDirectory + "/" + name;
        if (!KDFileUtils::isDirectoryExist(path)) continue;
        KDButton* cell = createUserCell(name);
        // The tag is the key for sorting by date. The name is the key for sorting by name and also
        // what a tap hands to selectUser.
        cell->setTag(folderTime(path));
        cell->setName(name);
        if (placeUserCell(cell, count, static_cast<int>(cells.size()))) cells.push_back(cell);
    }
    // This cell gets neither name nor time, and the comparisons rely on that to keep it behind
    // named and dated cells.
    KDButton* addCell = createAddUserCell();
    if (placeUserCell(addCell, count, static_cast<int>(cells.size()))) cells.push_back(addCell);
    list->container->setPositionX(userListScrollX);
}

// Any mode but BY_NAME sorts by date, NO_ORDER included. Choosing a different mode returns the row
// to its start, while repeating the current one leaves the position alone.
void WelcomeExistingPlayerScene::sortUserList(int mode) {
    if (mode != userListSortMode) {
        userListScrollX = 0;
        userListSortMode = mode;
    }
    std::sort(cells.begin(), cells.end(), [mode](KDButton* a, KDButton* b) {
        return mode == BY_NAME ? compareUserCellsByName(a, b) : compareUserCellsByDate(a, b);
    });
    // Ascending indices matter, because each placement overwrites the list's bounds and scroll
    // flag and the rightmost cell must have the last word.
    for (size_t i = 0; i < cells.size(); ++i) placeUserCell(cells[i], cells.size(), static_cast<int>(i));
    list->container->setPositionX(userListScrollX);
}

bool WelcomeExistingPlayerScene::placeUserCell(engine::Node* cell, size_t count, int index) {
    if (count == 0 || index < 0 || static_cast<size_t>(index) >= count) return false;
    const float width = contentLayer->getContentSize().width;
    const float cellWidth = cell->getContentSize().width * cell->getScaleX();
    const float height = LIST_HEIGHT;
    // With a width of 1024 and cells of 230, the gap is (1024 - 690) / 4 - 10 = 73.5 and the step
    // 303.5. Three cells then stand at 208.5, 512 and 815.5.
    const float gap = (width - 3 * cellWidth) / 4 - 10;
    const float step = cellWidth + gap;
    float x = width * 0.5f;
    if (count == 2) {
        x = index == 0 ? width * 0.5f - step * 0.5f : width * 0.5f + step * 0.5f;
    } else if (count == 3) {
        x = index == 0 ? width * 0.5f - step : index == 1 ? width * 0.5f : width * 0.5f + step;
    } else if (count >= 4) {
        // From four cells on the row starts at the left edge, half a step in: 151.75, 455.25 and
        // so on for a step of 303.5.
        x = step * (static_cast<float>(index) + 0.5f);
    }
    cell->setPosition(x, -height * 0.5f);
    // Half a step beyond the centre leaves half a gap after the last cell. In the example three
    // cells end at 967.25 and stay fixed, while four end at 1214, more than 1024, and scroll.
    const float right = x + step * 0.5f;
    list->contentBounds = engine::Rect(0, 0, right, height);
    list->scrollsHorizontally = right > width;
    // A cell joins the container on its first placement; sorting again merely moves it.
    if (cell->getParent() == nullptr) list->container->addChild(cell);
    return true;
}

bool WelcomeExistingPlayerScene::compareUserCellsByName(engine::Node* a, engine::Node* b) {
    const std::string& first = a->getName();
    const std::string& second = b->getName();
    // std::sort needs a strict order, so equal names give false both ways. An unnamed cell never
    // comes before another, and a named one comes before it. Capitals precede small letters: "Zoe"
    // stands before "anna".
    return !first.empty() && first != second && (second.empty() || first < second);
}

bool WelcomeExistingPlayerScene::compareUserCellsByDate(engine::Node* a, engine::Node* b) {
    return a->getTag() > b->getTag();
}

KDButton* WelcomeExistingPlayerScene::createUserCell(const std::string& name) {
    const Size cellSize(CELL_WIDTH, CELL_HEIGHT);
    engine::Node* node = engine::Node::create();
    node->setContentSize(cellSize);
    if (engine::Node* frame = createPanel("kuvo_frame_selector.png", cellSize)) node->addChild(frame);
    // The text area of 210 x 130 leaves a margin of 10 points on each side of the 230 x 150 cell.
    if (engine::Label* label = createSizedLabel(name, 18, Size(210, 130), engine::TextHAlignment::CENTER,
                                                engine::TextVAlignment::CENTER)) {
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        label->setTextColor(engine::Color4B(darkText, 255));
        label->setPosition(cellSize.width * 0.5f, cellSize.height * 0.5f);
        node->addChild(label);
    }
    if (KDButton* deleteIcon = createDeleteIcon(name)) node->addChild(deleteIcon);
    KDButton* cell = KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
    cell->tapCallback = [this](KDButton* tapped) { onUserCellTapped(tapped); };
    cell->longPressMillis = TRANSFER_PRESS_MILLIS;
    // The name is captured by value, because the reference passed in belongs to a list of names
    // that is gone once reloadUserList returns.
    cell->rightClickCallback = [this, name](KDButton*) { showTransferMenu(name); };
    return cell;
}

KDButton* WelcomeExistingPlayerScene::createAddUserCell() {
    const Size cellSize(CELL_WIDTH, CELL_HEIGHT);
    engine::Node* node = engine::Node::create();
    node->setContentSize(cellSize);
    if (engine::Node* frame = createPanel("kuvo_frame_selector.png", cellSize)) {
        frame->setColor(engine::Color3B(245, 245, 245));
        node->addChild(frame);
    }
    if (engine::Label* label = createSizedLabel(translate("Add a user"), 18, Size::ZERO)) {
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        label->setTextColor(engine::Color4B(darkText, 255));
        // Three quarters of the cell's height of 150. The plus sign below is 45 points high around
        // 50, reaching up to 72.5, and so stays clear of the text.
        label->setPosition(cellSize.width * 0.5f, 112.5f);
        node->addChild(label);
    }
    if (engine::Sprite* plus = createIcon("welcome_button_new.png", cellSize.height * 0.3f)) {
        plus->setColor(engine::Color3B(189, 189, 189));
        plus->setPosition(cellSize.width * 0.5f, 50);
        node->addChild(plus);
    }
    // The cell itself stays unnamed (user cells are named by their user); scripts press its face.
    node->setName("addUser");
    KDButton* cell = KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
    cell->tapCallback = [this](KDButton*) { onAddUserTapped(); };
    cell->longPressMillis = TRANSFER_PRESS_MILLIS;
    // The empty name asks for the download menu, as there is no user here to upload.
    cell->rightClickCallback = [this](KDButton*) { showTransferMenu(""); };
    return cell;
}

// ---- Taps and keys ----

void WelcomeExistingPlayerScene::onUserCellTapped(KDButton* cell) {
    // Remembered before the checks, so that the next user list opens at this position.
    userListScrollX = list->container->getPositionX();
    if (list->isScrolling() || preparing) return;
    const std::string name = cell->getName();
    // Keeps the scene alive until the deferred call has run; the release at its end is outside the
    // condition, so it balances this on both ways through. The name is copied because the cell may
    // be removed in the meantime.
    retain();
    engine::Director::performInMainThread([this, name] {
        // Checked a second time because the row may have started to move, a preparation may have
        // begun or the scene may have left the screen since the tap.
        if (!list->isScrolling() && !preparing && isRunning()) {
            showBusy(translate("Loading"));
            selectUser(name, [] {
                engine::Director::getInstance()->replaceScene(
                    engine::TransitionFade::create(1.0f, HomeScene::createScene(), homeBeige));
            });
        }
        release();
    });
}

void WelcomeExistingPlayerScene::onAddUserTapped() {
    userListScrollX = list->container->getPositionX();
    if (preparing) return;
    // The callback uses nothing of this scene, so unlike the one for a user cell it needs no
    // retain.
    engine::Director::performInMainThread(
        [] { engine::Director::getInstance()->replaceScene(WelcomeNewPlayerScene::createScene()); });
}

void WelcomeExistingPlayerScene::onKeyPressed(int keyCode) {
    const float width = list->getContentSize().width;
    switch (static_cast<KeyCode>(keyCode)) {
    case KeyCode::KEY_LEFT_ARROW:
    case KeyCode::KEY_DPAD_LEFT:
        // Positive x moves the row to the right and reveals cells on the left. Arrows move a third
        // of the visible width, page keys a whole one: 300 and 900 for a width of 900.
        list->scrollBy(Vec2(width / 3, 0), 0.1f);
        break;
    case KeyCode::KEY_RIGHT_ARROW:
    case KeyCode::KEY_DPAD_RIGHT:
        list->scrollBy(Vec2(-width / 3, 0), 0.1f);
        break;
    case KeyCode::KEY_PG_UP:
        list->scrollBy(Vec2(width, 0), 0.5f);
        break;
    case KeyCode::KEY_PG_DOWN:
        list->scrollBy(Vec2(-width, 0), 0.5f);
        break;
    default:
        break;
    }
}

// ---- Sort menu, hint and the developer switch ----

void WelcomeExistingPlayerScene::showSortMenu() {
    // The menu is attached to the label, and its callback writes to it, so without a label there
    // is no menu.
    if (sortLabel == nullptr) return;
    std::vector<KDSelectBoxItem*> rows;
    for (const char* text : {"Sort by name", "Sort by date"}) {
        rows.push_back(KDSelectBoxItem::createWithText(translate(text), translate(text), 26, 16));
    }
    KDSelectBox::show(
        contentLayer, sortLabel, nullptr, rows,
        [this](engine::Ref*, KDObject*, const std::string& value) {
            playEffect("se/put.m4a", Settings::getInstance()->volumeSE);
            updateSortLabel(value);
            // The chosen value is compared with the translated text that the rows were created
            // with, so both places must use the same key. Every other value means by date.
            sortUserList(value == translate("Sort by name") ? BY_NAME : BY_DATE);
            KDSelectBox::close();
        },
        nullptr);
}

// Needs an existing sortLabel, which showSortMenu has checked. The dark colour replaces the grey
// that marks an unchosen order.
void WelcomeExistingPlayerScene::updateSortLabel(const std::string& text) {
    sortLabel->setString(text);
    sortLabel->setTextColor(engine::Color4B(darkText, 255));
}

void WelcomeExistingPlayerScene::showHint() {
    if (engine::Node* header = contentLayer->getChildByTag(HEADER_TAG)) {
        showSpeechBubble(header, translate("When you choose a user, the content will start!"));
    }
}

void WelcomeExistingPlayerScene::onUnlock() {
    Settings* settings = Settings::getInstance();
    // Every value other than 0 goes back to 0, so a mode of 1 is switched off too rather than
    // raised to 2.
    settings->teacherMode = settings->teacherMode == 0 ? 2 : 0;
    KDLog("onUnlock");
    unlockStartTime = 0;
    // The new scene runs init again under the changed mode; search text and order carry over
    // through the static fields.
    reloadScene();
}
