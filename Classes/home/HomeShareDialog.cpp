/*
 * Fills a dialog box with the last check before a project is shared: its picture, the warnings,
 * the remix choice, the terms and the two buttons. The remix choice lives as translated text in
 * the input field while the dialog is open; the select box writes that text, and agreeing turns it
 * back into the project's allowRemix flag. The dialog holds a reference to the project from the
 * end of filling until it closes. Agreeing closes the dialog first, then stores the choice and
 * runs the caller's callback.
 */
#include "home/HomeShareDialog.h"

#include <algorithm>
#include <utility>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/Settings.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B green(2, 182, 135);
const engine::Color3B coral(243, 125, 106);
const engine::Color3B grey(83, 95, 96);
constexpr float kPictureWidth = 170;

// Kept in a function so that it is constructed on first use, whatever the order in which other
// static objects are set up. It is empty until setTermsSceneFactory is called.
HomeShareDialog::SceneFactory& termsSceneFactory() {
    static HomeShareDialog::SceneFactory factory;
    return factory;
}

// The position is the top left corner of the text box. Returns null when the label cannot be made,
// and the dialog then goes without that text.
engine::Label* addText(KDDialogBox* dialog, const std::string& text, int fontSize, const Size& box,
                       const engine::Color3B& colour, const Vec2& topLeft) {
    engine::Label* label = createSizedLabel(text, fontSize, box);
    if (!label) return nullptr;
    label->setColor(colour);
    label->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    label->setPosition(topLeft);
    dialog->content->addChild(label);
    return label;
}

}  // namespace

void HomeShareDialog::setTermsSceneFactory(SceneFactory factory) { termsSceneFactory() = std::move(factory); }

// Sets the flag that fill later shows, so it has an effect on the shown choice only when it runs
// before fill. A project that was shared before keeps its flag, unless remixing is disabled for
// it.
void HomeShareDialog::applyDefaultRemixChoice(KDProjectRef* project) {
    if (!project) return;
    KDUser* user = KDSession::get().getCurrentUser();
    // Both signs of an earlier sharing must be absent: an id above the shared base, and a shared
    // project id other than 0.
    const bool neverShared = project->id <= KDProjectRef::SHARED_ID_BASE && project->sharedProjectId == 0;
    if (neverShared && user && user->getAppId() != Settings::getInstance()->shippedAppId) project->allowRemix = true;
    // Comes last so that a project with remixing disabled ends with false whatever was set above.
    if (project->disableAllowRemix) project->allowRemix = false;
}

// Gives one or two options. Refusal is always there and always last, which fill relies on when it
// takes the front or back of the list.
std::vector<std::string> HomeShareDialog::remixOptions(const KDProjectRef& project) {
    std::vector<std::string> options;
    if (!project.disableAllowRemix) options.push_back(translate("Allow remix share"));
    options.push_back(translate("Do not remix share"));
    return options;
}

// Compares with the translated text, so the field must hold exactly what remixOptions gave. Other
// text, an empty one included, counts as refusal.
bool HomeShareDialog::allowsRemix(const std::string& fieldText) { return fieldText == translate("Allow remix share"); }

// Returns false for a null dialog or project, or when a button or the field cannot be made. The
// dialog may then already hold some of the parts, but the project has not been retained, onClose
// is unchanged and the agree button has no action.
bool HomeShareDialog::fill(KDDialogBox* dialog, engine::Node* frameLayer, KDProjectRef* project,
                           std::function<void()> agreed) {
    if (!dialog || !project) return false;
    const Size area = dialog->content->getContentSize();
    const float w = area.width;

    KDButton* agree = KDButton::createRoundedButton(Size(250, 60), "project_text_agree.png", 27,
                                                    translate("Agree and Share"), green, engine::Color3B::WHITE);
    KDButton* cancel = KDButton::createRoundedButton(Size(250, 60), "project_text_cancel.png", 27, translate("Cancel"),
                                                     grey, engine::Color3B::WHITE);
    if (!agree || !cancel) return false;
    agree->setPosition(w / 4, 35);
    cancel->setPosition(w * 3 / 4, 35);
    agree->exclusive = cancel->exclusive = true;
    dialog->content->addChild(agree);
    dialog->content->addChild(cancel);
    // Closes without touching the project, so allowRemix stays as it was.
    cancel->tapCallback = [dialog](KDButton*) { dialog->close(0); };

    // The picture, 170 wide, centred 105 right of the left end of "Agree and Share" and 125 above its top.
    const float agreeLeft = w / 4 - 125;
    const float agreeTop = 35 + 30;
    const Vec2 centre(agreeLeft + 20 + kPictureWidth / 2, agreeTop + 65 + 60);
    const std::string path =
        KDProjectPaths::getThumbnailPath(KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName()));
    engine::Sprite* picture = KDFileUtils::isFileExist(path) ? engine::Sprite::create(path) : nullptr;
    // Without a readable thumbnail a white 170 by 120 area takes its place, so the layout below
    // still has a picture to go by.
    if (!picture) {
        picture = engine::Sprite::create();
        picture->setTextureRect(engine::Rect(0, 0, kPictureWidth, 120));
        picture->setColor(engine::Color3B::WHITE);
    }
    // Scales to 170 wide and lets the height follow: a 340 by 240 image gets scale 0.5 and shows
    // 170 by 120. The lower limit of 1 keeps an empty image from dividing by zero.
    picture->setScale(kPictureWidth / std::max(1.0f, picture->getContentSize().width));
    picture->setPosition(centre);
    const Size shown(picture->getContentSize().width * picture->getScaleX(),
                     picture->getContentSize().height * picture->getScaleY());
    // Added before the picture so that it lies behind it, and 4 larger each way: 174 by 124 around
    // a picture of 170 by 120, moved down by 1.
    if (engine::ui::Scale9Sprite* frame = createScale9Sprite("kuvo_frame_project.png")) {
        const float s = KDScaleFactors::resourceScaleFactor();
        frame->setScale(1.0f / s);
        frame->setContentSize(Size(shown.width + 4, shown.height + 4) * s);
        frame->setAnchorPoint(picture->getAnchorPoint());
        frame->setPosition(centre.x, centre.y - 1);
        dialog->content->addChild(frame);
    }
    dialog->content->addChild(picture);
    // The texts, the field and the terms button are placed from these edges, so they move with the
    // picture's height. For a 120 high picture the centre is at y = 65 + 125 = 190, top at 250 and
    // bottom at 130.
    const float left = centre.x - shown.width / 2;
    const float right = centre.x + shown.width / 2;
    const float top = centre.y + shown.height / 2;
    const float bottom = centre.y - shown.height / 2;

    if (engine::Label* adult = addText(dialog, translate("Check with an adult before sharing"), 20, Size(460, 35), coral,
                                       Vec2(left, top + 75))) {
        adult->enableUnderline();
    }
    addText(dialog,
            translate("We check post content among other things, and if there is a violation then we may suspend usage "
                      "of the service, revoke user qualifications, or take other action without prior notice. Please "
                      "agree to these terms before using the service."),
            12, Size(460, 40), coral, Vec2(left, top + 45));
    addText(dialog, translate("Final check!"), 18, Size(280, 30), ink, Vec2(right + 30, top - 10));
    addText(dialog,
            translate("- Copyrights ok for images and audio?\n- Not a message for other users?\n- No personal information?"),
            14, Size(280, 90), ink, Vec2(right + 30, top - 40));

    const std::vector<std::string> options = remixOptions(*project);
    // With remixing disabled there is a single option, so the refusal is shown even if allowRemix
    // is still set.
    const std::string shownOption = project->allowRemix && options.size() > 1 ? options.front() : options.back();
    KDInputBox* field = KDInputBox::create(frameLayer, dialog->panel, Size(230, 40), 16, shownOption);
    if (!field) return false;
    field->setName("remixChoice");   // what window scripts press it by
    field->setHorizontalMargins(16, 16);
    field->setPlaceholder(shownOption);
    field->setIgnoreAnchorPointForPosition(false);
    field->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    // Leaves 16 below the picture and then half the field's height: with bottom at 130 the centre
    // is at 94, and the field spans 74 to 114, above the agree button's top at 65.
    field->setPosition(w / 4, bottom - 16 - 20);
    dialog->content->addChild(field);
    KDProjectRef* record = project;
    field->setTapCallback([dialog, field, record] { chooseRemix(dialog, field, *record); });

    KDButton* terms = KDButton::createRoundedButton(Size(230, 40), "project_text_terms.png", 16, translate("Terms"),
                                                    engine::Color3B::WHITE, ink);
    if (!terms) return false;
    terms->setPosition(w * 3 / 4, bottom - 16 - 20);
    terms->exclusive = true;
    terms->tapCallback = [](KDButton*) {
        // Looked up at the tap, so a factory set after the dialog was filled still counts. Without
        // a factory or a page the tap does nothing. The page is pushed over the current scene,
        // which stays underneath with the dialog.
        if (!termsSceneFactory()) return;
        if (engine::Scene* page = termsSceneFactory()()) engine::Director::getInstance()->pushScene(page);
    };
    dialog->content->addChild(terms);

    // Done after the last early return, so the reference is taken only when the onClose that gives
    // it back is installed too. An onClose set earlier is kept and runs first.
    project->retain();
    auto closed = dialog->onClose;
    dialog->onClose = [closed, project] {
        if (closed) closed();
        project->release();
    };
    agree->tapCallback = [dialog, field, project, agreed = std::move(agreed)](KDButton*) {
        // Closing may take this callback with it: what runs afterwards is copied out first.
        const std::string chosen = field->textLabel ? field->textLabel->getString() : std::string();
        const std::function<void()> then = agreed;
        KDProjectRef* work = project;
        work->retain();   // closing lets the dialog's reference go
        dialog->close(0);
        // Written before the caller's callback, so that whatever it starts already sees the
        // choice. The extra reference is given back only after that callback returns.
        work->allowRemix = allowsRemix(chosen);
        if (then) then();
        work->release();
    };
    return true;
}

// Opens the select box with the options for this project. A pick changes only the field; the
// project itself is not touched until the user agrees.
void HomeShareDialog::chooseRemix(KDDialogBox* dialog, KDInputBox* field, const KDProjectRef& project) {
    std::vector<KDSelectBoxItem*> rows;
    for (const std::string& option : remixOptions(project)) {
        // The option text serves as both arguments, so the value handed to the callback can go
        // straight into the field and later match in allowsRemix.
        KDSelectBoxItem* row = KDSelectBoxItem::createWithText(option, option, 26, 16);
        if (!row) continue;
        row->setName("choice:" + option);   // what window scripts press it by
        rows.push_back(row);
    }
    KDSelectBox::show(dialog, field, nullptr, rows,
                      [field](engine::Ref*, KDObject*, const std::string& value) {
                          playEffect("se/put.m4a");
                          field->setText(value);
                          // The placeholder is kept equal to the text, as fill set it up.
                          field->setPlaceholder(value);
                          KDSelectBox::close();
                      },
                      nullptr);
}
