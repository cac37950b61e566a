// The cards of the own works list: HomeProjectSelectorMine::buildCell, the sharing rule that lights them
// and the menu of the work a remix came from.
#include <map>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "home/HomeProjectSelectorMine.h"
#include "home/HomeSceneShared.h"
#include "services/KDKpiManager.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

// Shared by the card's title, counter numbers, status text and the menu entry for the original, so
// a change here recolours all of them.
const engine::Color3B ink(30, 40, 34);
const engine::Color3B green(2, 182, 135);
// Set on the menu entry in showOriginalMenu and compared in its callback, so a selection with
// another tag only closes the menu.
constexpr int findOriginalTag = 1313;

// The review state's text on the status bar; "" for none.
std::string statusText(const KDProjectRef* project) {
    // Returns untranslated keys; buildCell passes them through translate. The reason code matters
    // only in state 2, where 501 and 502 pick a more exact text. States without a case, such as
    // the -1 that applyEntry stores when the server names none, or 5 for a withdrawn work, give an
    // empty text and so no label.
    switch (project->reviewStatus) {
    case 2:
        if (project->reviewReason == 501) return "Check image";
        if (project->reviewReason == 502) return "Check audio";
        return "Check";
    case 4:
        return "Check";
    case 6:
        return "Waiting for Entry";
    case 7:
        return "Entried";
    default:
        return "";
    }
}

// An icon scaled to the height (or the width when `byWidth`), centred at the point.
engine::Sprite* placedIcon(const std::string& frame, float extent, bool byWidth, const Vec2& at) {
    engine::Sprite* icon = createSprite(frame);
    // Callers test for null, so a missing frame costs the card only its icon.
    if (!icon) return nullptr;
    const Size& size = icon->getContentSize();
    // One factor scales both axes, keeping the proportions: a 24 x 48 frame with extent 12 becomes
    // 6 x 12 by height, or 12 x 24 by width.
    icon->setScale(extent / (byWidth ? size.width : size.height));
    icon->setPosition(at);
    return icon;
}

// A view or like counter: 63 x 22 with the icon and the count (its label named for window scripts).
engine::Node* counter(const std::string& name, const std::string& iconFrame, int32_t count, float centreX, float centreY) {
    engine::Node* node = engine::Node::create();
    node->setContentSize(Size(63, 22));
    node->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    node->setPosition(centreX, centreY);
    // Lets buildCell dim the icon and the number together with a single setOpacity on this node.
    node->setCascadeOpacityEnabled(true);
    if (engine::Sprite* icon = placedIcon(iconFrame, 12, false, Vec2(8.5f, 11))) node->addChild(icon);
    if (engine::Label* label = createSizedLabel(formatCount(count), 12, Size::ZERO)) {
        label->setName(name);
        label->setColor(ink);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(22, 11);
        node->addChild(label);
    }
    return node;
}

}  // namespace

// Decides in steps: a signed-in user, then permission, then bars on the work itself, then its time
// window. buildCell uses the answer for the share button, including when it reads Unshare, and for
// the brightness of the counters.
bool HomeProjectSelectorMine::isShareable(KDProjectRef* project) {
    KDUser* user = KDSession::get().getCurrentUser();
    if (!project || !user || !user->signedIn) return false;
    const Settings* settings = Settings::getInstance();
    const int32_t parental = settings->parentalControl.allow_sharing;
    // A parental setting of zero or more overrides the account: 0 forbids sharing even if the
    // user's own flag allows it, 1 permits it even if the flag does not. Only a negative value
    // falls back to the user's flag.
    const bool allowed = parental >= 0 ? parental > 0 : user->allowSharing;
    if (!allowed || project->disableShare || !project->contestBarcode.empty()) return false;
    // Works a teacher has edited are held back only in the shipped app space; under another app id
    // the flag has no effect here.
    if (project->hasTeacherEdited && user->getAppId() == settings->shippedAppId) return false;
    // Both times at zero mean no time limit. Otherwise the current second must lie within the
    // window, with both ends included: from 100 to 200, the work can be shared at 100 and at 200
    // but not at 201.
    if (project->startAt == 0 && project->endAt == 0) return true;
    const int64_t now = currentTimeSeconds();
    return project->startAt <= now && now <= project->endAt;
}

// Builds the card from the bottom up, with y = 0 at its lower edge. The given size is nominal: in
// mode 0 a height of 150 grows to 188 for the share bar, in mode 1 it shrinks to 128 because there
// are no counters or buttons. Later positions use the changed h, so the height must be settled
// before the frame and picture are placed.
engine::Node* HomeProjectSelectorMine::buildCell(KDProjectRef* project, const Size& size) {
    const float w = size.width;
    float h = size.height;
    const bool myStuff = newWorkMode == MY_STUFF;
    const bool shareable = isShareable(project);
    engine::Node* bar = nullptr;
    if (myStuff) {
        bar = engine::Node::create();
        const Size barSize(w - 20, 28);
        bar->setContentSize(barSize);
        bar->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        // Narrow cards get the smaller button to leave room for the status text. A card 180 wide
        // has a bar of 160 and a button of 110, leaving a label 36 wide; at 300 the bar is 280,
        // the button 130 and the label 136.
        const float buttonWidth = barSize.width < 200 ? 110 : 130;
        const char* text = "Share";
        engine::Color3B face = green;
        engine::Color3B letters = engine::Color3B::WHITE;
        // Being shared wins over being in a contest for the text, while either one gives the white
        // face with green letters. A contest work's button is also disabled, since isShareable
        // refuses a work with a barcode.
        if (project->sharedProjectId != 0) {
            text = "Unshare";
        } else if (!project->contestBarcode.empty()) {
            text = "Contest";
        }
        if (project->sharedProjectId != 0 || !project->contestBarcode.empty()) {
            face = engine::Color3B::WHITE;
            letters = green;
        }
        KDButton* share =
            KDButton::createRoundedButton(Size(buttonWidth, 28 * 1.2f), "", 14, translate(text), face, letters);
        share->setPosition(buttonWidth / 2, barSize.height / 2);
        share->setEnabled(shareable);
        share->setUserObject(project);
        // The work is read back from the button's user object, so setUserObject must stay paired
        // with this callback; an object of another type is ignored.
        share->tapCallback = [this](KDButton* button) {
            if (auto* owner = dynamic_cast<KDProjectRef*>(button->getUserObject())) onShareButton(owner);
        };
        bar->addChild(share);
        const std::string status = statusText(project);
        // A review state is shown only for a work that is shared, in a contest, or has an id above
        // the shared base, and is hidden once sharing is disabled for it.
        const bool showsStatus = project->sharedProjectId != 0 || !project->contestBarcode.empty() ||
                                 project->id > KDProjectRef::SHARED_ID_BASE;
        if (showsStatus && !status.empty() && !project->disableShare) {
            if (engine::Label* label = createSizedLabel(translate(status), 14,
                                                        Size(barSize.width - buttonWidth - 14, 28),
                                                        engine::TextHAlignment::CENTER)) {
                label->setColor(ink);
                label->setOpacity(80);
                label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
                label->setPosition(barSize.width - 7, barSize.height / 2);
                bar->addChild(label);
            }
        }
        h += 38;
    } else {
        h -= 22;
    }
    // Height kept free at the bottom for the bar, which is centred at 22 and so covers 8 to 36.
    // The title, counter row and corner buttons are all offset by it; without a bar the title
    // drops from y = 52 to y = 14.
    const float reserved = myStuff ? 38.0f : 0.0f;

    engine::Node* card = engine::Node::create();
    card->setContentSize(Size(w, h));
    card->setCascadeOpacityEnabled(true);
    if (engine::ui::Scale9Sprite* frame = createScale9Sprite("kuvo_frame_project.png")) {
        const float s = KDScaleFactors::resourceScaleFactor();
        // The frame is sized in resource pixels and scaled back, so its net size is w + 4 by h +
        // 4: with s = 2 and w = 200 it is set to 408 and shown at 204. Centred 2 lower, it sticks
        // out 2 at each side and 4 below, and ends level with the card's top.
        frame->setContentSize(Size(w + 4, h + 4) * s);
        frame->setScale(1.0f / s);
        frame->setPosition(w / 2, h / 2 - 2);
        card->addChild(frame);
    }
    const std::string thumbnail =
        KDProjectPaths::getThumbnailPath(KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName()));
    if (!thumbnail.empty() && KDFileUtils::isFileExist(thumbnail)) {
        if (engine::Sprite* picture = engine::Sprite::create(thumbnail)) {
            const Size& pictureSize = picture->getContentSize();
            if (pictureSize.width > 0 && pictureSize.height > 0) {
                // A landscape or square picture fills the card's width, a portrait one its height.
                // At w = 200, a 400 x 300 picture is halved to 200 x 150 and hangs from the top
                // edge, leaving the lower part for the text and bar.
                picture->setScale(pictureSize.width >= pictureSize.height ? w / pictureSize.width
                                                                          : h / pictureSize.height);
            }
            picture->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
            picture->setPosition(w / 2, h);
            card->addChild(picture);
        }
    }
    if (bar) {
        bar->setPosition(w / 2, 22);
        card->addChild(bar);
    }
    if (engine::Label* title = fitLabelToWidth(project->getName(), 14, w - 20)) {
        title->setColor(ink);
        title->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        title->setPosition(10, reserved + 14);
        card->addChild(title);
    }
    if (myStuff) {
        const float rowY = reserved + 35;
        // Each counter is 63 wide and placed by its centre: the first spans x = 10 to 73, the
        // second 83 to 146, a gap of 10 between them.
        engine::Node* views = counter("viewCount", "program_icon_view.png", project->view, 10 + 31.5f, rowY);
        engine::Node* likes = counter("likeCount", project->liked ? "program_icon_like_on.png" : "program_icon_like_off.png",
                                      project->like, 63 + 20 + 31.5f, rowY);
        // The counters are dimmed unless the work may be shared now and has a shared id above the
        // base, so an unshared work with id 0 shows its numbers faintly.
        if (!shareable || project->sharedProjectId <= KDProjectRef::SHARED_ID_BASE) {
            views->setOpacity(60);
            likes->setOpacity(60);
        }
        card->addChild(views);
        card->addChild(likes);
        if (project->lock) {
            if (engine::Sprite* lock = placedIcon("quest_icon_lock.png", 12, true, Vec2(size.width - 16, rowY))) {
                card->addChild(lock);
            }
        }
        addProjectMenuButton(card, project, Vec2(w - 16, reserved + 68));
        // Only a remix of a work with an id above the shared base gets this button;
        // showOriginalMenu repeats the same test before opening its menu.
        if (project->originalProjectId > KDProjectRef::SHARED_ID_BASE) {
            if (engine::Sprite* tree = createSprite("project_icon_tree.png")) {
                tree->setScale(22.0f / tree->getContentSize().width);
                KDButton* original = KDButton::createAnchored(tree, Vec2::ANCHOR_MIDDLE);
                original->setPosition(16, reserved + 68);
                KDUser* user = KDSession::get().getCurrentUser();
                const bool signedIn = user && user->signedIn;
                // Signed out, the button stays visible but faint and does not react.
                original->enabled = signedIn;
                tree->setOpacity(signedIn ? 255 : 60);
                original->setUserObject(project);
                original->tapCallback = [this](KDButton* button) {
                    if (auto* source = dynamic_cast<KDProjectRef*>(button->getUserObject())) showOriginalMenu(source);
                };
                card->addChild(original);
            }
        }
    }
    if (project->collaboration) {
        if (engine::Node* badge = createChildStatusBadge(translate("Special content"), 7)) {
            // Shifted 10 to the left so that it hangs over the card's upper left corner.
            badge->setPosition(badge->getContentSize().width / 2 - 10, h);
            card->addChild(badge);
        }
        if (KDUser* user = KDSession::get().getCurrentUser()) {
            if (KDKpiManager* kpi = user->getKpiManager()) {
                // Logged on each build of the card, so a cell that is rebuilt counts as another
                // impression. Without a user or a KPI manager nothing is logged.
                kpi->logEvent({{"action", "impression"}, {"project_id", std::to_string(project->id)}});
            }
        }
    }
    return card;
}

void HomeProjectSelectorMine::showOriginalMenu(KDProjectRef* project) {
    const int32_t original = project->originalProjectId;
    if (original <= KDProjectRef::SHARED_ID_BASE) return;
    KDDialogBox::createMenu(
        frameLayer, this, "", "", {KDMenuItem{translate("Find the original"), ink, findOriginalTag, nullptr}},
        [this, original](engine::Ref* sender) {
            auto* item = dynamic_cast<engine::Node*>(sender);
            KDDialogBox::closeTopmost();
            // Done before the tag is checked and before the scene is replaced, so the list's place
            // is kept whatever was picked.
            saveScrollPosition();
            if (!item || item->getTag() != findOriginalTag) return;
            // If the scene cannot be made, the user stays on the current one.
            if (engine::Scene* shared = HomeSceneShared::createScene(false, "", "", "", {original})) {
                engine::Director::getInstance()->replaceScene(shared);
            }
        },
        1, Size::ZERO);
}
