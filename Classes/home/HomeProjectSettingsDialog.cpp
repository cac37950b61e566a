/*
 * Builds a settings dialog for one project, with a row per setting, and stores the chosen values
 * on OK. show creates the object and hands its ownership to the dialog's closing callbacks; build
 * reads the document's attributes once and uses them both to pick the rows and to fill them.
 * addRow files each box under its row in a map, and confirm turns that map into texts for apply.
 * Yes and No travel as translated words, so filling, choosing and storing must all go through the
 * same translation.
 */
#include "home/HomeProjectSettingsDialog.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "foundation/I18N.h"
#include "foundation/KDNumberUtils.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSoundEffects.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B green(2, 182, 135);
constexpr float kRowSpacing = 60;
constexpr int kFontSize = 20;

struct RowInfo {
    const char* label;
    const char* key;   // the document attribute
};
// Indexed by the Row enum, so the order here must follow it: MAX_INSTANCES is 2 and must find
// "maxInstances" in the third entry.
const RowInfo rowInfo[] = {
    {"Lock", "lock"},
    {"Separate", "canScrap"},
    {"Max Instances", "maxInstances"},
    {"Enable camera", "cameraEnabled"},
    {"Enable recorder", "recorderEnabled"},
    {"Teacher Edited", "hasTeacherEdited"},
    {"Enable thumbnail", "noThumbnailUpdate"},
};

std::string yesOrNo(bool yes) { return translate(yes ? "Yes" : "No"); }

std::string attribute(const std::map<std::string, std::string>& attributes, const char* key) {
    auto found = attributes.find(key);
    return found == attributes.end() ? std::string() : found->second;
}

// A base-10 number as strtol reads it (leading blanks and a sign); false when characters are left over.
bool wholeNumber(const std::string& text, long& number) {
    const char* start = text.c_str();
    char* end = nullptr;
    number = std::strtol(start, &end, 10);
    return *end == '\0';
}

}  // namespace

std::vector<HomeProjectSettingsDialog::Row> HomeProjectSettingsDialog::visibleRows(int userLevel, int lessonLevel,
                                                                                   const std::string& cameraEnabled) {
    // The tests build on each other: a level 1 user with camera "2" gets Lock, Separate and Max
    // Instances, with another camera value also the camera and recorder rows, and level 2 gets all
    // seven whatever the camera value.
    std::vector<Row> rows{LOCK, SEPARATE};
    if (userLevel >= 1 || lessonLevel > 3) rows.push_back(MAX_INSTANCES);
    if (userLevel >= 2 || (userLevel == 1 && cameraEnabled != "2")) {
        rows.push_back(CAMERA);
        rows.push_back(RECORDER);
    }
    if (userLevel >= 2) {
        rows.push_back(TEACHER_EDITED);
        rows.push_back(THUMBNAIL);
    }
    return rows;
}

const char* HomeProjectSettingsDialog::rowLabel(Row row) { return rowInfo[row].label; }

std::string HomeProjectSettingsDialog::initialValue(Row row, const KDProjectRef& project,
                                                    const std::map<std::string, std::string>& attributes) {
    // The lock comes from the record and the other rows from the document; a missing attribute
    // gives "100" for Max Instances, Yes for the thumbnail and No for the rest.
    const std::string value = attribute(attributes, rowInfo[row].key);
    switch (row) {
    case LOCK:
        return yesOrNo(project.lock);
    case MAX_INSTANCES:
        return value.empty() ? "100" : value;
    case THUMBNAIL:
        // The attribute says no update while the row says update, so "1" shows as No.
        return yesOrNo(value != "1");
    default:
        return yesOrNo(value == "1");
    }
}

std::string HomeProjectSettingsDialog::normalizedMaxInstances(const std::string& text) {
    long number = 0;
    // A text such as "12a" falls back to "100", while numbers are pulled into range: "0" becomes
    // "1" and "12345" becomes "9999".
    if (!wholeNumber(text, number)) return "100";
    return std::to_string(std::clamp<long>(number, 1, 9999));
}

// Collects one attribute map from the rows, writes it, then brings the record and the list entry
// into line. The return value speaks of the two flags, not of the write, so a saved document with
// unchanged flags gives false with saved true.
bool HomeProjectSettingsDialog::apply(KDProjectManager& manager, KDProjectRef* project,
                                      const std::map<Row, std::string>& values, bool& saved) {
    const std::string yes = translate("Yes");
    std::map<std::string, std::string> attributes;
    // These start from the record, so a row that was not shown counts as unchanged further down.
    bool lock = project->lock;
    bool teacherEdited = project->hasTeacherEdited;
    for (const auto& [row, text] : values) {
        const char* key = rowInfo[row].key;
        switch (row) {
        case LOCK:
            lock = text == yes;
            // Lock and teacher-edited go into the document only when they differ from the record;
            // the other shown rows are written every time.
            if (lock != project->lock) attributes[key] = lock ? "1" : "0";
            break;
        case TEACHER_EDITED:
            teacherEdited = text == yes;
            if (teacherEdited != project->hasTeacherEdited) attributes[key] = teacherEdited ? "1" : "0";
            break;
        case MAX_INSTANCES:
            attributes[key] = std::to_string(std::max(1, toInt(text)));
            break;
        case THUMBNAIL:
            attributes[key] = text == translate("No") ? "1" : "0";
            break;
        default:
            attributes[key] = text == yes ? "1" : "0";
            break;
        }
    }
    saved = manager.writeProjectAttributes(project->id, attributes, project->getSelectorName());
    // Returning here leaves the record and the list entry as they were, so they do not run ahead
    // of the document.
    if (!saved) return false;
    // Both comparisons need the old record values, so they come before the assignments below.
    const bool lockChanged = lock != project->lock;
    const bool teacherChanged = teacherEdited != project->hasTeacherEdited;
    if (!lockChanged && !teacherChanged) return false;
    project->lock = lock;
    project->hasTeacherEdited = teacherEdited;
    manager.editListEntry(project->id, project->getSelectorName(), [lock, teacherEdited](nlohmann::json& entry) {
        // The entry marks a set flag with "1" and a cleared one by having no key, unlike the
        // document, where a cleared flag is written as "0".
        for (const auto& [key, set] : {std::pair<const char*, bool>{"lock", lock}, {"hasTeacherEdited", teacherEdited}}) {
            if (set) {
                entry[key] = "1";
            } else {
                entry.erase(key);
            }
        }
        return true;
    });
    return true;
}

HomeProjectSettingsDialog::HomeProjectSettingsDialog(KDProjectManager* projectManager, KDProjectRef* work,
                                                     Finished onFinished)
    : manager(projectManager), project(work), finished(std::move(onFinished)) {
    manager->retain();
    project->retain();
}

HomeProjectSettingsDialog::~HomeProjectSettingsDialog() {
    project->release();
    manager->release();
}

KDDialogBox* HomeProjectSettingsDialog::show(engine::Node* frameLayer, void* opener, KDProjectManager* manager,
                                             KDProjectRef* project, Finished finished) {
    if (!frameLayer || !manager || !project) return nullptr;
    auto settings = std::shared_ptr<HomeProjectSettingsDialog>(new HomeProjectSettingsDialog(manager, project, std::move(finished)));
    if (!settings->build(frameLayer, opener)) return nullptr;
    // The dialog keeps the settings until it closes, or goes while still open.
    KDDialogBox* dialog = settings->dialog;
    dialog->onClose = [settings]() mutable { settings.reset(); };
    // Copying the callback copies its shared pointer too, so the settings live until both
    // callbacks have let go of theirs.
    dialog->onDestroyedOpen = dialog->onClose;
    return dialog;
}

bool HomeProjectSettingsDialog::build(engine::Node* layer, void* opener) {
    frameLayer = layer;
    const std::map<std::string, std::string> attributes = manager->readProjectAttributes(project->id, project->getSelectorName());
    const KDUser* user = KDSession::get().getCurrentUser();
    const std::vector<Row> shown = visibleRows(user ? user->level : 0, KDProjectManager::lessonLevelNow(),
                                               attribute(attributes, "cameraEnabled"));

    dialog = KDDialogBox::create(frameLayer, opener, Size(600, 360), translate("Project Settings"), "", 24, 14, 16);
    if (!dialog) return false;
    dialog->swallowTouches = true;
    dialog->modal = true;
    dialog->setCloseButton(30);
    const Size area = dialog->content->getContentSize();
    const float visible = area.height - 80;
    KDScrollingLayer* scroller = KDScrollingLayer::create(area.width, visible);
    scroller->setPosition(0, 80);
    dialog->content->addChild(scroller);
    rows = scroller->container;
    for (size_t index = 0; index < shown.size(); ++index) {
        addRow(shown[index], static_cast<int>(index), initialValue(shown[index], *project, attributes));
    }
    const float height = kRowSpacing * static_cast<float>(shown.size());
    scroller->contentBounds = engine::Rect(0, 0, 0, height);
    scroller->scrollsHorizontally = false;
    // Five rows take 300 points; scrolling is switched on only when the rows are higher than the
    // visible part.
    scroller->scrollsVertically = height > visible;
    // Rows hang below the container's origin, so the origin goes to the top of the visible part.
    rows->setPosition(0, visible);

    KDButton* ok = KDButton::createRoundedButton(Size(260, 60), "character_settings_ok.png", kFontSize, translate("OK"), green,
                                                 engine::Color3B::WHITE);
    ok->setPosition(area.width / 2, 40);
    ok->setCallback([this](KDButton*) { confirm(); });
    dialog->content->addChild(ok);
    return true;
}

KDInputBox* HomeProjectSettingsDialog::addRow(Row row, int index, const std::string& value) {
    // Row 0 is centred at -30, row 1 at -90, and so on downwards.
    const float y = -kRowSpacing / 2 - kRowSpacing * static_cast<float>(index);
    engine::Label* label = createSizedLabel(translate(rowLabel(row)), kFontSize, Size::ZERO);
    label->setColor(ink);
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    label->setPosition(80, y);
    rows->addChild(label);

    KDInputBox* box = KDInputBox::create(frameLayer, dialog->panel, Size(128, 50), kFontSize, value);
    // A row without a box never enters the map, so OK leaves its attribute alone.
    if (!box) return nullptr;
    box->setName(std::string("setting:") + rowLabel(row));   // what window scripts press it by
    box->setIgnoreAnchorPointForPosition(false);
    box->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
    box->setPosition(500, y);
    box->setHorizontalMargins(10, 10);
    if (row == MAX_INSTANCES) {
        box->maxLength = 4;
        box->mode = KDKeyboard::NUMBER;
        // Captures the box and not this, since the normalizing function is static. It puts the
        // cleaned number back into the box, so that is what OK later reads.
        box->setCallback([box] {
            if (box->textLabel) box->setText(normalizedMaxInstances(box->textLabel->getString()));
        });
    } else {
        box->setTapCallback([this, box] { chooseYesOrNo(box); });
    }
    rows->addChild(box);
    boxes[row] = box;
    return box;
}

void HomeProjectSettingsDialog::chooseYesOrNo(KDInputBox* box) {
    std::vector<KDSelectBoxItem*> choices;
    for (const char* text : {"Yes", "No"}) {
        KDSelectBoxItem* item = KDSelectBoxItem::createWithText(translate(text), translate(text), kFontSize + 10, kFontSize);
        if (!item) continue;
        item->setName(std::string("choice:") + text);
        choices.push_back(item);
    }
    KDSelectBox::show(dialog, box, nullptr, choices,
                      [box](engine::Ref*, KDObject*, const std::string& value) {
                          playEffect("se/put.m4a");
                          box->setText(value);
                          KDSelectBox::close();
                      },
                      nullptr);
}

void HomeProjectSettingsDialog::confirm() {
    std::map<Row, std::string> values;
    for (const auto& [row, box] : boxes) values[row] = box->textLabel ? box->textLabel->getString() : std::string();
    bool saved = false;
    const bool flagsChanged = apply(*manager, project, values, saved);
    // Closing lets this object go: what runs after it is held here.
    const Finished done = finished;
    project->retain();
    KDProjectRef* work = project;
    dialog->close(0);
    // Runs after a failed write as well, so the receiver has to look at saved.
    if (done) done(saved, flagsChanged);
    work->release();
}
