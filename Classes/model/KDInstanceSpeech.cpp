// KDInstance: speech balloons, the answers of the ask box and the label entry and choice inputs.
#include <cmath>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/Sequence.h"
#include "engine/textures/Texture2D.h"
#include "foundation/KDLog.h"
#include "foundation/KDReferenceText.h"
#include "model/KDCharacter.h"
#include "model/KDImage.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "model/KDStage.h"
#include "ui/KDKeyboard.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSpriteUtils.h"

namespace {

// The picture of a "@qrcode:" or "@barcode:" text in a balloon, black on white; null when it has none.
engine::Node* balloonCodeImage(const std::string& text, int size) {
    const engine::Color4B black = engine::Color4B::BLACK, white = engine::Color4B::WHITE;
    if (isBarcodeRef(text)) {
        KDImage* image = createBarcodeImage(text, size, black, white);
        if (!image) return nullptr;
        engine::Node* node = image->createSpriteWithText();
        // Gives up this function's reference to the image once the node has been made from it.
        image->release();
        return node;
    }
    return KDInstance::createSpriteOfImage(createQrCodeImage(text, size, black, white));
}

// Runs the completion held in the slot once, clearing the slot first so that it may set a new one.
void callAndClear(std::function<void(const std::string&)>& slot, const std::string& text) {
    auto completion = std::move(slot);
    // A moved-from std::function has an unspecified state, so the slot is emptied explicitly.
    slot = nullptr;
    if (completion) completion(text);
}

}  // namespace

engine::Node* KDInstance::addSpeechBalloon(engine::Node* parent, const std::string& text) {
    if (!parent) return nullptr;
    // Stands when the pose index lies outside the character's poses.
    float quality = 1;
    if (m_poseIndex >= 0 && m_poseIndex < int32_t(m_character->poses.size())) {
        quality = m_character->poses[size_t(m_poseIndex)]->quality;
    }
    KDSpeechBalloonSources sources{mediaFolders, balloonCodeImage};
    engine::Node* balloon = createSpeechBalloon(parent, text, int(std::trunc(m_fontSize)), quality, sources);
    if (!balloon) return nullptr;
    // removeSpeechBalloons finds balloons by this name, so the two must agree.
    balloon->setName("speech");
    parent->addChild(balloon);
    if (isBackdrop() && m_stage) {
        // Cancels the backdrop's own rotation, so a parent turned by 90 gets a balloon at -90 and
        // the text stays upright. The stage's centre is then converted through world space into
        // the parent's coordinates.
        balloon->setRotation(-parent->getRotation());
        const engine::Size& size = m_stage->getContentSize();
        const engine::Vec2 world = m_stage->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
        balloon->setPosition(parent->convertToNodeSpace(world));
    }
    return balloon;
}

void KDInstance::removeSpeechBalloons() {
    if (!m_sprite) return;
    m_sprite->enumerateChildren("//speech", [](engine::Node* balloon) {
        // Leaves the removal to an action, so the list of children is not changed while it is
        // being walked. Returning false lets the walk go on to further balloons.
        balloon->runAction(engine::RemoveSelf::create(true));
        return false;
    });
}

void KDInstance::runTimedBalloon(engine::Node* balloon, float seconds) {
    if (!balloon) return;
    engine::CallFunc* fade = engine::CallFunc::create([balloon]() {
        // Each node below the balloon gets a fade action of its own.
        balloon->enumerateChildren("//.*", [](engine::Node* node) {
            node->runAction(engine::FadeOut::create(0.3f));
            return false;
        });
    });
    // The last delay outlasts the 0.3 second fade: with seconds at 2, fading starts at 2.0, ends
    // at 2.3 and the balloon goes at 2.5.
    balloon->runAction(engine::Sequence::create(engine::DelayTime::create(seconds), fade,
                                                engine::DelayTime::create(0.5f), engine::RemoveSelf::create(true)));
}

// The closure holds the handle and not the pointer, since the instance may be gone when the answer
// arrives; the answer is then dropped.
std::function<void(const std::string&)> KDInstance::askAnswerHandler() const {
    const uint64_t handle = m_handle;
    return [handle](const std::string& answer) {
        KDInstance* instance = findLive(handle);
        if (!instance) return;
        callAndClear(instance->m_askCompletion, answer);
        instance->removeSpeechBalloons();
    };
}

// Returns true once the keyboard has been asked to open and the completion is stored. On false the
// completion is neither kept nor called. A refusal for a pending entry changes nothing, while one
// for a missing label node or layer comes after colour and size have been set.
bool KDInstance::beginLabelEntry(const engine::Color3B& color, float fontSize, engine::Node* frameLayer,
                                 std::function<void(const std::string&)> completion) {
    if (m_labelEntryCompletion) {
        KDLog("waiting preceding input");
        return false;
    }
    m_labelColor = color;
    m_labelFontSize = fontSize;
    updateLabel(false);
    if (!m_labelNode || !frameLayer) return false;
    // Stored before the keyboard opens, so that the entry is already marked as pending while it is
    // shown.
    m_labelEntryCompletion = std::move(completion);
    KDKeyboard::show(KDKeyboard::TEXT, this, frameLayer, nullptr, this, m_labelNode, nullptr);
    return true;
}

void KDInstance::onLabelSelected(engine::Ref*, KDObject*, const std::string& text) {
    // Emptying the slot first means that a close handler run by closing the box finds nothing left
    // to call. The completion gets the new text as its argument while m_label still holds the old
    // one.
    callAndClear(m_labelChoiceCompletion, text);
    m_label = text;
    updateLabel(true);
    KDSelectBox::close();
}

std::function<void(engine::Ref*, KDObject*, const std::string&)> KDInstance::labelChoiceHandler() const {
    const uint64_t handle = m_handle;
    return [handle](engine::Ref* anchor, KDObject* context, const std::string& text) {
        if (KDInstance* instance = findLive(handle)) {
            instance->onLabelSelected(anchor, context, text);
        } else {
            // onLabelSelected normally closes the box; with the instance gone, it has to be done
            // here.
            KDSelectBox::close();
        }
    };
}

std::function<void(engine::Ref*, KDObject*)> KDInstance::labelChoiceCloseHandler() const {
    const uint64_t handle = m_handle;
    return [handle](engine::Ref*, KDObject*) {
        // Closing without a choice reports an empty text; after a choice the slot is already
        // empty, so nothing is reported twice.
        if (KDInstance* instance = findLive(handle)) callAndClear(instance->m_labelChoiceCompletion, "");
    };
}

// Ends whichever of the three inputs are pending, each on its own. With notify, a completion
// receives an empty text; without it, the completion is discarded uncalled.
void KDInstance::cancelInput(bool notify) {
    if (m_askCompletion) {
        // The slot is emptied before the call, here and below, so a completion that cancels again
        // cannot be run a second time.
        auto completion = std::move(m_askCompletion);
        m_askCompletion = nullptr;
        if (notify) completion("");
        KDKeyboard::hide(0.1f);
        removeSpeechBalloons();
    }
    if (m_labelEntryCompletion) {
        auto completion = std::move(m_labelEntryCompletion);
        m_labelEntryCompletion = nullptr;
        if (notify) completion("");
        KDKeyboard::hide(0.1f);
    }
    if (m_labelChoiceCompletion) {
        auto completion = std::move(m_labelChoiceCompletion);
        m_labelChoiceCompletion = nullptr;
        if (notify) completion("");
        KDSelectBox::close();
    }
}
