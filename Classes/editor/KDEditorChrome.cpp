/*
 * Builds the fixed parts of the coding screen, places them, and moves the code panel in and out
 * beside the stage. Opening runs from the selected sprite through filling the panel and a slide to
 * a final step that fits the stage; closing slides the panel out, saves the sprite's scroll and
 * zoom, and clears the panel. The view state ties these together: while it says moving, layout
 * calls leave the panel to its slide. The chrome must be built first, as the code area is handed
 * to the block editor there and the later steps reach it through that. Whatever changes the
 * palette's width or the window's size ends in the same placing of area, tools and title.
 */
#include "editor/KDEditorChrome.h"
#include "editor/KDHintTutorial.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockBadgeHandler.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KDUndoHistory.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/Touch.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDInputType.h"
#include "foundation/KDLog.h"
#include "foundation/KDRandom.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "foundation/Settings.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDListenerManager.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDStage.h"
#include "model/UndoRecord.h"
#include "services/KDUser.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDClippingLayer.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Node;
using engine::Vec2;
using engine::Size;

KDEditorChrome::KDEditorChrome(KDProgramEditor& editor) : _editor(editor) {}

// Puts the panel at its place for the new state without a slide. Setting the moving state only
// records it, as applyPanelLayout then leaves the panel where it is.
void KDEditorChrome::setViewState(ViewState state) {
    _viewState = state;
    applyPanelLayout();
}

namespace {

// The limit is exclusive: 100 visible blocks open directly, 101 show the busy notice first.
constexpr int kBusyBlockCount = 100;
// Must equal the tag of the action that shifts the stage for the keyboard, since fitStage looks
// that action up on the stage.
constexpr int kKeyboardShiftTag = 9801;

KDUserLevel userLevel() { return KDModelContext::get().userLevel(); }


const engine::Color3B kDarkText(30, 40, 34);
const engine::Color3B kAccentGreen(2, 182, 135);
constexpr uint8_t kDimmedOpacity = 60;
constexpr float kSideColumnWidth = 80;
constexpr float kPaletteWidth = 264;   // the palette's and the tab bar's width when they are built
constexpr float kChooserGap = 25;      // between the palette's edge and the show-blocks chooser
constexpr float kTabBarHeight = 60;
constexpr int kSideFrameTag = 1007;
constexpr int kCloseButtonTag = 1101;
// Shared by the opening and the closing slide, so stopping this tag on the panel ends whichever of
// them is running.
constexpr int kPanelSlideTag = 2005;
constexpr float kDescriptionSlideSeconds = 0.5f;

// A nine-slice frame of `size` points drawn at the resource scale, so that its corners keep their pixels.
engine::ui::Scale9Sprite* createFrame(const std::string& name, const Size& size) {
    engine::ui::Scale9Sprite* frame = createScale9Sprite(name);
    if (!frame) return nullptr;
    const float s = KDScaleFactors::resourceScaleFactor();
    // The size is multiplied and the node scaled back by the same factor. With a factor of 2, a
    // frame of 84 x 604 points is laid out as 168 x 1208 and drawn at half size, which gives 84 x
    // 604 again.
    frame->setContentSize(size * s);
    frame->setScale(1.0f / s);
    return frame;
}

// A sprite of the frame scaled to the width (or the height), or null without the art.
engine::Sprite* createScaledSprite(const std::string& name, float width, float height = 0) {
    engine::Sprite* sprite = createSprite(name);
    if (!sprite) return nullptr;
    const Size& size = sprite->getContentSize();
    // Both ratios use the unscaled art and the scale is uniform, so proportions are kept; if both
    // sizes are given, the height wins. Art of 100 x 56 asked for a height of 28 is scaled by 0.5
    // and shows as 50 x 28.
    if (width > 0 && size.width > 0) sprite->setScale(width / size.width);
    if (height > 0 && size.height > 0) sprite->setScale(height / size.height);
    return sprite;
}

// Takes the pointer by reference and clears it, so the field never keeps a removed node and a
// second call does nothing.
void removeNode(engine::Node*& node) {
    if (node) node->removeFromParent();
    node = nullptr;
}

// Read from the steady clock, which has no fixed relation to the time of day: only differences
// between two calls mean anything.
int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The inset is 60 as soon as one of the three corner buttons is visible; it does not grow with a
// second or third.
float KDEditorChrome::toolButtonsInset() const {
    if (!_editor.getScene()) return 0;
    for (const KDButton* button : {_editor.getScene()->recordStartButton, _editor.getScene()->recordStopButton, _editor.getScene()->likeButton}) {
        if (button && button->isVisible()) return 60;
    }
    return 0;
}

// Opens the panel for the sprite selected in the character list. The visible blocks are counted
// first, to decide whether the building needs a busy notice before it starts.
void KDEditorChrome::openCodePanel(float duration) {
    KDCharacter* selected = _editor.document().characterList().selected;
    if (!selected) {
        KDLog("No character selected");
        return;
    }
    // Only a closed panel opens; a call while it is open or sliding is ignored.
    if (_viewState != CodePanelClosed || !_codePanel) return;
    _editor.sprites().setCurrentCharacter(selected, false);
    KDLog("program_character=%d(%s)", selected->getId(), selected->getName().c_str());
    const int32_t visibleLevel = userLevel() == KDUserLevel::Student ? 0 : 1;
    int32_t blocks = 0;
    for (KDBlock* top : selected->programs) {
        // Programs this user cannot see cost no building time and are left out of the count.
        if (top->hideLevel > visibleLevel) continue;
        blocks += 1 + KDBlock::countBlocks(top->children) + KDBlock::countBlocks(top->elses) +
                  KDBlock::countBlocks(top->next);
        // Counting stops once the limit is passed: after programs of 60 and 45 blocks the total is
        // 105, and the rest are not looked at.
        if (blocks <= kBusyBlockCount) continue;
        _editor.showBusy(translate("Loading"));
        // The short delay gives control back to the main loop, so the notice can be drawn before
        // the blocks are built in one go. onCodePanelShown takes the notice down.
        auto* later = engine::Sequence::create(engine::DelayTime::create(0.01f),
                                               engine::CallFunc::create([this, duration] { showCodePanel(duration); }));
        later->setTag(kPanelSlideTag);
        _editor.runAction(later);
        return;
    }
    showCodePanel(duration);
}

void KDEditorChrome::showCodePanel(float duration) {
    // Checked again because this may run from the delayed action, by which time the current sprite
    // may be gone.
    if (!_codePanel || !_editor.sprites().currentCharacter()) return;
    // The code is filled in while the panel is still outside, so it slides in complete.
    showCharacterCode(_editor.sprites().currentCharacter());
    // Folds the palette away for a locked project, and for a scrapped one without stars. A
    // scrapped project with one star keeps its palette unless it is also locked.
    if (_editor.palettes().palette() && ((_editor.document().attributes().scrapped && _editor.document().attributes().star <= 0) || _editor.document().attributes().lock)) _editor.palettes().palette()->setVisibleWidth(0);
    if (_titlePanel) _titlePanel->setVisible(false);
    if (_editor.hints().steps().count(3)) _editor.hints().hideHint();
    // Set before the slide starts, so that a relayout in the meantime does not snap the panel to
    // an end position.
    _viewState = CodePanelMoving;
    _codePanel->stopAllActionsByTag(kPanelSlideTag);
    auto* slide = engine::Sequence::create(engine::MoveTo::create(duration, engine::Vec2(0, 0)),
                                           engine::CallFunc::create([this] { onCodePanelShown(); }));
    slide->setTag(kPanelSlideTag);
    _codePanel->runAction(slide);
}

// Runs at the end of the opening slide. What the stage is fitted to depends on the run mode: the
// block area when idle, the whole editor in a full run without tapBlockToPlay, else the code
// panel.
void KDEditorChrome::onCodePanelShown() {
    _viewState = CodePanelOpen;
    if (_editor.blocks().layer()) _editor.blocks().onScrollingLayerScrolled(_editor.blocks().layer());
    if (_editor.run().mode() == KDRunControl::Idle && _editor.blocks().layer()) {
        fitStage(_editor.blocks().layer()->getContentSize());
    } else if (_editor.run().mode() == KDRunControl::FullRun && _editor.document().attributes().tapBlockToPlay == 0) {
        fitStageToEditor();
    } else if (_codePanel) {
        fitStage(_codePanel->getContentSize());
    }
    // Sets the open position exactly, whatever the slide or the stage fitting left behind.
    if (_codePanel) _codePanel->setPosition(0, 0);
    _editor.hideBusy();
}

// ---- the stage beside the code panel

void KDEditorChrome::fitStage(const engine::Size& area) {
    if (!_editor.getStage()) return;
    const engine::Size stageSize = _editor.getStage()->getContentSize();
    // A stage without a width or height counts as ratio 1, which avoids a division by zero.
    const float sx = stageSize.width > 0 ? area.width / stageSize.width : 1;
    const float sy = stageSize.height > 0 ? area.height / stageSize.height : 1;
    // The smaller ratio keeps the whole stage inside the area. A 400 x 300 stage in a 600 x 600
    // area gets 1.5 and not 2, so it shows as 600 x 450.
    const float scale = std::min(sx, sy);
    _editor.getStage()->setScale(scale);
    const engine::Size size = _editor.getContentSize();
    // Flush with the editor's right edge and centred in its height. For the 600 x 450 stage in a
    // 1000 x 600 editor this gives (400, 75).
    const engine::Vec2 target(size.width - stageSize.width * scale, (size.height - stageSize.height * scale) / 2);
    // While the keyboard's shift still moves the stage, it could overwrite a position set now; the
    // move therefore waits a tenth of a second and then happens in one step.
    if (_editor.getStage()->getActionByTag(kKeyboardShiftTag)) {
        _editor.getStage()->runAction(engine::Sequence::create(engine::DelayTime::create(0.1f), engine::MoveTo::create(0, target)));
    } else {
        _editor.getStage()->setPosition(target);
    }
}

// Same scale rule as fitStage, but against the whole editor and centred both ways. A 400 x 300
// stage in a 1000 x 600 editor is doubled to 800 x 600 and stands at (100, 0).
void KDEditorChrome::fitStageToEditor() {
    if (!_editor.getStage()) return;
    const engine::Size stageSize = _editor.getStage()->getContentSize();
    const engine::Size size = _editor.getContentSize();
    const float sx = stageSize.width > 0 ? size.width / stageSize.width : 1;
    const float sy = stageSize.height > 0 ? size.height / stageSize.height : 1;
    const float scale = std::min(sx, sy);
    _editor.getStage()->setScale(scale);
    _editor.getStage()->setPosition((size.width - stageSize.width * scale) / 2, (size.height - stageSize.height * scale) / 2);
}

// Changes the touch state and the look together. A null button is accepted, so callers need not
// check whether it has been built.
void KDEditorChrome::setButtonEnabled(KDButton* button, bool enabled) {
    if (!button) return;
    button->enabled = enabled;
    if (button->getContent()) button->getContent()->setOpacity(enabled ? 255 : kDimmedOpacity);
}

// ---- building

void KDEditorChrome::createChrome() {
    const Size size = _editor.getContentSize();
    _sideColumn = engine::LayerColor::create(engine::Color4B(255, 255, 255, 255), kSideColumnWidth, size.height);
    if (engine::ui::Scale9Sprite* frame =
            createFrame("kuvo_rect_navi.png", Size(kSideColumnWidth + 4, size.height + 4))) {
        frame->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        // The frame is 4 points larger than the column and starts 2 points outside it, so its
        // border falls beyond the column on all four sides.
        frame->setPosition(-2, -2);
        // The tag lets relayoutChrome find the frame and resize it.
        _sideColumn->addChild(frame, 0, kSideFrameTag);
    }
    _editor.addChild(_sideColumn, 2);

    createTitlePanel();
    KDScrollingLayer* area = createCodeArea();
    engine::Layer* dragLayer = engine::Layer::create();
    dragLayer->setAnchorPoint(Vec2::ZERO);
    dragLayer->setPosition(Vec2::ZERO);
    dragLayer->setContentSize(_editor.getContentLayer() ? _editor.getContentLayer()->getContentSize() : size);
    _editor.addChild(dragLayer, 200);
    // From here on the block editor knows the area as its layer. The grid, the arrows and the
    // placing below depend on that, so this has to come first.
    _editor.blocks().attach(area, dragLayer);
    _editor.blocks().createGridLines(_editor.document().attributes().gridSize > 0);
    _editor.blocks().createScrollArrows();
    // The screen starts with the panel outside on the left. This needs both the title panel and
    // the code panel to exist.
    closeCodePanel();
    placeCodeAreaContents();
}

// Builds the project's name strip and, when there is a description, a box below it that can be
// lowered out of the window. The panel's size is worked out first, since the frame, the name and
// the buttons are all placed from it.
void KDEditorChrome::createTitlePanel() {
    const Size size = _editor.getContentSize();
    const float nameWidth = size.width - 200 - 28;
    engine::Label* name = createSizedLabel(_editor.document().projectRef()->getName(), 14, Size::ZERO);
    // The name is measured at its natural width and replaced only when too long. In a window 1024
    // points wide the limit is 796.
    if (getLabelSize(name).width > nameWidth) name = fitLabelToWidth(_editor.document().projectRef()->getName(), 14, nameWidth);
    name->setColor(kDarkText);
    name->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    // Of the 66 extra points 15 lie left of the name; the rest leaves room for the button, centred
    // 29 points from the right edge.
    Size panelSize = getLabelSize(name) + Size(66, 38);

    engine::Node* box = nullptr;
    float visibleHeight = 0;
    if (!_editor.document().attributes().description.empty()) {
        engine::Label* text = createSizedLabel(_editor.document().attributes().description, 14, Size::ZERO);
        Size boxSize = getLabelSize(text) + Size(30, 38);
        // Name strip and box end up 8 points apart in width, the wider one deciding. A strip of
        // 216 with a box of 330 grows to 338; a strip of 400 instead stretches that box to 392.
        if (panelSize.width <= boxSize.width + 8) {
            // A description too wide for the window is laid out again with a fixed width, so that
            // it wraps into lines, and the box is measured anew.
            if (boxSize.width >= size.width - 200) {
                text = createSizedLabel(_editor.document().attributes().description, 14, Size(size.width - 200, 0));
                boxSize = getLabelSize(text) + Size(30, 38);
            }
            panelSize.width = boxSize.width + 8;
        } else {
            boxSize.width = panelSize.width - 8;
        }
        text->setColor(kDarkText);
        // The box gets at most the height left above the name strip, and never less than zero in a
        // very low window.
        visibleHeight = std::max(0.0f, std::min(size.height - panelSize.height, boxSize.height));
        engine::Sprite* plain = engine::Sprite::create();
        plain->setTextureRect(engine::Rect(0, 0, boxSize.width, visibleHeight));
        plain->setColor(engine::Color3B(245, 245, 245));
        // Only a description that was cut gets a scroller; one that fits is added directly.
        if (visibleHeight < boxSize.height) {
            KDScrollingLayer* scroller = KDScrollingLayer::create(boxSize.width - 15, visibleHeight - 15);
            scroller->setIgnoreAnchorPointForPosition(false);
            scroller->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
            scroller->setPosition(15, visibleHeight - 15);
            scroller->contentBounds = engine::Rect(0, 0, 0, boxSize.height + 15);
            text->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
            text->setPosition(0, 0);
            scroller->container->addChild(text);
            // The container's origin sits at the scroller's top edge and the text hangs down from
            // it, so the first line shows before any scrolling.
            scroller->container->setPosition(0, visibleHeight - 15);
            plain->addChild(scroller);
        } else {
            text->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
            // The box is 38 points taller than the text: 23 below it leave 15 above.
            text->setPosition(15, 23);
            plain->addChild(text);
        }
        box = plain;
        panelSize.height += visibleHeight;
    }

    engine::Node* panel = engine::Node::create();
    panel->setContentSize(panelSize);
    if (engine::ui::Scale9Sprite* background = createFrame("kuvo_button_radius16.png", panelSize)) {
        background->setPosition(panelSize.width / 2, panelSize.height / 2);
        panel->addChild(background);
    }
    name->setPosition(15, panelSize.height - 18);
    panel->addChild(name);
    if (box) {
        box->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        box->setPosition(4, 5);
        panel->addChild(box);
    }
    panel->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    // The panel starts 4 points right of the side column, and its lowest 13 points lie below the
    // window's edge.
    panel->setPosition(84, -13);
    panel->setCascadeOpacityEnabled(true);
    panel->setOpacity(245);
    _editor.addChild(panel, 1);
    _titlePanel = panel;
    if (!box) return;

    // The description hides below the window's edge; "on" raises it, "off" lowers it again.
    const Vec2 buttonPlace(panelSize.width - 29, panelSize.height - 29);
    engine::Sprite* onIcon = createScaledSprite("btn_desc_on.png", 0, 28);
    engine::Sprite* offIcon = createScaledSprite("btn_desc_off.png", 0, 28);
    // Without both icons no button could raise the panel again, so it returns here, still in its
    // raised place.
    if (!onIcon || !offIcon) return;
    KDButton* on = KDButton::createAnchored(onIcon, Vec2::ANCHOR_MIDDLE);
    KDButton* off = KDButton::createAnchored(offIcon, Vec2::ANCHOR_MIDDLE);
    // The two buttons share one place; the callbacks below swap them, showing and enabling one as
    // they hide and disable the other.
    for (KDButton* button : {on, off}) {
        button->setPosition(buttonPlace);
        button->exclusive = true;
        panel->addChild(button);
    }
    off->setVisible(false);
    setButtonEnabled(off, false);
    const Vec2 raised(84, -13);
    // Lowered by exactly the visible height of the box, so the name strip stays where it would be
    // without a description. A box 55 points high gives y = -68.
    const Vec2 lowered(84, -13 - visibleHeight);
    auto slide = [panel](const Vec2& to) {
        // Stopping the slide under way lets a tap in the middle of it turn the panel round from
        // where it is.
        panel->stopAllActions();
        panel->runAction(engine::MoveTo::create(kDescriptionSlideSeconds, to));
    };
    on->setCallback([on, off, slide, raised](KDButton*) {
        on->setVisible(false);
        setButtonEnabled(on, false);
        off->setVisible(true);
        setButtonEnabled(off, true);
        slide(raised);
    });
    off->setCallback([on, off, slide, lowered](KDButton*) {
        off->setVisible(false);
        setButtonEnabled(off, false);
        on->setVisible(true);
        setButtonEnabled(on, true);
        slide(lowered);
    });
    panel->setPosition(lowered);
    // The description shows by itself once, half a second after opening.
    _editor.runAction(engine::Sequence::create(engine::DelayTime::create(kDescriptionSlideSeconds),
                                       engine::CallFunc::create([on] {
                                           // A user who has already raised the description has
                                           // disabled this button, and then the automatic tap is
                                           // left out.
                                           if (on->enabled) on->notifyTapped();
                                       })));
}

// The node keeps its 44 x 44 size even without art, so the button still has its touch area. It
// starts disabled and without a position: placeCodeAreaContents puts it in place later.
KDButton* KDEditorChrome::createToolButton(const std::string& iconFrame, const std::string& caption) {
    engine::Node* node = engine::Node::create();
    node->setContentSize(Size(44, 44));
    if (engine::Sprite* icon = createScaledSprite(iconFrame, 0, 44)) {
        icon->setPosition(22, 22);
        node->addChild(icon);
    }
    engine::Label* label = createSizedLabel(caption, 6, Size::ZERO);
    label->setColor(kDarkText);
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    label->setPosition(22, 44.0f / 3);
    node->addChild(label);
    KDButton* button = KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
    button->exclusive = true;
    setButtonEnabled(button, false);
    return button;
}

KDButton* KDEditorChrome::createTabButton(const Size& size, const std::string& iconFrame, const std::string& caption,
                                           const engine::Color3B& colour, const engine::Color3B& textColour) {
    engine::Node* node = engine::Node::create();
    node->setContentSize(size);
    const float middle = size.height / 2 - 3;
    if (engine::ui::Scale9Sprite* background = createFrame("program_button_white.png", size)) {
        background->setColor(colour);
        background->setPosition(size.width / 2, middle);
        node->addChild(background);
    }
    engine::Sprite* icon = createScaledSprite(iconFrame, 0, size.height / 2);
    if (caption.empty()) {
        if (icon) icon->setPosition(size.width / 2, middle);
    } else {
        float right = 8;
        if (icon) {
            icon->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            icon->setPosition(8, middle);
            // The bounding box gives the icon's scaled width. An icon 22 points wide ends at 30,
            // and the caption starts at 34; without an icon it starts at 12.
            right = 8 + icon->getBoundingBox().size.width;
        }
        engine::Label* label = createSizedLabel(caption, 12, Size::ZERO);
        label->setColor(textColour);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(right + 4, middle);
        node->addChild(label);
    }
    // Added after the background, so that the icon is drawn over it.
    if (icon) node->addChild(icon);
    return KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
}

// Builds the clipped panel with its tab bar and the scrolling block area. The area is returned and
// not yet attached, so nothing in here may reach it through the block editor.
KDScrollingLayer* KDEditorChrome::createCodeArea() {
    const Size size = _editor.getContentSize();
    const Size panelSize(size.width - kSideColumnWidth, size.height);
    _codeClip = new KDClippingLayer();
    _codeClip->init();
    // The new object is handed to the autorelease pool; being added as a child below is what keeps
    // it alive.
    _codeClip->autorelease();
    _codeClip->setContentSize(panelSize);
    _codeClip->setAnchorPoint(Vec2::ZERO);
    _codeClip->setPosition(kSideColumnWidth, 0);
    _editor.addChild(_codeClip, 1);

    _codePanel = engine::Layer::create();
    _codePanel->setContentSize(panelSize);
    // The panel moves inside a clip that begins at the side column, so it disappears at the
    // column's edge instead of sliding across it.
    _codeClip->addChild(_codePanel, 1);
    createAssetTabBar();

    // The palette's built width is left free on the left: a 1024 point window has a 944 point
    // panel and an area of 680. followPaletteWidth corrects this when the palette's width differs.
    KDScrollingLayer* area = KDScrollingLayer::create(panelSize.width - kPaletteWidth, size.height);
    area->setAnchorPoint(Vec2(0, 1));   // for zooming; a layer is placed by its lower-left corner
    area->setPosition(kPaletteWidth, 0);
    area->scrollsHorizontally = true;
    area->setZoomable(true);
    area->setBackgroundColor(engine::Color4B(0, 0, 0, 128));
    area->setName("blockArea");
    _codePanel->addChild(area, 100);

    // Without their art the close button and the pull tab keep their places (and the button its touches).
    engine::Node* closeIcon = createScaledSprite("program_button_close.png", 36);
    if (!closeIcon) {
        closeIcon = engine::Node::create();
        closeIcon->setContentSize(Size(36, 36));
    }
    _closeButton = KDButton::createAnchored(closeIcon, Vec2::ANCHOR_MIDDLE);
    _closeButton->setName("closeCode");
    _closeButton->setPosition(14, size.height - 24);
    _closeButton->exclusive = true;
    // Stays off until showCharacterCode has a sprite to show; leaveCharacterCode turns it off
    // again.
    setButtonEnabled(_closeButton, false);
    _closeButton->setCallback([this](KDButton*) { hideCharacterPicker(0.2f); });
    area->addChild(_closeButton, 100, kCloseButtonTag);
    _pullTab = createScaledSprite("program_pull_tab.png", 20);
    if (!_pullTab) _pullTab = engine::Sprite::create();
    _pullTab->setPosition(6, size.height / 2);
    _pullTab->setName("pullTab");
    area->addChild(_pullTab, 100);
    KDButton* undo = createToolButton("program_button_undo.png", translate("Undo"));
    KDButton* redo = createToolButton("program_button_redo.png", translate("Redo"));
    undo->setName("undo");
    redo->setName("redo");
    area->addChild(undo, 100);
    area->addChild(redo, 100);
    // The undo history takes both buttons, and the placing code asks it for them; they are not
    // stored here.
    _editor.blocks().undo().connect(undo, redo);
    return area;
}

// The panel must exist already, as the bar takes its height from it and becomes its child.
void KDEditorChrome::createAssetTabBar() {
    const float panelHeight = _codePanel->getContentSize().height;
    _assetTabBar = new KDClippingLayer();
    _assetTabBar->init();
    _assetTabBar->autorelease();
    _assetTabBar->setContentSize(Size(kPaletteWidth, kTabBarHeight));
    _assetTabBar->setPosition(0, panelHeight - kTabBarHeight);
    engine::LayerColor* white =
        engine::LayerColor::create(engine::Color4B(255, 255, 255, 255), kPaletteWidth, kTabBarHeight);
    _assetTabBar->addChild(white, -1);
    _codePanel->addChild(_assetTabBar, 99);

    struct Tab {
        // A reference to the member, so that the loop below fills in the editor's own button
        // fields through the table.
        KDButton*& field;
        const char* name;
        float width;
        const char* icon;
        std::string caption;
        engine::Color3B colour, textColour;
    };
    const Tab tabs[] = {
        {_pictureButton, "picture", 96, "program_icon_camera_small.png", translate("Picture"), kAccentGreen, engine::Color3B::WHITE},
        {_soundButton, "sound", 96, "program_icon_voice.png", translate("Sound"), kAccentGreen, engine::Color3B::WHITE},
        {_settingsButton, "spriteSettings", 44, "program_icon_settings.png", "", engine::Color3B::WHITE, kDarkText},
    };
    float x = 8;
    float previousHalf = 0;
    for (const Tab& tab : tabs) {
        // Steps from centre to centre with gaps of 8: widths 96, 96 and 44 give 56, 160 and 238.
        // The last tab then ends at 260, inside the bar's 264 points.
        x += previousHalf + (previousHalf > 0 ? 8 : 0) + tab.width / 2;
        previousHalf = tab.width / 2;
        tab.field = createTabButton(Size(tab.width, 44), tab.icon, tab.caption, tab.colour, tab.textColour);
        tab.field->setPosition(x, kTabBarHeight / 2 + 2);
        tab.field->setName(tab.name);
        _assetTabBar->addChild(tab.field);
    }
}

// ---- a sprite's code

void KDEditorChrome::showCharacterCode(KDCharacter* character) {
    if (!character || !_editor.blocks().layer()) return;
    _editor.sprites().setCurrentCharacter(character, false);
    setButtonEnabled(_closeButton, true);
    _editor.blocks().undo().updateUndoButtons();
    updateCodeTitle();
    refreshBlocks();
    const float width = _editor.getContentLayer() ? _editor.getContentLayer()->getContentSize().width : _editor.getContentSize().width;
    // The geometry saved by leaveCharacterCode brings back scroll, zoom and bounds; a sprite not
    // left before has none. A scale of zero or below would make the blocks vanish, so it becomes
    // 1.
    if (character->editorGeometry) {
        const KDCharacter::EditorGeometry& view = *character->editorGeometry;
        _editor.blocks().layer()->contentBounds = engine::Rect(view.originX, view.originY, view.width, view.height);
        _editor.blocks().layer()->container->setScale(view.scale > 0 ? view.scale : 1.0f);
        _editor.blocks().layer()->container->setPosition(view.scrollX, view.scrollY);
    } else {
        // The default bounds are a square around the container's origin: for a width of 1024 it
        // runs from -1024 to 1024 both ways.
        _editor.blocks().layer()->contentBounds = engine::Rect(-width, -width, 2 * width, 2 * width);
        _editor.blocks().layer()->container->setScale(1.3f);
        _editor.blocks().layer()->container->setPosition(width - 160, _editor.blocks().layer()->getContentSize().height + width + 160);
    }
    _editor.blocks().updateBlockAreaBounds();
    _editor.blocks().onScrollingLayerScrolled(_editor.blocks().layer());
}

// Saves the view into the sprite, takes its blocks off the area, and resets the pickers and the
// area for the next sprite. The saving must come before the current sprite is cleared and before
// the reset, which would lose the values.
void KDEditorChrome::leaveCharacterCode() {
    if (_editor.sprites().currentCharacter() && _editor.blocks().layer()) {
        auto view = std::make_unique<KDCharacter::EditorGeometry>();
        view->scrollX = _editor.blocks().layer()->container->getPositionX();
        view->scrollY = _editor.blocks().layer()->container->getPositionY();
        view->scale = _editor.blocks().layer()->container->getScale();
        view->originX = _editor.blocks().layer()->contentBounds.origin.x;
        view->originY = _editor.blocks().layer()->contentBounds.origin.y;
        view->width = _editor.blocks().layer()->contentBounds.size.width;
        view->height = _editor.blocks().layer()->contentBounds.size.height;
        _editor.sprites().currentCharacter()->editorGeometry = std::move(view);
        for (KDBlock* program : _editor.sprites().currentCharacter()->programs) program->detachViewTree();
    }
    _editor.sprites().setCurrentCharacter(nullptr, false);
    for (KDBlockPickerLayer* picker : {_editor.palettes().palette(), _editor.palettes().chooser()}) {
        if (!picker) continue;
        picker->selectedGroup = 1;
        picker->getBlockList()->reset();
    }
    if (_editor.blocks().layer()) {
        const float width = _editor.getContentSize().width;
        _editor.blocks().layer()->reset();
        _editor.blocks().layer()->contentBounds = engine::Rect(-width, -width, 2 * width, 2 * width);
        _editor.blocks().layer()->container->setPosition(width / 2, 0);
    }
    setButtonEnabled(_closeButton, false);
    removeNode(_codeTitleIcon);
    removeNode(_codeTitleLabel);
}

// Brings the block area and both pickers in line with the current sprite's programs. Call it after
// a change to its programs or definitions; without a sprite or an area it does nothing.
void KDEditorChrome::refreshBlocks() {
    const int64_t started = nowMillis();
    if (!_editor.sprites().currentCharacter() || !_editor.blocks().layer()) return;
    _editor.sprites().setCurrentCharacter(_editor.sprites().currentCharacter(), true);
    const int32_t r1 = randomInt(30, 60);
    const int32_t r2 = randomInt(30, 60);
    // The place for the first program that has no position yet. With draws of 35 and 50 it is (45,
    // -1950).
    Vec2 start(float(10 + r1), float(r2 - 2000));
    const int32_t level = static_cast<int32_t>(KDModelContext::get().userLevel());
    // A copy, so that sorting leaves the sprite's own list in its order.
    std::vector<KDBlock*> programs(_editor.sprites().currentCharacter()->programs.begin(), _editor.sprites().currentCharacter()->programs.end());
    // Going by id gives the same order each time, on which both the stacking and the places of new
    // programs depend.
    std::sort(programs.begin(), programs.end(), [](const KDBlock* a, const KDBlock* b) { return a->id < b->id; });
    int32_t depth = 1;
    for (KDBlock* program : programs) {
        // Level 3 is hidden from everyone; otherwise a program shows when its level is not above
        // the user's. A level 1 program is skipped for a level 0 user.
        if (program->hideLevel == 3 || program->hideLevel > level) continue;
        // Sizes are worked out before the first view is built; a program that already has its node
        // skips this.
        if (!program->mainNode) {
            program->updateSizeTree(program->type == KDBlockType::FUNCTION || program->type == KDBlockType::VARIABLE);
        }
        program->showViewTree(_editor.blocks().layer()->container, true);
        // Programs without a position are put one below the other. Two blocks of 40 points move
        // the next place down by 90, from -1950 to -2040. The flag keeps a later refresh from
        // moving the program again.
        if (!program->hasPosition) {
            program->moveTo(start);
            program->hasPosition = true;
            float height = 0;
            for (KDBlock* block = program; block; block = block->next) height += block->size.height;
            start.y -= height + 10;
        }
        // Each layout starts from the value the last one returned, so the programs take successive
        // orders and do not share them.
        depth = program->layout(depth);
    }
    for (KDBlockPickerLayer* picker : {_editor.palettes().palette(), _editor.palettes().chooser()}) {
        if (picker) picker->rebuild(false);
    }
    KDLog("%s: %d msec", "KDEditorChrome::refreshBlocks", int(nowMillis() - started));
    // Comes after the rebuild, since the area begins where the palette ends.
    followPaletteWidth();
}

void KDEditorChrome::updateCodeTitle() {
    if (!_editor.sprites().currentCharacter() || !_editor.blocks().layer()) return;
    removeNode(_codeTitleIcon);
    removeNode(_codeTitleLabel);
    _codeTitleIcon = _editor.sprites().currentCharacter()->createIconSprite(28, 28);
    engine::Label* label =
        createSizedLabel(I18N::format(translate("The Code of \"%s1\""), {_editor.sprites().currentCharacter()->getName()}), 24, Size::ZERO);
    label->setColor(kDarkText);
    _codeTitleLabel = label;
    // The icon may be missing and is then skipped. Both nodes hang on their right edge because
    // placeCodeAreaContents sets them from right to left.
    for (engine::Node* node : {_codeTitleIcon, _codeTitleLabel}) {
        if (!node) continue;
        node->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        node->setOpacity(160);
        _editor.blocks().layer()->addChild(node, -1);
    }
    followPaletteWidth();
}

// Makes the block area fill what the palette leaves free, then places the area's tools and title
// again, which go by its width.
void KDEditorChrome::followPaletteWidth() {
    if (_editor.blocks().layer()) {
        // A palette 264 wide at x = -100 ends at 164, so in a 944 point panel the area gets 780
        // points. An edge left of the panel counts as 0.
        const float edge =
            _editor.palettes().palette() ? std::max(0.0f, _editor.palettes().palette()->getPositionX() + _editor.palettes().palette()->getPaletteWidth()) : kPaletteWidth;
        const float panelWidth = _editor.blocks().layer()->getParent() ? _editor.blocks().layer()->getParent()->getContentSize().width : 0;
        _editor.blocks().layer()->setContentSize(Size(std::max(0.0f, panelWidth - edge), _editor.blocks().layer()->getContentSize().height));
        _editor.blocks().layer()->setPositionX(edge);
        if (_editor.palettes().chooser() && _editor.palettes().chooser()->isVisible()) _editor.palettes().chooser()->setPositionX(edge + kChooserGap);
    }
    placeCodeAreaContents();
}

void KDEditorChrome::placeCodeAreaContents() {
    if (!_editor.blocks().layer()) return;
    const Size& area = _editor.blocks().layer()->getContentSize();
    // The tools stand below the window's top-right corner buttons (hint, like, screen recording).
    const float inset = toolButtonsInset();
    // Redo stands 50 points right of undo. In a 680 point area with the inset of 60 they come to
    // 540 and 590.
    if (_editor.blocks().undo().undoButton()) _editor.blocks().undo().undoButton()->setPosition(area.width - 80 - inset, area.height - 84);
    if (_editor.blocks().undo().redoButton()) _editor.blocks().undo().redoButton()->setPosition(area.width - 30 - inset, area.height - 84);
    // The title is set from right to left, leaving 110 points free at the right. In a 680 point
    // area a title 200 wide ends at 570 and its icon at 364; without a title the icon moves up to
    // 570.
    float right = area.width - 110;
    if (_codeTitleLabel) {
        _codeTitleLabel->setPosition(right, area.height - 30);
        // The cast relies on updateCodeTitle, which stores nothing but a Label in this field.
        right -= getLabelSize(static_cast<engine::Label*>(_codeTitleLabel)).width + 6;
    }
    if (_codeTitleIcon) _codeTitleIcon->setPosition(right, area.height - 30);
}

// ---- places

void KDEditorChrome::relayoutChrome(const Size& size) {
    // The new size comes first, because the stage fitting further down reads it back from the
    // editor.
    _editor.setContentSize(size);
    if (_sideColumn) {
        _sideColumn->setContentSize(Size(kSideColumnWidth, size.height));
        if (engine::Node* frame = _sideColumn->getChildByTag(kSideFrameTag)) {
            // Has to repeat the factor of createFrame: the frame is scaled down by it, so its
            // content size must be scaled up.
            frame->setContentSize(Size(kSideColumnWidth + 4, size.height + 4) * KDScaleFactors::resourceScaleFactor());
        }
    }
    _editor.sprites().placeCharacterPicker(size.height);
    const Size panelSize(size.width - kSideColumnWidth, size.height);
    if (_codeClip) _codeClip->setContentSize(panelSize);
    if (_codePanel) _codePanel->setContentSize(panelSize);
    if (_assetTabBar) _assetTabBar->setPositionY(size.height - kTabBarHeight);
    for (KDBlockPickerLayer* picker : {_editor.palettes().palette(), _editor.palettes().chooser()}) {
        if (picker) picker->setHeight(size.height - kTabBarHeight);
    }
    if (_editor.blocks().layer()) {
        // Only the height is set here. The width follows in followPaletteWidth, which reads the
        // panel's size set above.
        _editor.blocks().layer()->setContentSize(Size(_editor.blocks().layer()->getContentSize().width, size.height));
        if (_closeButton) _closeButton->setPositionY(size.height - 24);
        if (_pullTab) _pullTab->setPositionY(size.height / 2);
    }
    if (_editor.blocks().dragLayer() && _editor.getContentLayer()) _editor.blocks().dragLayer()->setContentSize(_editor.getContentLayer()->getContentSize());
    followPaletteWidth();
    applyPanelLayout();
    _editor.run().fitStageToView(_editor.run().mode());
}

// Snaps the panel to its open or closed place and ends any slide. While the state is moving it
// does nothing, and the end of the slide sets the place.
void KDEditorChrome::applyPanelLayout() {
    if (!_codePanel || _viewState == CodePanelMoving) return;
    _codePanel->stopAllActionsByTag(kPanelSlideTag);
    const float width = _codePanel->getContentSize().width;
    // Closed means the panel's own width and 10 points more to the left: -954 for a panel of 944.
    // It must be set again whenever the width changes.
    _codePanel->setPosition(_viewState == CodePanelOpen ? 0.0f : -(width + 10), 0.0f);
}

// Closes at once, without a slide, and gives the stage its larger place. The title panel comes
// back only when idle or in a single event run.
void KDEditorChrome::closeCodePanel() {
    _viewState = CodePanelClosed;
    applyPanelLayout();
    if (_titlePanel) _titlePanel->setVisible(_editor.run().mode() == KDRunControl::Idle || _editor.run().mode() == KDRunControl::SingleEvent);
    if (_editor.run().mode() == KDRunControl::FullRun && _editor.document().attributes().tapBlockToPlay == 0) {
        fitStageToEditor();
    } else if (_codePanel) {
        fitStage(_codePanel->getContentSize());
    }
}

// Shows the panel at once and, unlike the version with a duration, neither fills in a sprite's
// code nor fits the stage; the code must already be there.
void KDEditorChrome::openCodePanel() {
    if (_editor.blocks().layer() && _editor.blocks().layer()->background) _editor.blocks().layer()->background->setVisible(true);   // the break view hides it
    _viewState = CodePanelOpen;
    applyPanelLayout();
}

// Slides the code panel out to the left, replacing a slide still under way. A panel already closed
// is left alone.
void KDEditorChrome::hideCharacterPicker(float duration) {
    if (!_codePanel || _viewState == CodePanelClosed) return;
    _codePanel->stopAllActionsByTag(kPanelSlideTag);
    _viewState = CodePanelMoving;
    const float width = _codePanel->getContentSize().width;
    engine::Action* slide = engine::Sequence::create(engine::MoveTo::create(duration, Vec2(-(width + 10), 0)),
                                                     engine::CallFunc::create([this] {
                                                         // Saving and clearing wait until the panel is out of
                                                         // sight, so the blocks do not vanish during the
                                                         // slide. closeCodePanel then ends the moving state.
                                                         leaveCharacterCode();
                                                         closeCodePanel();
                                                     }));
    slide->setTag(kPanelSlideTag);
    _codePanel->runAction(slide);
}
