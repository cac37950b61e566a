/*
 * Shows the award and leaves the rest of its life to timed actions. show() starts one sequence per
 * star won and one on the dialog, which fades and closes it after the stars have rested;
 * duration() keeps these in step. The class holds no state: find() and remove() reach the open
 * dialog through its tag on the frame layer.
 */
#include "editor/KDStarDialog.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/EaseBounceOut.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/actions/Spawn.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

namespace {

const engine::Color3B kTextColor(30, 40, 34);

std::string starPicture(const std::string& color) {
    std::string course = "course_icon_" + color + ".png";
    if (!color.empty() && engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(course)) return course;
    return "star.png";
}

}  // namespace

// The last star starts at (star - 1) x 0.5, takes 0.5 to land and then rests for 3 seconds. Three
// stars give 4.5.
float KDStarDialog::duration(int32_t star) { return static_cast<float>(star) * 0.5f + 3.0f; }

KDDialogBox* KDStarDialog::find(engine::Node* frameLayer) {
    // The cast gives null for a node of another class that happens to carry the same tag.
    return frameLayer ? dynamic_cast<KDDialogBox*>(frameLayer->getChildByTag(kTag)) : nullptr;
}

void KDStarDialog::remove(engine::Node* frameLayer) {
    if (KDDialogBox* dialog = find(frameLayer)) dialog->close(0);
}

KDDialogBox* KDStarDialog::show(engine::Node* frameLayer, void* opener, int32_t star, const std::string& color,
                                const std::function<void()>& onStop) {
    // The older dialog has to go first, as find() can return only one node with the tag.
    remove(frameLayer);
    KDDialogBox* dialog = KDDialogBox::create(frameLayer, opener, engine::Size(532, 200), "", "", 16, 14, 16);
    if (!dialog) return nullptr;
    star = std::clamp(star, 0, 3);
    dialog->setTag(kTag);
    dialog->setCloseButton(30);
    dialog->modal = true;
    dialog->swallowTouches = true;
    engine::Node* layer = frameLayer;
    dialog->setStopButton([onStop, layer](KDButton*) {
        if (onStop) onStop();
        // The removal is put off so that the dialog is not closed inside its own button's
        // callback. The layer is retained to keep the pointer valid until then, and the dialog is
        // looked up again by its tag because it may have closed itself meanwhile.
        layer->retain();
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([layer] {
            remove(layer);
            layer->release();
        });
    });

    engine::Node* content = dialog->content;
    const engine::Size size = content->getContentSize();
    std::string title = translate(star < 3 ? "Very good" : "Excellent") + "!!";
    engine::Label* label = createAppLabel(title, 20, engine::Size(0, 0), engine::TextHAlignment::CENTER,
                                          engine::TextVAlignment::CENTER);
    label->setColor(kTextColor);
    label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    label->setPosition(size.width / 2, size.height - 20);
    content->addChild(label);

    const std::string picture = starPicture(color);
    const float settle = duration(star);
    for (int i = 0; i < 3; ++i) {
        // The places are the quarter points of the width: at 400 they are 100, 200 and 300.
        engine::Vec2 place(size.width / 4 * (i + 1), size.height / 2 - 20);
        if (engine::Sprite* slot = engine::Sprite::createWithSpriteFrameName("program_icon_record.png")) {
            slot->setColor(engine::Color3B(128, 128, 128));
            // Brings the picture to 24 points high, so one of 48 is scaled by 0.5. The lower bound
            // of 1 avoids a division by zero.
            slot->setScale(24 / std::max(1.0f, slot->getContentSize().height));
            slot->setPosition(place);
            content->addChild(slot);
        }
        if (i >= star) continue;
        engine::Sprite* shine = engine::Sprite::createWithSpriteFrameName(picture);
        if (!shine) continue;
        float k = 90 / std::max(1.0f, shine->getContentSize().height);
        shine->setPosition(place);
        shine->setOpacity(0);
        // Starts at twice the final size, 180 points high, and shrinks to 90 while it fades in.
        shine->setScale(2 * k);
        content->addChild(shine);
        // Whatever its start, a star's sequence ends at settle + 0.5, when the dialog begins to
        // fade. Of three stars the last waits 1.0, lands in 0.5 and rests 3.5, which makes 5.0
        // seconds.
        shine->runAction(engine::Sequence::create(
            engine::DelayTime::create(i * 0.5f), engine::CallFunc::create([] { playEffect("se/star.m4a"); }),
            engine::Spawn::create(engine::FadeTo::create(0.5f, 255),
                                  engine::EaseBounceOut::create(engine::ScaleTo::create(0.5f, k))),
            engine::DelayTime::create(settle - i * 0.5f)));
        addTwinkles(shine, 0.1f, 0.3f);
    }
    dialog->runAction(engine::Sequence::create(engine::DelayTime::create(settle + 0.5f),
                                               engine::FadeTo::create(0.5f, 0),
                                               engine::CallFunc::create([dialog] { dialog->close(0); })));
    return dialog;
}
