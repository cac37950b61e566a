/*
 * Builds a dialog holding a scrolling column of notices and keeps it working under key presses and
 * size changes. init makes the dialog and the column, then lays the notices one below the other by
 * passing a running top, y, through addNotice to the paragraph helpers; the final y gives the
 * scroll height. Closing the dialog sets primaryDialog and scrollLayer to null, so the key handler
 * and relayout test both before they touch the column. splitBody decides which parts of a body
 * become links and which plain text.
 */
#include "scenes/SettingSceneNotice.h"

#include <regex>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "foundation/I18N.h"
#include "scenes/AgreementScene.h"
#include "scenes/SettingSceneAbout.h"
#include "services/KDNoticeManager.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"

using engine::Size;
using engine::Vec2;
using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color4F dotColor(0.953125f, 0.18359375f, 0.3515625f, 1);
constexpr int32_t ownTarget = 0;
// Both panel insets are totals taken off the width and the height: a frame 960 wide gives a panel
// of 900 at the start and 930 after a relayout.
constexpr float panelInsetAtStart = 60.0f;
constexpr float panelInsetOnRelayout = 30.0f;
constexpr int titleFontSize = 24;
constexpr float bodyFontSize = 16;
constexpr float unreadIndent = 12.0f;
constexpr float dotX = 6.6f;
constexpr float dotRadius = 6.0f;
constexpr float noticeGap = 16.0f;

// Takes one line end (CR LF, CR or LF) off the end of the text, or off its start.
void dropTrailingLineEnd(std::string& text) {
    // CR LF is tested before the single characters so that the pair goes as one line end;
    // otherwise the CR would stay behind. The size test keeps size() - 2 from wrapping around on a
    // shorter text.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
        text.erase(text.size() - 2);
    } else if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
}

void dropLeadingLineEnd(std::string& text) {
    if (text.compare(0, 2, "\r\n") == 0) {
        text.erase(0, 2);
    } else if (!text.empty() && (text.front() == '\n' || text.front() == '\r')) {
        text.erase(0, 1);
    }
}

}  // namespace

engine::Scene* SettingSceneNotice::createScene() { return wrapInScene(new SettingSceneNotice()); }

SettingSceneNotice::~SettingSceneNotice() {
    // The close callback captures this and pops a scene, so it must not run once the page itself
    // is being destroyed.
    if (primaryDialog) primaryDialog->onClose = nullptr;
    if (keyboardListener) {
        if (engine::EventDispatcher* dispatcher = getEventDispatcher()) dispatcher->removeEventListener(keyboardListener);
        keyboardListener->release();
    }
}

const char* SettingSceneNotice::getSceneName() const { return "SettingSceneNotice"; }

engine::Color4B SettingSceneNotice::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

std::vector<std::string> SettingSceneNotice::splitBody(const std::string& body) {
    static const std::regex address(R"(https?://[\w!\?/\+\-_~=;\.,\*&@#\$%(\)'[\]]+)", std::regex::ECMAScript);
    std::vector<std::string> pieces;
    auto rest = body.cbegin();
    for (std::sregex_iterator match(body.cbegin(), body.cend(), address), end; match != end; ++match) {
        if (match->position() > rest - body.cbegin()) pieces.emplace_back(rest, (*match)[0].first);
        pieces.push_back(match->str());
        rest = (*match)[0].second;
    }
    if (rest != body.cend()) pieces.emplace_back(rest, body.cend());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        // Trimming touches one line end at each cut, so further blank lines survive. The last of
        // several pieces keeps its trailing line end, while a body of a single piece loses it. A
        // lone line break between two addresses becomes an empty piece that stays in the list.
        if (i == 0 || !last) dropTrailingLineEnd(pieces[i]);
        if (i > 0) dropLeadingLineEnd(pieces[i]);
    }
    return pieces;
}

bool SettingSceneNotice::init() {
    if (!initWithSize(Size::ZERO)) return false;
    const Size& frameSize = frameLayer->getContentSize();
    KDDialogBox* dialog = KDDialogBox::create(
        frameLayer, this, Size(frameSize.width - panelInsetAtStart, frameSize.height - panelInsetAtStart),
        translate("Notice"), "", 25, 14, 16);
    // Without a dialog the page still counts as made; it then has no column and no key listener.
    if (!dialog) return true;
    primaryDialog = dialog;
    dialog->onClose = [this, dialog] {
        if (primaryDialog == dialog) primaryDialog = nullptr;
        scrollLayer = nullptr;   // the column goes with the dialog
        engine::Director::getInstance()->popScene();
    };
    dialog->setCloseButton(30);

    const Size& area = dialog->content->getContentSize();
    scrollLayer = KDScrollingLayer::create(area.width, area.height);
    scrollLayer->setName("noticeList");
    dialog->content->addChild(scrollLayer);

    float y = 0;
    KDUser* user = KDSession::get().getCurrentUser();
    if (KDNoticeManager* notices = user ? user->getNoticeManager() : nullptr) {
        // The loop must finish before readAll, because the dots are chosen from each notice's read
        // value. A notice with an empty title or body gets no entry in the column.
        for (const KDNoticeManager::Notice& notice : notices->getNotices(ownTarget)) {
            if (!notice.title.empty() && !notice.body.empty()) addNotice(notice.title, notice.body, notice.read == 0, y);
        }
        // Shown with the marks they had; read from now on.
        notices->readAll(ownTarget);
    }
    // y started at 0 and fell with each row, so its negative is the height of the column: a final
    // y of -500 gives 500.
    scrollLayer->contentBounds = engine::Rect(0, 0, 0, -y);

    keyboardListener = engine::EventListenerKeyboard::create();
    // The page holds its own reference so that the destructor can still remove the listener and
    // release it.
    keyboardListener->retain();
    keyboardListener->onKeyPressed = [this](KeyCode key, engine::Event*) {
        if (!primaryDialog || !scrollLayer) return;
        // Read at each key press, so the step follows the current panel size. With a content
        // height of 400 the page keys move by 400 and the arrows by 80.
        const float page = primaryDialog->content->getContentSize().height;
        switch (key) {
        case KeyCode::KEY_PG_UP: scrollLayer->scrollBy(Vec2(0, -page), 0.5f); break;
        case KeyCode::KEY_PG_DOWN: scrollLayer->scrollBy(Vec2(0, page), 0.5f); break;
        case KeyCode::KEY_UP_ARROW:
        case KeyCode::KEY_DPAD_UP: scrollLayer->scrollBy(Vec2(0, -page / 5), 0.1f); break;
        case KeyCode::KEY_DOWN_ARROW:
        case KeyCode::KEY_DPAD_DOWN: scrollLayer->scrollBy(Vec2(0, page / 5), 0.1f); break;
        default: break;
        }
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    return true;
}

void SettingSceneNotice::addNotice(const std::string& title, const std::string& body, bool unread, float& y) {
    if (engine::Label* label = createSizedLabel(title, titleFontSize, Size::ZERO, engine::TextHAlignment::LEFT,
                                                engine::TextVAlignment::TOP)) {
        const float width = scrollLayer->getContentSize().width;
        // The wrap width is set in the label's own unscaled units: a column 600 wide and a label
        // scaled by 0.5 need 1200. A scale of zero or less counts as 1, which avoids a division by
        // zero.
        const float scale = label->getScale() > 0 ? label->getScale() : 1.0f;
        label->setMaxLineWidth(width / scale);
        if (label->getLabelType() == engine::Label::LabelType::SYSTEM_FONT) label->setWidth(width / scale);
        label->setName("notice:" + title);
        label->setColor(ink);
        label->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        label->setPosition(unread ? unreadIndent : 0, y);
        scrollLayer->container->addChild(label);
        // Measured after the wrap width is set, so a title of several lines takes its full height
        // from y and the dot sits at the middle of the whole block.
        const float height = label->getContentSize().height * label->getScaleY();
        if (unread) {
            engine::DrawNode* dot = engine::DrawNode::create();
            dot->drawDot(Vec2::ZERO, dotRadius, dotColor);
            dot->setContentSize(Size(2 * dotRadius, 2 * dotRadius));
            dot->setName("unread:" + title);
            dot->setPosition(dotX, y - height / 2);
            scrollLayer->container->addChild(dot);
        }
        y -= height;
    }
    for (const std::string& piece : splitBody(body)) {
        // splitBody returns plain strings without a kind, so the prefix tells addresses from text.
        // A piece shorter than four characters simply compares unequal.
        if (piece.compare(0, 4, "http") == 0) {
            SettingSceneAbout::addLinkParagraph(piece, piece, scrollLayer, y, frameLayer, bodyFontSize);
        } else {
            AgreementScene::addTextParagraph(piece, scrollLayer, y, bodyFontSize);
        }
    }
    y -= noticeGap;
}

void SettingSceneNotice::relayout() {
    // This comes first because the panel size below is computed from the frame layer's size.
    layoutForDesignSize();
    if (!primaryDialog || !scrollLayer) return;
    const Size& frameSize = frameLayer->getContentSize();
    primaryDialog->layoutPanel(Size(frameSize.width - panelInsetOnRelayout, frameSize.height - panelInsetOnRelayout));
    const Size& area = primaryDialog->content->getContentSize();
    scrollLayer->setContentSize(area);
    // Rows hang below the container's origin at negative y, so the origin belongs at the top edge
    // of the view. This also returns the column to its start.
    scrollLayer->container->setPosition(0, area.height);
}
