/*
 * Builds a modal dialog with one number row above an OK button and returns the row's field. The
 * content area is split in two: the lowest 80 points belong to the button, the rest to a scrolling
 * layer that holds the label and the field. The field's callback passes its text through
 * `HomeSceneMine::checkedPerPageText`, and OK hands the text that stands there to `onOk`.
 */
#include "home/HomePerPageDialog.h"

#include "engine/2d/Label.h"
#include "foundation/I18N.h"
#include "home/HomeSceneMine.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"

using engine::Size;
using engine::Vec2;

KDInputBox* HomePerPageDialog::show(KDBaseScene* scene, engine::Node* frameLayer, const std::string& title,
                                    const std::string& rowLabel, const std::string& okIcon, int current,
                                    const std::function<void(const std::string&)>& onOk,
                                    const std::function<void()>& onClosed) {
    KDDialogBox* dialog = KDDialogBox::create(frameLayer, scene, Size(600, 300), title, "", 24, 14, 16);
    if (!dialog) return nullptr;
    dialog->modal = true;
    dialog->swallowTouches = true;
    dialog->setCloseButton(30);
    dialog->onClose = onClosed;
    const Size area = dialog->content->getContentSize();

    KDScrollingLayer* rows = KDScrollingLayer::create(area.width, area.height - 80);
    rows->setPosition(0, 80);
    rows->contentBounds = engine::Rect(0, 0, 0, 60);
    // The single row is 60 points high, so scrolling is needed when the content area is lower than
    // 140 points.
    rows->scrollsVertically = area.height - 80 < 60;
    // The container's origin is put at the top edge of the layer, so rows have negative y: -30 is
    // the middle of the 60 point row.
    rows->container->setPosition(0, area.height - 80);
    dialog->content->addChild(rows);

    if (engine::Label* label = createSizedLabel(rowLabel, 20, Size::ZERO)) {
        label->setColor(engine::Color3B(30, 40, 34));
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(60, -30);
        rows->container->addChild(label);
    }
    KDInputBox* field = KDInputBox::create(frameLayer, dialog->panel, Size(128, 50), 20, std::to_string(current));
    if (field) {
        field->setName("perPage");   // what window scripts press it by
        field->setIgnoreAnchorPointForPosition(false);
        field->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        field->setPosition(500, -30);
        field->setHorizontalMargins(10, 10);
        field->maxLength = 3;
        field->mode = KDKeyboard::NUMBER;
        // The corrected text is written back into the field, so the user sees the value that OK
        // will pass on.
        field->setCallback([field] {
            if (field->textLabel) field->setText(HomeSceneMine::checkedPerPageText(field->textLabel->getString()));
        });
        rows->container->addChild(field);
    }
    KDButton* ok = KDButton::createRoundedButton(Size(260, 60), okIcon, 20, translate("OK"),
                                                 engine::Color3B(2, 182, 135), engine::Color3B::WHITE);
    ok->setPosition(area.width / 2, 40);
    // A dialog without a field still answers, with an empty text. Closing the dialog is left to
    // `onOk`.
    ok->tapCallback = [field, onOk](KDButton*) {
        if (onOk) onOk(field && field->textLabel ? field->textLabel->getString() : "");
    };
    dialog->content->addChild(ok);
    return field;
}
