/*
 * Shows server-paged works as cards under a fixed header and turns the header's controls into new
 * requests. Paging, shuffling and searching in place change the project manager's current query
 * and then call startLoading; finishLoading writes the query's state back into the arrows and
 * search boxes. Opening or remixing a card runs as a chain of server answers: the download, then
 * the count, then the base class's own step on a later main-thread turn. Taps and answers can come
 * after the list has stopped, so `stopped` and the project manager are tested before the query is
 * touched.
 */
#include "home/HomeProjectSelectorShared.h"

#include <memory>

#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDRandom.h"
#include "foundation/KDTextUtils.h"
#include "home/HomeSceneShared.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B grey(160, 160, 160);
const engine::Color3B green(2, 182, 135);
constexpr int headerZ = 101;
// The box in which createProjectCell places its parts, measured from the bottom left. The 166 x
// 186 frame centred in it leaves 2 free on each side.
const Size cellSize(170, 190);

// A 63 x 22 box with the icon and the count.
engine::Node* countBox(const std::string& name, const std::string& icon, int32_t count) {
    engine::Node* box = engine::Node::create();
    box->setContentSize(Size(63, 22));
    // Lets a fade of the card reach the icon and the number as well.
    box->setCascadeOpacityEnabled(true);
    if (engine::Sprite* picture = createSpriteOfHeight(icon, 12)) {
        picture->setPosition(8.5f, 11);
        box->addChild(picture);
    }
    if (engine::Label* label = createSizedLabel(formatCount(count), 12, Size::ZERO)) {
        label->setName(name);
        label->setColor(ink);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(22, 11);
        box->addChild(label);
    }
    return box;
}

// Scales the picture to a width of 22 whatever its own size: one 44 wide gets the scale 0.5. A
// missing picture or one without width gives null, which also avoids the division by zero, so
// callers must test the result.
KDButton* squareIconButton(const std::string& frame, const Vec2& at) {
    engine::Sprite* icon = createSprite(frame);
    if (!icon || icon->getContentSize().width <= 0) return nullptr;
    icon->setScale(22.0f / icon->getContentSize().width);
    KDButton* button = KDButton::createAnchored(icon, Vec2::ANCHOR_MIDDLE);
    button->setPosition(at);
    button->hitMargin = 20;
    return button;
}

// One reference to the record, given back when the last copy goes.
std::shared_ptr<KDProjectRef> holdRef(KDProjectRef* project) {
    project->retain();
    return std::shared_ptr<KDProjectRef>(project, [](KDProjectRef* held) { held->release(); });
}

// Uses nothing of the list, so showSearch can call it after stop(). When no scene can be made, the
// current one stays.
void showSharedTab(const std::string& nickname, const std::string& reportToken, const std::vector<int32_t>& ids) {
    if (engine::Scene* shared = HomeSceneShared::createScene(false, "", nickname, reportToken, ids)) {
        engine::Director::getInstance()->replaceScene(shared);
    }
}

}  // namespace

HomeProjectSelectorShared::HomeProjectSelectorShared(engine::Node* frameLayer, engine::Node* contentLayer)
    : HomeProjectSelector(frameLayer, contentLayer) {}

HomeProjectSelectorShared::~HomeProjectSelectorShared() { stop(); }

// The header is built only after initWithNames has succeeded, because buildHeader reads the scroll
// layer, the content size and the selector names. Until autorelease the new list belongs to this
// function alone, so a failure deletes it directly.
HomeProjectSelectorShared* HomeProjectSelectorShared::create(engine::Node* frameLayer, engine::Node* contentLayer,
                                                             const Size& size, const std::vector<std::string>& names) {
    auto* list = new HomeProjectSelectorShared(frameLayer, contentLayer);
    if (!list->initWithNames(size, names)) {
        delete list;
        return nullptr;
    }
    list->buildHeader();
    list->autorelease();
    return list;
}

// Draws until a page other than the current one comes up, which keeps the other pages equally
// likely. On page 3 of 5 a draw is wasted one time in five and the next one decides. The limit of
// 1000 draws guarantees an end; with two pages, where half the draws miss, reaching it is
// practically impossible.
int32_t HomeProjectSelectorShared::shufflePage(int32_t currentPage, int32_t totalPages, std::mt19937& engine) {
    if (totalPages < 2) return currentPage;
    std::uniform_int_distribution<int32_t> pages(1, totalPages);
    for (int draw = 0; draw < 1000; ++draw) {
        const int32_t page = pages(engine);
        if (page != currentPage) return page;
    }
    return currentPage;
}

// The icon is part of the face behind the text, centred at x 32, and the left margin of 48 keeps
// the typed text to the right of it. Gives null when the input box cannot be made, so the caller
// tests before placing it.
KDInputBox* HomeProjectSelectorShared::createSearchBox(const Size& size, const std::string& placeholder) {
    engine::Node* face = engine::Node::create();
    face->setContentSize(size);
    face->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    if (auto* background = createRoundedFace(size)) face->addChild(background);
    if (engine::Sprite* icon = createSpriteOfHeight("project_icon_search.png", 16)) {
        icon->setPosition(32, size.height / 2);
        face->addChild(icon);
    }
    KDInputBox* box = KDInputBox::create(frameLayer, this, size, 16, "", face);
    if (!box) return nullptr;
    box->setHorizontalMargins(48, 16);
    box->maxLength = 50;
    box->setPlaceholder(placeholder);
    // Without this the anchor points buildHeader sets, middle right and middle left, would not
    // count when the boxes are positioned.
    box->setIgnoreAnchorPointForPosition(false);
    return box;
}

// Takes HEADER_HEIGHT off the top of the scroll area and puts the controls into that strip. At a
// height of 768 the scroll layer becomes 718 high, its container starts at y 718 and the controls
// are centred at y 743.
void HomeProjectSelectorShared::buildHeader() {
    const Size& size = getContentSize();
    const float top = size.height - 25;
    scrollLayer->setContentSize(Size(size.width, size.height - HEADER_HEIGHT));
    scrollLayer->container->setPosition(0, size.height - HEADER_HEIGHT);

    previousButton = createPageButton(Size(40, 40), false);
    previousButton->setName("sharedPrevious");
    previousButton->setPosition(25, top);
    previousButton->tapCallback = [this](KDButton*) { showPreviousPage(); };
    addChild(previousButton, headerZ);
    nextButton = createPageButton(Size(40, 40), true);
    nextButton->setName("sharedNext");
    nextButton->setPosition(size.width - 25, top);
    nextButton->tapCallback = [this](KDButton*) { showNextPage(); };
    addChild(nextButton, headerZ);

    // The whole name list is compared, so the search boxes appear only when "works" is the single
    // entry, and the shuffle button only when "featured" is. Other lists get just the arrows;
    // their remaining control pointers stay null and are tested wherever they are used.
    if (selectorNames == std::vector<std::string>{worksKind}) {
        searchBox = createSearchBox(Size(250, 40), translate("Title"));
        if (searchBox) {
            searchBox->setName("sharedTitleSearch");
            searchBox->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
            // The two boxes meet around the middle with a gap of 5. At a width of 1024 the title
            // box runs from 259.5 to 509.5 and the nickname box from 514.5 to 764.5.
            searchBox->setPosition(size.width / 2 - 2.5f, top);
            searchBox->setCallback([this] {
                if (searchBox && searchBox->textLabel) searchTitle(searchBox->textLabel->getString());
            });
            addChild(searchBox, headerZ);
        }
        nicknameBox = createSearchBox(Size(250, 40), translate("Nickname"));
        if (nicknameBox) {
            nicknameBox->setName("sharedNicknameSearch");
            nicknameBox->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            nicknameBox->setPosition(size.width / 2 + 2.5f, top);
            nicknameBox->setCallback([this] {
                if (nicknameBox && nicknameBox->textLabel) searchNickname(nicknameBox->textLabel->getString());
            });
            addChild(nicknameBox, headerZ);
        }
    } else if (selectorNames == std::vector<std::string>{"featured"}) {
        const Size faceSize(96, 40);
        engine::Node* face = engine::Node::create();
        face->setContentSize(faceSize);
        face->setCascadeOpacityEnabled(true);
        if (auto* background = createRoundedFace(faceSize)) {
            background->setColor(green);
            face->addChild(background);
        }
        // The label starts at 8 when there is no icon. With one, its drawn width and a gap of 4
        // are added: a square picture 20 high gives 8 + 20 + 4 = 32. The content size is unscaled,
        // hence the factor of the scale.
        float textX = 8;
        if (engine::Sprite* icon = createSpriteOfHeight("ic_shuffle_white_36dp.png", 20)) {
            icon->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            icon->setPosition(8, faceSize.height / 2);
            face->addChild(icon);
            textX += icon->getContentSize().width * icon->getScale() + 4;
        }
        if (engine::Label* label = createSizedLabel(translate("Shuffle"), 10, Size::ZERO)) {
            label->setColor(engine::Color3B::WHITE);
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            label->setPosition(textX, faceSize.height / 2);
            face->addChild(label);
        }
        shuffleButton = KDButton::createAnchored(face, Vec2::ANCHOR_MIDDLE);
        shuffleButton->setName("sharedShuffle");
        shuffleButton->setPosition(size.width / 2, top);
        shuffleButton->tapCallback = [this](KDButton*) { shuffle(); };
        addChild(shuffleButton, headerZ);
    }
}

float HomeProjectSelectorShared::getFooterHeight() const { return 100; }

void HomeProjectSelectorShared::onResize(const Size& size) {
    // The base goes first, so that the scroll layer's size and position set below, which leave
    // room for the header, are the ones that stay.
    HomeSelector::onResize(size);
    scrollLayer->setContentSize(Size(size.width, size.height - HEADER_HEIGHT));
    // Scrolling is allowed only when the cards are taller than the area under the header: at a
    // height of 768, from just above 718.
    scrollLayer->scrollsVertically = scrollLayer->contentBounds.size.height > size.height - HEADER_HEIGHT;
    scrollLayer->container->setPosition(0, size.height - HEADER_HEIGHT);
    // Naming the element type Node lets buttons and input boxes share one loop. Controls this kind
    // of list does not have are null and skipped.
    for (engine::Node* control : std::initializer_list<engine::Node*>{previousButton, nextButton, shuffleButton,
                                                                       searchBox, nicknameBox}) {
        if (control) control->setPositionY(size.height - 10 - control->getContentSize().height / 2);
    }
    if (nextButton) nextButton->setPositionX(size.width - 25);
}

// Moves the page in the query first, then loads, since the request is made from the query. There
// is no range check here: finishLoading disables the arrow when there is no further page.
void HomeProjectSelectorShared::showNextPage() {
    if (stopped || !projectManager) return;
    projectManager->goToNextPage();
    startLoading(false);
}

void HomeProjectSelectorShared::showPreviousPage() {
    if (stopped || !projectManager) return;
    projectManager->goToPreviousPage();
    startLoading(false);
}

void HomeProjectSelectorShared::shuffle() {
    if (stopped || !projectManager) return;
    // A reference, not a copy: the page assigned below must land in the manager's own query for
    // the load to use it.
    KDProjectManager::Query& query = projectManager->currentQuery();
    // Page and page count are kept per review set, so both are read and written at the same index.
    // A shuffle leaves the pages of the other sets alone.
    const int32_t set = query.reviewIndex;
    query.currentPage[set] = shufflePage(query.currentPage[set], query.totalPages[set], randomEngine());
    startLoading(false);
}

void HomeProjectSelectorShared::searchTitle(const std::string& title) { searchBy("title", title); }

void HomeProjectSelectorShared::searchNickname(const std::string& nickname) { searchBy("nickname", nickname); }

// Writes only the field named by `key`, so the other text stays in force and the two combine: a
// title entered after a nickname searches that nickname's works for it. The token and the ids have
// no box in the header, so left in place they would narrow the result unseen.
void HomeProjectSelectorShared::searchBy(const char* key, const std::string& value) {
    if (stopped || !projectManager) return;
    projectManager->setSearchParameter(key, value);
    projectManager->setSearchParameter("report_token", "");
    projectManager->setSearchProjectIds({});
    startLoading(false);
}

void HomeProjectSelectorShared::searchWorks(const std::string& title, const std::string& nickname,
                                            const std::string& reportToken, const std::vector<int32_t>& projectIds) {
    if (stopped || !projectManager) return;
    // The new query must be pushed before the selector and the four values are set, so that they
    // go into it and not into the query shown until now.
    projectManager->pushQuery(4);
    projectManager->setSelector(worksKind);
    projectManager->setSearchParameter("title", title);
    projectManager->setSearchParameter("nickname", nickname);
    projectManager->setSearchParameter("report_token", reportToken);
    projectManager->setSearchProjectIds(projectIds);
    // Shows the texts at once, while the page is still loading; finishLoading sets them again from
    // the query.
    if (searchBox) searchBox->setText(title);
    if (nicknameBox) nicknameBox->setText(nickname);
    startLoading(false);
}

// On "works" the list can filter itself. Any other list lacks the search boxes and shows a
// different selector, so it is stopped and the scene is replaced by a shared tab that carries the
// search.
void HomeProjectSelectorShared::showSearch(const std::string& nickname, const std::string& reportToken,
                                           const std::vector<int32_t>& ids) {
    if (currentSelectorName() == worksKind) {
        searchWorks("", nickname, reportToken, ids);
        return;
    }
    // Stopped before the scene changes, so that answers still on their way find `stopped` set and
    // do not act on a list being left.
    stop();
    showSharedTab(nickname, reportToken, ids);
}

void HomeProjectSelectorShared::finishLoading() {
    if (projectManager) {
        const bool previous = projectManager->hasPreviousPage();
        const bool next = projectManager->hasNextPage();
        if (previousButton) previousButton->setEnabled(previous);
        if (nextButton) nextButton->setEnabled(next);
        // A page before or after this one means there is another page to draw. With a single page
        // both are false and the button is off, matching shufflePage, which would return the same
        // page.
        if (shuffleButton) shuffleButton->setEnabled(previous || next);
        // The texts come from the query and not from what was typed, because the query outlives
        // the list: a newly made list shows the search still in force.
        if (searchBox) searchBox->setText(projectManager->getSearchTitle());
        if (nicknameBox) nicknameBox->setText(projectManager->getSearchNickname());
    }
    HomeProjectSelector::finishLoading();
}

// Builds the card from the back to the front: frame, picture, texts, counts, buttons, medal. Parts
// whose picture or label cannot be made are left out, and the rest keep their places because the
// positions are fixed numbers.
engine::Node* HomeProjectSelectorShared::createProjectCell(KDProjectRef* project) {
    const float w = cellSize.width;
    const float h = cellSize.height;
    engine::Node* card = engine::Node::create();
    card->setContentSize(cellSize);
    card->setCascadeOpacityEnabled(true);
    if (engine::ui::Scale9Sprite* frame = createScale9Sprite("kuvo_frame_project.png")) {
        const float s = KDScaleFactors::resourceScaleFactor();
        // The frame is laid out at `s` times its size and shrunk again, which leaves its outer
        // size at 166 x 186 but draws the unstretched borders finer. With s = 2 it is 332 x 372 at
        // scale 0.5.
        frame->setContentSize(Size(166, 186) * s);
        frame->setScale(1.0f / s);
        frame->setPosition(w / 2, h / 2);
        card->addChild(frame);
    }
    // A record without content is looked up under "projects"; its selector name is asked for only
    // when content is there.
    const std::string thumbnail = KDProjectPaths::getThumbnailPath(
        KDProjectPaths::getProjectDirectory(project->id, project->content ? project->getSelectorName() : "projects"));
    if (!thumbnail.empty() && KDFileUtils::isFileExist(thumbnail)) {
        if (engine::Sprite* picture = engine::Sprite::create(thumbnail)) {
            const Size& pictureSize = picture->getContentSize();
            if (pictureSize.width > 0 && pictureSize.height > 0) {
                // The longer side decides, so the proportions are kept. A 400 x 300 picture gets
                // 170 / 400 = 0.425 and is drawn 170 x 127.5; a 300 x 400 one gets 190 / 400 =
                // 0.475 and is drawn 142.5 x 190.
                picture->setScale(pictureSize.width >= pictureSize.height ? w / pictureSize.width
                                                                          : h / pictureSize.height);
            }
            picture->setName("thumbnail");
            picture->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
            picture->setPosition(w / 2, h + 1);
            card->addChild(picture);
        }
    }
    // The bottom row is divided by fixed widths: the author takes 10 to at most 125, the mark is
    // centred at 130, and the info box fills 135 to 170. A longer author name must be shortened or
    // it would run into the mark.
    if (engine::Label* author = fitLabelToWidth(project->author, 11, 115)) {
        author->setColor(grey);
        author->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        author->setPosition(10, 13.5f);
        card->addChild(author);
    }
    if (engine::Sprite* mark = createSpriteOfHeight("home_icon_back.png", 11)) {
        mark->setPosition(130, 13.5f);
        card->addChild(mark);
    }
    // Each space becomes a line break, so "AB CD" stands on two lines in the narrow box. The
    // reduced line height below helps them fit into its 30.
    if (engine::Label* info = createSizedLabel(replaceAll(project->authorInfo, " ", "\n"), 10, Size(35, 30),
                                               engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER)) {
        info->setColor(grey);
        info->setLineHeight(info->getLineHeight() * 0.8f);
        info->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        info->setPosition(w, 15.5f);
        card->addChild(info);
    }
    if (engine::Label* name = fitLabelToWidth(project->getName(), 14, 150)) {
        name->setColor(ink);
        name->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        name->setPosition(10, 35);
        card->addChild(name);
    }
    engine::Node* views = countBox("viewCount", "program_icon_view.png", project->view);
    // The position is the box's lower left corner: 56 - 11 puts the middle of the 22 high box at y
    // 56. The like box follows at x 10 + 63 + 10 = 83.
    views->setPosition(10, 56 - 11);
    card->addChild(views);
    engine::Node* likes =
        countBox("likeCount", project->liked ? "program_icon_like_on.png" : "program_icon_like_off.png", project->like);
    likes->setPosition(10 + 63 + 10, 56 - 11);
    card->addChild(likes);
    if (KDButton* menu = squareIconButton("project_icon_settings.png", Vec2(w - 16, 89))) {
        menu->setName("projectMenu");
        // The tap reads the record back from the button; with no record there the cast gives null
        // and no menu opens.
        menu->setUserObject(project);
        menu->tapCallback = [this](KDButton* button) {
            if (auto* owner = dynamic_cast<KDProjectRef*>(button->getUserObject())) showProjectMenu(owner);
        };
        card->addChild(menu);
    }
    // A parent id of 0 means the work is not a remix, so there is no original to look for.
    if (project->parentProjectId != 0) {
        if (KDButton* parent = squareIconButton("project_icon_tree.png", Vec2(16, 89))) {
            parent->setName("findOriginal");
            parent->setUserObject(project);
            parent->tapCallback = [this](KDButton* button) {
                if (auto* remix = dynamic_cast<KDProjectRef*>(button->getUserObject())) showOriginalMenu(remix);
            };
            card->addChild(parent);
        }
    }
    if (!project->badge.empty()) {
        if (engine::Sprite* medal = createSprite("project_icon_medal.png")) {
            if (medal->getContentSize().width > 0) medal->setScale(34.0f / medal->getContentSize().width);
            medal->setAnchorPoint(Vec2::ANCHOR_TOP_RIGHT);
            medal->setPosition(w, h);
            card->addChild(medal);
            // The drawn height, needed to centre the badge text on the medal. For a medal 44 high
            // the text's y is 190 - 22 + 5 = 173; its x is 170 - 17 = 153, the middle of the 34
            // wide medal.
            const float medalHeight = medal->getContentSize().height * medal->getScale();
            if (engine::Label* text = createSizedLabel(project->badge, 12, Size(17, 17), engine::TextHAlignment::CENTER,
                                                       engine::TextVAlignment::CENTER)) {
                text->setColor(ink);
                text->setPosition(w - 17, h - medalHeight / 2 + 5);
                card->addChild(text);
            }
        }
    }
    return card;
}

void HomeProjectSelectorShared::showOriginalMenu(KDProjectRef* project) {
    // Copied out, so the menu's callback needs only the number and not the record.
    const int32_t original = project->parentProjectId;
    KDDialogBox::createMenu(
        frameLayer, this, "", "", {KDMenuItem{translate("Find the original"), ink, FIND_ORIGINAL_TAG, nullptr}},
        [this, original](engine::Ref* sender) {
            auto* item = dynamic_cast<engine::Node*>(sender);
            KDDialogBox::closeTopmost();
            // Must come before showSearch, which reloads this list or leaves it for another scene.
            saveScrollPosition();
            if (!item || item->getTag() != FIND_ORIGINAL_TAG) return;
            showSearch("", "", {original});
        },
        1, Size::ZERO);
}

// The base class gets the tag first, and only what it does not handle is tested here. False tells
// the caller that the item is still unhandled.
bool HomeProjectSelectorShared::onProjectMenuItem(KDProjectRef* project, int tag) {
    if (HomeProjectSelector::onProjectMenuItem(project, tag)) return true;
    if (tag != FIND_AUTHOR_TAG || !project) return false;
    showSearch(project->author, project->reportToken, {});
    return true;
}

// The indicator goes even when the list has stopped. Posting lets the server's callback return
// before the work is opened or copied.
void HomeProjectSelectorShared::afterDownload(const std::function<void()>& then) {
    hideBusy();
    if (!stopped) postToMainThread(then);
}

// Downloads the work, reports the view, then opens it. The view's result is ignored, so a work
// whose view could not be counted opens all the same; a failed download ends the chain with a
// message, or silently once the list has stopped.
void HomeProjectSelectorShared::openProject(KDProjectRef* project) {
    if (stopped || !project || !projectManager) return;
    if (!showBusy(translate("Downloading"))) return;
    // The list and the record stay until the last step that needs them has gone.
    retain();
    std::shared_ptr<KDProjectRef> held = holdRef(project);
    projectManager->serverSide().downloadProject(
        project,
        [this, held](KDProjectManager::Result result) {
            if (stopped || result != KDProjectManager::Success || !projectManager) {
                hideBusy();
                if (!stopped) {
                    showMessage(translate("Error"), translate("Server error"), [this](int) {
                        if (alertDialog) alertDialog->close(0);
                    });
                }
                release();
                return;
            }
            projectManager->serverSide().viewProject(
                held.get(), [this, held](KDProjectManager::Result, const std::string&, KDProjectRef*) {
                    // The class name in the call is essential: a plain openProject would come back
                    // to this override and start the download again.
                    afterDownload([this, held] { HomeProjectSelector::openProject(held.get()); });
                });
            release();
        },
        false);
}

void HomeProjectSelectorShared::remixProject(KDProjectRef* project, const std::string& title) {
    if (stopped || !project || !projectManager) return;
    if (!showBusy(translate("Downloading"))) return;
    // Taken only after the busy indicator is up, so the early returns above owe nothing. The
    // download's callback gives it back once, whether the download succeeded or not.
    retain();
    std::shared_ptr<KDProjectRef> held = holdRef(project);
    projectManager->serverSide().downloadProject(
        project,
        [this, held, title](KDProjectManager::Result result) {
            if (stopped || result != KDProjectManager::Success || !projectManager) {
                hideBusy();
            } else {
                // The server counts the remix; refused or failed, the remix is made all the same.
                projectManager->serverSide().countRemix(
                    held.get(), [this, held, title](KDProjectManager::Result, const std::string&, KDProjectRef*) {
                        // Names the base class for the same reason as in openProject: it makes the
                        // copy, while this override would download again.
                        afterDownload([this, held, title] { HomeProjectSelector::remixProject(held.get(), title); });
                    });
            }
            release();
        },
        false);
}
