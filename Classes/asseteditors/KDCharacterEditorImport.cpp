// KDCharacterEditor: bringing a picture onto the canvas from the camera or a picture file through the
// platform's picker, asking first when it would replace the picture there, and pointing early learners
// at the flip button once it has come.
#include "asseteditors/KDCharacterEditor.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/Sequence.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSeekBar.h"
#include "ui/KDSpriteUtils.h"

using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

// Users below this lesson are shown the flip button after a picture has come.
constexpr int kFlipHintLessons = 20;

}  // namespace

void KDCharacterEditor::importImage(int source) {
    // A width or height above zero means a picture has been read before and would be replaced. The
    // requested size follows the quality: 1 asks for 320 by 300, 2 for 640 by 600.
    pickPicture(source, imageWidth > 0 || imageHeight > 0, static_cast<int>(CANVAS_WIDTH * quality),
                static_cast<int>(CANVAS_HEIGHT * quality));
}

// An empty or missing path returns before anything is reset, so a cancelled pick leaves the
// picture, its brightness and its turn alone.
void KDCharacterEditor::onCameraImage(const std::string& path, bool autoLevel) {
    hideBusy();
    KDLog("@@@ %s(%s,%d)", "KDCharacterEditor::onCameraImage", path.c_str(), autoLevel ? 1 : 0);
    if (path.empty() || !KDFileUtils::isFileExist(path)) return;
    setPickedImagePath(path);
    brightness = 1.0f;
    if (getBrightnessBar()) getBrightnessBar()->setValue(1.0f);
    rotation = 0;
    showBusy(translate("Loading"));
    // Loading blocks the main thread, so the short delay gives the busy indicator a chance to be
    // drawn first. The flip hint follows a second after the load.
    runAction(engine::Sequence::create(engine::DelayTime::create(0.1f),
                                       engine::CallFunc::create([this, autoLevel] { loadPickedImage(autoLevel); }),
                                       engine::DelayTime::create(1.0f),
                                       engine::CallFunc::create([this] { showFlipHint(); })));
}

void KDCharacterEditor::loadPickedImage(bool autoLevel) {
    // A camera picture is read afresh, in case the texture cache still holds an earlier one under
    // the same path.
    const bool loaded = loadPicture(getPickedImagePath(), autoLevel, pickedFromCamera());
    hideBusy();
    setModified(loaded);
    setPictureReplaced(loaded);
    setToolsBusy(false);
}

void KDCharacterEditor::showFlipHint() {
    const int parentalLevel = Settings::getInstance()->parentalControl.level;
    KDUser* user = KDSession::get().getCurrentUser();
    // A parental level of 1 or more takes precedence over the user's own lesson: level 3 with
    // lesson 25 counts as 3 and shows the hint. With neither a level nor a user the lesson is 0.
    const int lesson = parentalLevel >= 1 ? parentalLevel : (user ? user->lessonNo : 0);
    KDButton* flipButton = getButtonByTag(FLIP_TAG);
    auto* frame = dynamic_cast<engine::ui::Scale9Sprite*>(hintFrame);
    if (lesson >= kFlipHintLessons || !frame || !flipButton || !flipButton->getContent()) return;

    const float r = KDScaleFactors::resourceScaleFactor();
    const Size size = flipButton->getContent()->getContentSize();
    frame->setAnchorPoint(Vec2(0.5f, 0.5f));
    // Content size times r and scale 1 / r cancel out, so the frame covers the button exactly: 56
    // points at r = 2 become 112 drawn at half scale.
    frame->setScale(1 / r);
    frame->setContentSize(Size(size.width * r, size.height * r));
    // The button lives in a panel and the frame directly in the editor, so the position goes
    // through world space.
    frame->setPosition(convertToNodeSpace(flipButton->getParent()->convertToWorldSpace(flipButton->getPosition())));
    frame->setVisible(true);
    Node* balloon = createSpeechBalloon(frame, translate("Use this button \nto flip to the right"), 20, r);
    if (!balloon) return;
    balloon->setName("speech");
    frame->addChild(balloon);
    // After five seconds each part of the balloon fades for 0.3 seconds; returning false keeps the
    // enumeration going. The 0.5 second wait outlasts the fade before the frame is hidden.
    // RemoveSelf comes last because it takes away the node that runs this sequence.
    balloon->runAction(engine::Sequence::create(
        engine::DelayTime::create(5.0f), engine::CallFunc::create([balloon] {
            balloon->enumerateChildren("//.*", [](Node* part) {
                part->runAction(engine::FadeOut::create(0.3f));
                return false;
            });
        }),
        engine::DelayTime::create(0.5f), engine::CallFunc::create([this] { hintFrame->setVisible(false); }),
        engine::RemoveSelf::create()));
}
