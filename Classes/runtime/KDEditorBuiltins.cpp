/*
 * Carries out the operations by which a running script reaches the coding screen, its editor and
 * its user. Operations that end at once return their value or null. The ones that wait for the
 * user set the script's waiting flag, hand a completion to the dialog or the instance, and return
 * null; the completion later clears the flag. Each completion keeps the script retained, because
 * the answer may come long after the call has returned. The dialog, breakpoint and tutorial
 * operations ask the host for an open editor at each call and do nothing without one.
 */
#include "runtime/KDEditorBuiltins.h"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "foundation/Settings.h"
#include "model/KDBlock.h"
#include "model/KDInstance.h"
#include "model/KDModelContext.h"
#include "model/KDStage.h"
#include "runtime/KDBuiltinArguments.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProcessorStackState.h"
#include "runtime/KDProgramHost.h"
#include "ui/KDDialogBox.h"
#include "ui/KDDialogHelper.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSpriteUtils.h"

namespace {

using Arguments = std::vector<KDValue*>;
using Frame = KDProcessorStackState;
using Args = KDBuiltinArguments;
using Host = KDProgramHost;

// Lower bound for the width a script asks for: 50 is raised to 140, while 300 stays as it is.
constexpr float kMinimumDialogWidth = 140;
constexpr float kDialogFontSize = 20;

KDValue* dump(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    // The text goes in as an argument and not as the format, so a percent sign in a script's text
    // is printed as it stands.
    KDLogAlways("@dump: %s", Args::textAt(arguments, 0).c_str());
    return nullptr;
}

// The block that called the operation: the owner of the argument frame it runs for.
KDBlock* callingBlock(Frame* frame) {
    if (!frame) return nullptr;
    KDBlock* owner = frame->getOwnerBlock();
    // A frame without an owner block falls back on its own current block.
    return owner ? owner : frame->current;
}

KDValue* setBreakPoint(KDProcessor* script, const std::string&, Arguments&, Frame* frame) {
    // A script that is already stepping keeps the callback its block has; nothing is installed a
    // second time.
    if (script->stepMode) return nullptr;
    KDBlock* block = callingBlock(frame);
    Host& host = KDProgramHost::get();
    if (!block || !host.hasEditor()) return nullptr;
    // The callback captures nothing and looks the host up when it runs. The cast relies on the
    // script passed in being a KDProcessor, which holds for the call below.
    block->setCallback([](KDRunningScript* stopped, KDBlock* at) {
        return KDProgramHost::get().onBreak(static_cast<KDProcessor*>(stopped), at);
    });
    // The callback is run at once for this very stop. Step mode goes on only when it answers true.
    if (block->callback(script, block)) script->stepMode = true;
    return nullptr;
}

KDValue* callCounts(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    uint64_t count = 0;
    if (KDInstance* instance = script->instance) {
        // Looked up with find(), so asking for a name that was never counted adds no entry. Such a
        // name gives 0, as does a script without an instance.
        auto found = instance->m_callCounts.find(Args::textAt(arguments, 0));
        if (found != instance->m_callCounts.end()) count = found->second;
    }
    return Args::number(static_cast<double>(count));
}

KDValue* clearCallCounts(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    // Empties the counts of all names for this instance; other instances keep theirs.
    if (script->instance) script->instance->m_callCounts.clear();
    return nullptr;
}

KDValue* isScrapped(KDProcessor*, const std::string&, Arguments&, Frame*) {
    return Args::boolean(KDProgramHost::get().isScrapped());
}

KDValue* isEditing(KDProcessor*, const std::string&, Arguments&, Frame*) {
    // Only panel state 1 counts as editing; every other state gives false.
    return Args::boolean(KDProgramHost::get().panelState() == 1);
}

KDValue* getTeacherMode(KDProcessor*, const std::string&, Arguments&, Frame*) {
    return Args::number(static_cast<double>(KDModelContext::get().userLevel()));
}

// "YES_NO", or the non-empty strings and the numbers of a list; "OK" when that gives none.
std::vector<std::string> dialogButtons(const nlohmann::json& buttons) {
    // Only this exact text gives the pair of buttons. Another plain string is not taken as a label
    // and ends up as the single "OK".
    if (buttons.is_string() && buttons.get<std::string>() == "YES_NO") return {translate("Yes"), translate("No")};
    std::vector<std::string> labels;
    if (buttons.is_array()) {
        // Skipped entries leave no gap: a list of "Red", an empty string and 3 gives two labels,
        // so the one for 3 stands second and not third.
        for (const nlohmann::json& button : buttons) {
            if (button.is_string() && !button.get_ref<const std::string&>().empty()) {
                labels.push_back(button.get<std::string>());
            } else if (button.is_number()) {
                labels.push_back(KDValue::numberText(false, button.get<double>()));
            }
        }
    }
    // A dialog needs at least one button, or the waiting script could not be answered.
    if (labels.empty()) labels.push_back(translate("OK"));
    return labels;
}

// The hold an open dialog keeps on its script: given up once, by the first of a button, the stop
// button and the dialog closing or going away unanswered.
class DialogHold {
public:
    // The retain made here is matched once, through resume() or letGo(), whichever comes first.
    explicit DialogHold(KDProcessor* script) : _script(script) { _script->retain(); }
    // Covers the case where the callbacks sharing the hold are destroyed without any of them
    // having run.
    ~DialogHold() { letGo(); }
    // A copy would give up the same retain a second time.
    DialogHold(const DialogHold&) = delete;
    DialogHold& operator=(const DialogHold&) = delete;

    // The script while the hold is kept, else null.
    KDProcessor* script() const { return _held ? _script : nullptr; }
    // Clears the flag, gives up the hold and closes the editor's dialog, as every waiting built-in does.
    void resume() {
        if (!_held) return;
        // Cleared before the script is called, because resuming can close the dialog, whose
        // onClose calls letGo() on this same hold. That call must find nothing left to release.
        _held = false;
        _script->resume();
    }
    void letGo() {
        if (!_held) return;
        // Unlike resume(), this leaves the waiting flag alone and only drops the retain.
        _held = false;
        _script->release();
    }

private:
    KDProcessor* _script;
    bool _held = true;
};

// Stores the pressed button in the local "dialog", makes it the block's value and lets the script go on.
void answerDialog(const std::shared_ptr<DialogHold>& hold, KDDialogHelper* helper, int index) {
    KDProcessor* script = hold->script();
    // Null means the dialog was already answered, stopped or closed, so a late second press
    // changes nothing.
    if (!script) return;
    // A script that was stopped while the dialog stood open gets no answer stored, but its hold is
    // still given up below.
    if (script->isLive() && !script->stopped) {
        if (KDVariable* variable = script->findOrCreateLocalVariable("dialog")) {
            variable->setNumber(false, index);
            // dialog() returned null long before the press, so the value is put into the script's
            // current frame here. This has to happen before resume(), or the script could go on
            // without it.
            if (Frame* frame = script->getCurrentFrame()) frame->setResult(variable);
        }
    }
    hold->resume();
    // With the closeEditorDialog hook set, closing is left to the resume above; otherwise the
    // helper closes its dialog here.
    if (!KDProcessor::closeEditorDialog) helper->closeDialog();
}

// Arguments are the width, the title, the message and the buttons. The call returns at once; the
// answer arrives later through answerDialog().
KDValue* dialog(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    Host& host = KDProgramHost::get();
    KDDialogHelper* helper = host.hasEditor() ? host.dialogHelper() : nullptr;
    if (!helper) return nullptr;
    const float width = std::max(static_cast<float>(Args::numberAt(arguments, 0)), kMinimumDialogWidth);
    const std::string title = expandReferences(Args::textAt(arguments, 1));
    const std::string message = expandReferences(Args::textAt(arguments, 2));
    const KDValue* buttons = Args::valueAt(arguments, 3);
    // A missing buttons argument becomes a JSON null, for which dialogButtons() gives the single
    // "OK".
    const std::vector<std::string> labels = dialogButtons(buttons ? buttons->getJson() : nlohmann::json());

    // One hold is shared by the answer, the close handler and the stop button, so that together
    // they give up the script once.
    auto hold = std::make_shared<DialogHold>(script);
    auto answer = [hold, helper](int index) { answerDialog(hold, helper, index); };
    if (!helper->showDialog(title, message, answer, labels, width, kDialogFontSize, kDialogFontSize, 0)) {
        // No dialog opened, so nothing would answer: the script is let go and never set waiting.
        hold->letGo();
        return nullptr;
    }
    script->setWaiting(true);
    if (KDDialogBox* box = helper->primaryDialog) {
        // A dialog closed unanswered (by the editor or with the screen) gives up its hold on the script.
        box->onClose = [slotClosed = std::move(box->onClose), hold] {
            // The box has one onClose slot, so the handler that was there before is kept inside
            // the new one and still runs first.
            if (slotClosed) slotClosed();
            hold->letGo();
        };
        box->setStopButton([hold, helper](KDButton*) {
            // The hold goes first, so the close at the end finds nothing more to release. The
            // script is not resumed, since all programs are being stopped.
            hold->letGo();
            KDProgramHost::get().stopPrograms();
            helper->closeDialog();
        });
    }
    return nullptr;
}

// A node counts as within itself. A null ancestor gives false, which showLabelChoices() relies on
// when there is no frame layer.
bool isWithin(const engine::Node* node, const engine::Node* ancestor) {
    for (; node; node = node->getParent()) {
        if (node == ancestor) return true;
    }
    return false;
}

// Creates the red frame and the hand the first time and leaves them with the host. Later calls
// find them there and only raise the hand again.
void prepareHintNodes(Host& host) {
    if (!host.hintFrame() && host.scene()) {
        if (engine::ui::Scale9Sprite* frame = createScale9Sprite("frame_thin.png")) {
            frame->setColor(engine::Color3B(255, 0, 0));
            frame->setVisible(false);
            frame->setLocalZOrder(1005);
            host.scene()->addChild(frame);
            host.setHintFrame(frame);
        }
    }
    engine::Node* layer = host.frameLayer();
    if (!layer) return;
    if (!host.hintHand()) {
        if (engine::Sprite* finger = createSprite("finger.png")) {
            // The hand node takes the finger's size after scaling: an image 100 wide at a resource
            // factor of 2 gives a hand 50 wide, with the finger centred in it.
            finger->setScale(1 / KDScaleFactors::resourceScaleFactor());
            engine::Node* hand = engine::Node::create();
            const engine::Size size(finger->getContentSize().width * finger->getScaleX(),
                                    finger->getContentSize().height * finger->getScaleY());
            hand->setContentSize(size);
            finger->setPosition(engine::Vec2(size.width / 2, size.height / 2));
            hand->addChild(finger, 1000);
            // Parked far off the visible area until a hint moves it.
            hand->setPosition(engine::Vec2(-1000, -1000));
            layer->addChild(hand);
            host.setHintHand(hand);
        }
    }
    engine::Node* hand = host.hintHand();
    // The hand may be missing because its image could not be made, or may stand in another layer,
    // where the order of these children means nothing.
    if (!hand || hand->getParent() != layer) return;
    // Raises the hand above its siblings and never lowers it: at 0 beside children at 3 and 7 it
    // goes to 8. A repeated call leaves it at 8, since the hand itself is not counted.
    int32_t top = hand->getLocalZOrder();
    for (const engine::Node* child : layer->getChildren()) {
        if (child != hand) top = std::max(top, child->getLocalZOrder() + 1);
    }
    hand->setLocalZOrder(top);
}

// The parental-control level when one is set, else the lesson the user has reached.
int32_t skillLevel() {
    int32_t level = Settings::getInstance()->parentalControl.level;
    return level >= 1 ? level : KDModelContext::get().userLessonNo();
}

KDValue* tutorial(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    Host& host = KDProgramHost::get();
    if (!host.hasEditor()) return nullptr;
    KDProgramHost& project = KDProgramHost::get();
    // A project that has already earned a star gets no tutorial.
    if (project.star() >= 1) {
        KDLog("skip tutorial: star=%d", project.star());
        return nullptr;
    }
    // Lessons below the skill level are skipped: at level 5, lesson 3 shows nothing and lesson 5
    // still does.
    if (project.lessonNumber() < skillLevel()) {
        KDLog("skip tutorial: lesson=%d", project.lessonNumber());
        return nullptr;
    }
    prepareHintNodes(host);
    std::vector<int32_t> steps;
    if (host.offersMovieHint()) steps.push_back(0);
    int32_t instanceCount = 0;
    const KDValue* kind = Args::valueAt(arguments, 0);
    // Only a first argument of 1 adds steps 2 to 5 and the instance count of 2. Otherwise at most
    // step 0 is passed on.
    if (kind && kind->getInt() == 1) {
        instanceCount = 2;
        steps.insert(steps.end(), {2, 3, 4, 5});
    }
    host.addHintSteps(steps, instanceCount);
    return nullptr;
}

// The completion of a label entry or choice: the script goes on while it still runs; the label itself
// is the answer.
std::function<void(const std::string&)> resumeWhenLive(KDProcessor* script) {
    script->retain();
    // The deleter releases the script when the last copy of the completion is destroyed, so the
    // retain is matched even if the completion is dropped without being called.
    std::shared_ptr<KDProcessor> hold(script, [](KDProcessor* held) { held->release(); });
    return [hold](const std::string&) {
        if (hold->isLive() && !hold->stopped) hold->setWaiting(false);
    };
}

KDValue* enterLabel(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    // Set before the entry begins, so that a completion running during beginLabelEntry() is not
    // overwritten by a later true.
    script->setWaiting(true);
    KDInstance* instance = script->instance;
    if (!instance) return nullptr;
    if (instance->m_labelEntryCompletion) {
        KDLog("waiting preceding input");
        return nullptr;
    }
    const KDValue* color = Args::valueAt(arguments, 0);
    if (!instance->beginLabelEntry(color ? color->getColor() : engine::Color3B::BLACK,
                                   static_cast<float>(Args::numberAt(arguments, 1)),
                                   KDProgramHost::get().frameLayer(), resumeWhenLive(script))) {
        script->setWaiting(false);   // no keyboard could open: nothing would ever answer
    }
    return nullptr;
}

// A single string is a list of one. Entries that are not strings are dropped, and any other kind
// of value gives an empty list.
std::vector<std::string> labelChoices(const nlohmann::json& choices) {
    std::vector<std::string> texts;
    if (choices.is_string()) texts.push_back(choices.get<std::string>());
    if (choices.is_array()) {
        for (const nlohmann::json& choice : choices) {
            if (choice.is_string()) texts.push_back(choice.get<std::string>());
        }
    }
    return texts;
}

// The rows beside the sprite, over the frame layer when the sprite stands in it, else over the stage.
bool showLabelChoices(KDInstance* instance, const std::vector<std::string>& choices, float fontSize) {
    std::vector<KDSelectBoxItem*> rows;
    for (const std::string& choice : choices) {
        // A list holding only empty texts therefore ends without rows and is reported as not
        // shown.
        if (choice.empty()) continue;
        if (KDSelectBoxItem* row = KDSelectBoxItem::create(choice, {nullptr}, choice, 2 * fontSize, fontSize)) {
            rows.push_back(row);
        }
    }
    engine::Node* sprite = instance->m_sprite;
    if (rows.empty() || !sprite) return false;
    engine::Node* parent = KDProgramHost::get().frameLayer();
    if (!isWithin(sprite, parent)) parent = instance->getStage();
    // The rows need a parent that holds the sprite; a sprite standing in neither place gets no
    // list.
    if (!isWithin(sprite, parent)) return false;
    return KDSelectBox::show(parent, sprite, instance, rows, instance->labelChoiceHandler(),
                             instance->labelChoiceCloseHandler()) != nullptr;
}

KDValue* selectLabel(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    const KDValue* choices = Args::valueAt(arguments, 0);
    const std::vector<std::string> texts = labelChoices(choices ? choices->getJson() : nlohmann::json());
    const KDValue* colorValue = Args::valueAt(arguments, 1);
    const engine::Color3B color = colorValue ? colorValue->getColor() : engine::Color3B::BLACK;
    const float fontSize = static_cast<float>(Args::numberAt(arguments, 2));
    script->setWaiting(true);
    KDInstance* instance = script->instance;
    if (!instance) return nullptr;
    if (instance->m_labelChoiceCompletion) {
        KDLog("waiting preceding select");
        return nullptr;
    }
    instance->m_labelColor = color;
    instance->m_labelFontSize = fontSize;
    instance->updateLabel(true);
    // Doubles as the mark that a choice is pending on this instance, which the check above reads.
    // It is in place before any row can be pressed.
    instance->m_labelChoiceCompletion = resumeWhenLive(script);
    if (showLabelChoices(instance, texts, fontSize)) return nullptr;
    // No list could be shown: the label is emptied and the completion run at once, so the script
    // does not wait for a choice nobody can make.
    instance->m_label.clear();
    instance->m_labelColor = color;
    instance->m_labelFontSize = fontSize;
    instance->updateLabel(true);
    auto completion = std::move(instance->m_labelChoiceCompletion);
    // The slot is cleared explicitly, as a moved-from function has no defined content, and before
    // the call, so the instance no longer counts as waiting when the completion runs.
    instance->m_labelChoiceCompletion = nullptr;
    if (completion) completion("");
    return nullptr;
}

}  // namespace

const std::map<std::string, KDBuiltinTable::Builtin>& KDEditorBuiltins::all() {
    // Built at the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {
        {"@dump", dump},
        {"@setBreakPoint", setBreakPoint},
        {"@callCounts", callCounts},
        {"@clearCallCounts", clearCallCounts},
        {"@isScrapped", isScrapped},
        {"@isEditing", isEditing},
        {"@getTeacherMode", getTeacherMode},
        {"@dialog", dialog},
        {"@tutorial", tutorial},
        {"@enterLabel", enterLabel},
        {"@selectLabel", selectLabel},
    };
    return operations;
}
