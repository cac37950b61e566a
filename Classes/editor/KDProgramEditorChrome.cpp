// The chrome of KDProgramEditor: the side column, the project title panel with its description, the code
// panel (asset tab bar, block area with its close button, pull tab, undo and redo buttons, grid lines and
// scroll arrows, the code title), showing and leaving a sprite's code, and the code panel's places.
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"

#include <algorithm>
#include <chrono>

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/KDRandom.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDModelContext.h"
#include "model/KDStage.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDClippingLayer.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B kDarkText(30, 40, 34);
const engine::Color3B kAccentGreen(2, 182, 135);
// Opacity out of 255 for the content of a disabled button; setButtonEnabled switches between this
// and 255.
constexpr uint8_t kDimmedOpacity = 60;
constexpr float kSideColumnWidth = 80;
constexpr float kPaletteWidth = 264;   // the palette's and the tab bar's width when they are built
constexpr float kChooserGap = 25;      // between the palette's edge and the show-blocks chooser
constexpr float kTabBarHeight = 60;
constexpr int kSideFrameTag = 1007;
constexpr int kCloseButtonTag = 1101;
// Grid line tags run from the first tag upwards, 100 to 110 for one direction and 200 to 210 for
// the other. With more than 100 lines per direction the two ranges would overlap.
constexpr int kFirstVerticalLineTag = 100;
constexpr int kFirstHorizontalLineTag = 200;
constexpr int kGridLinesPerDirection = 11;
constexpr int kFirstScrollArrowTag = 1129;
// Marks the code panel's slide, so that applyPanelLayout and hideCharacterPicker can stop that one
// action by tag.
constexpr int kPanelSlideTag = 2005;
constexpr float kDescriptionSlideSeconds = 0.5f;

// A nine-slice frame of `size` points drawn at the resource scale, so that its corners keep their pixels.
engine::ui::Scale9Sprite* createFrame(const std::string& name, const Size& size) {
    engine::ui::Scale9Sprite* frame = createScale9Sprite(name);
    if (!frame) return nullptr;
    const float s = KDScaleFactors::resourceScaleFactor();
    // The content size is enlarged and the node shrunk by the same factor: 100 points at a factor
    // of 2 become a content size of 200 at scale 0.5, which still covers 100 points. Code that
    // resizes such a frame later has to multiply by the factor again, as relayoutChrome does.
    frame->setContentSize(size * s);
    frame->setScale(1.0f / s);
    return frame;
}

// A sprite of the frame scaled to the width (or the height), or null without the art.
engine::Sprite* createScaledSprite(const std::string& name, float width, float height = 0) {
    engine::Sprite* sprite = createSprite(name);
    if (!sprite) return nullptr;
    const Size& size = sprite->getContentSize();
    // Zero means the dimension is not asked for. The scale is uniform, so if both are given the
    // height wins: art 56 high with a height of 28 gets scale 0.5, whatever the width asked for.
    if (width > 0 && size.width > 0) sprite->setScale(width / size.width);
    if (height > 0 && size.height > 0) sprite->setScale(height / size.height);
    return sprite;
}

// Takes the pointer by reference, so the caller's own field becomes null and cannot be left
// pointing at a node that its parent has let go. Null is accepted.
void removeNode(engine::Node*& node) {
    if (node) node->removeFromParent();
    node = nullptr;
}

// A steady clock has no fixed relation to the time of day, so just the difference between two
// results means something.
int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Keeps the enabled flag and the look in step, so callers should come through here instead of
// setting the flag alone. Null is ignored, which lets callers pass a button that has not been
// built.
void KDProgramEditor::setButtonEnabled(KDButton* button, bool enabled) {
    if (!button) return;
    button->enabled = enabled;
    if (button->getContent()) button->getContent()->setOpacity(enabled ? 255 : kDimmedOpacity);
}

// ---- building

void KDProgramEditor::createChrome() {
    const Size size = getContentSize();
    sideColumn = engine::LayerColor::create(engine::Color4B(255, 255, 255, 255), kSideColumnWidth, size.height);
    // The frame is 4 points larger than the column and shifted by -2, so it overhangs by 2 points
    // on all sides.
    if (engine::ui::Scale9Sprite* frame =
            createFrame("kuvo_rect_navi.png", Size(kSideColumnWidth + 4, size.height + 4))) {
        frame->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        frame->setPosition(-2, -2);
        sideColumn->addChild(frame, 0, kSideFrameTag);
    }
    addChild(sideColumn, 2);

    createTitlePanel();
    // Builds blockArea, which createGridLines and createScrollArrows add their children to without
    // a null check, so it has to come before both.
    createCodeArea();
    dragLayer = engine::Layer::create();
    dragLayer->setAnchorPoint(Vec2::ZERO);
    dragLayer->setPosition(Vec2::ZERO);
    dragLayer->setContentSize(contentLayer ? contentLayer->getContentSize() : size);
    addChild(dragLayer, 200);
    createGridLines();
    createScrollArrows();
    // Sets the first view state and needs the title panel and the code panel to exist. The undo
    // and redo buttons get their first places from the call after it.
    closeCodePanel();
    placeCodeAreaContents();
}

void KDProgramEditor::createTitlePanel() {
    const Size size = getContentSize();
    const float nameWidth = size.width - 200 - 28;
    engine::Label* name = createSizedLabel(_document->projectRef()->getName(), 14, Size::ZERO);
    // The name is measured at its natural width first and fitted only if it is too long. With an
    // editor 1024 wide the limit is 796.
    if (getLabelSize(name).width > nameWidth) name = fitLabelToWidth(_document->projectRef()->getName(), 14, nameWidth);
    name->setColor(kDarkText);
    name->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    // The extra width covers the 15 points left of the name and leaves space on the right for the
    // description button, whose centre is 29 points from the edge.
    Size panelSize = getLabelSize(name) + Size(66, 38);

    engine::Node* box = nullptr;
    float visibleHeight = 0;
    if (!_document->attributes().description.empty()) {
        engine::Label* text = createSizedLabel(_document->attributes().description, 14, Size::ZERO);
        Size boxSize = getLabelSize(text) + Size(30, 38);
        // The wider of name and description decides the panel's width. A description box that
        // reaches the editor's width less 200 is built again with wrapped text: at 1024 the limit
        // is 824, so text 900 wide gives a box of 930 and is wrapped at 824. A box narrower than
        // the name's panel is stretched to fit it instead.
        if (panelSize.width <= boxSize.width + 8) {
            if (boxSize.width >= size.width - 200) {
                text = createSizedLabel(_document->attributes().description, 14, Size(size.width - 200, 0));
                boxSize = getLabelSize(text) + Size(30, 38);
            }
            panelSize.width = boxSize.width + 8;
        } else {
            boxSize.width = panelSize.width - 8;
        }
        text->setColor(kDarkText);
        // At this point panelSize.height covers just the title, so the box gets at most the height
        // left above it. With 768 in all and a title of 55, a box of 1000 is cut to 713. The lower
        // bound of 0 covers a window shorter than the title.
        visibleHeight = std::max(0.0f, std::min(size.height - panelSize.height, boxSize.height));
        engine::Sprite* plain = engine::Sprite::create();
        plain->setTextureRect(engine::Rect(0, 0, boxSize.width, visibleHeight));
        plain->setColor(engine::Color3B(245, 245, 245));
        if (visibleHeight < boxSize.height) {
            KDScrollingLayer* scroller = KDScrollingLayer::create(boxSize.width - 15, visibleHeight - 15);
            // A layer ignores its anchor point when placed unless told otherwise, and the position
            // below is meant for the top-left corner.
            scroller->setIgnoreAnchorPointForPosition(false);
            scroller->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
            scroller->setPosition(15, visibleHeight - 15);
            scroller->contentBounds = engine::Rect(0, 0, 0, boxSize.height + 15);
            text->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
            text->setPosition(0, 0);
            scroller->container->addChild(text);
            // The text hangs down from the container's origin, so the origin is put at the
            // scroller's top edge to show the first lines at the start.
            scroller->container->setPosition(0, visibleHeight - 15);
            plain->addChild(scroller);
        } else {
            text->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
            text->setPosition(15, 23);
            plain->addChild(text);
        }
        box = plain;
        // The panel grows after visibleHeight has been worked out from the title's height alone.
        // The background, the name and the buttons are placed from the top, so they must come
        // after this.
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
    panel->setPosition(84, -13);
    // Without cascading, the opacity set on the panel would not reach the background, name and
    // description, which are its children.
    panel->setCascadeOpacityEnabled(true);
    panel->setOpacity(245);
    addChild(panel, 1);
    titlePanel = panel;
    if (!box) return;

    // The description hides below the window's edge; "on" raises it, "off" lowers it again.
    const Vec2 buttonPlace(panelSize.width - 29, panelSize.height - 29);
    engine::Sprite* onIcon = createScaledSprite("btn_desc_on.png", 0, 28);
    engine::Sprite* offIcon = createScaledSprite("btn_desc_off.png", 0, 28);
    // This return comes before the panel is lowered, so without the button art the description
    // stays raised and readable.
    if (!onIcon || !offIcon) return;
    KDButton* on = KDButton::createAnchored(onIcon, Vec2::ANCHOR_MIDDLE);
    KDButton* off = KDButton::createAnchored(offIcon, Vec2::ANCHOR_MIDDLE);
    // Both buttons share one place. At any time one of them is visible and enabled and the other
    // hidden and disabled; the two callbacks keep it so by switching both.
    for (KDButton* button : {on, off}) {
        button->setPosition(buttonPlace);
        button->exclusive = true;
        panel->addChild(button);
    }
    off->setVisible(false);
    setButtonEnabled(off, false);
    const Vec2 raised(84, -13);
    // Lowering by the visible height of the description leaves the title in view. With a title of
    // 55 and a description of 200 the panel's top edge moves between 242 and 42.
    const Vec2 lowered(84, -13 - visibleHeight);
    auto slide = [panel](const Vec2& to) {
        // Stopping the running slide first lets a tap in mid-slide turn the panel round from where
        // it is, without two moves competing for its position.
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
    runAction(engine::Sequence::create(engine::DelayTime::create(kDescriptionSlideSeconds),
                                       engine::CallFunc::create([on] {
                                           // If the user has already raised the description within
                                           // the delay, this button is disabled and the automatic
                                           // tap is skipped.
                                           if (on->enabled) on->notifyTapped();
                                       })));
}

// Builds a 44 point button with its caption drawn over the icon, a third of the way up. It starts
// disabled and without a place: placeCodeAreaContents positions it. If the icon art is missing the
// caption still shows.
KDButton* KDProgramEditor::createToolButton(const std::string& iconFrame, const std::string& caption) {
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

// Builds a tab with an optional caption. Without a caption the icon is centred; with one, the icon
// starts 8 points from the left and the caption follows 4 points after it. If the icon is missing
// the caption moves up to 12 points from the left.
KDButton* KDProgramEditor::createTabButton(const Size& size, const std::string& iconFrame, const std::string& caption,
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
            // The bounding box includes the icon's scale; its content size would give the width of
            // the unscaled art.
            right = 8 + icon->getBoundingBox().size.width;
        }
        engine::Label* label = createSizedLabel(caption, 12, Size::ZERO);
        label->setColor(textColour);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(right + 4, middle);
        node->addChild(label);
    }
    if (icon) node->addChild(icon);
    return KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
}

// Nests the code area: the clip stays fixed beside the side column, the panel inside it is what
// slides, and the panel holds the tab bar and the block area. Moving the clip instead of the panel
// would take the clipped region along.
void KDProgramEditor::createCodeArea() {
    const Size size = getContentSize();
    const Size panelSize(size.width - kSideColumnWidth, size.height);
    codeClip = new KDClippingLayer();
    codeClip->init();
    codeClip->autorelease();
    codeClip->setContentSize(panelSize);
    codeClip->setAnchorPoint(Vec2::ZERO);
    codeClip->setPosition(kSideColumnWidth, 0);
    addChild(codeClip, 1);

    codePanel = engine::Layer::create();
    codePanel->setContentSize(panelSize);
    codeClip->addChild(codePanel, 1);
    createAssetTabBar();

    // The width at building time, for example 1024 - 80 - 264 = 680. followPaletteWidth later
    // replaces it using the palette's real edge.
    blockArea = KDScrollingLayer::create(panelSize.width - kPaletteWidth, size.height);
    blockArea->setAnchorPoint(Vec2(0, 1));   // for zooming; a layer is placed by its lower-left corner
    blockArea->setPosition(kPaletteWidth, 0);
    blockArea->scrollsHorizontally = true;
    blockArea->setZoomable(true);
    blockArea->setBackgroundColor(engine::Color4B(0, 0, 0, 128));
    codePanel->addChild(blockArea, 100);

    // Without their art the close button and the pull tab keep their places (and the button its touches).
    engine::Node* closeIcon = createScaledSprite("program_button_close.png", 36);
    if (!closeIcon) {
        closeIcon = engine::Node::create();
        closeIcon->setContentSize(Size(36, 36));
    }
    closeButton = KDButton::createAnchored(closeIcon, Vec2::ANCHOR_MIDDLE);
    closeButton->setPosition(14, size.height - 24);
    closeButton->exclusive = true;
    setButtonEnabled(closeButton, false);
    closeButton->setCallback([this](KDButton*) { hideCharacterPicker(0.2f); });
    // The buttons and the pull tab are children of the block area itself, not of its container, so
    // they keep their places while the programs scroll and zoom.
    blockArea->addChild(closeButton, 100, kCloseButtonTag);
    pullTab = createScaledSprite("program_pull_tab.png", 20);
    // An empty sprite stands in, so pullTab can still be added and positioned.
    if (!pullTab) pullTab = engine::Sprite::create();
    pullTab->setPosition(6, size.height / 2);
    blockArea->addChild(pullTab, 100);
    undoButton = createToolButton("program_button_undo.png", translate("Undo"));
    redoButton = createToolButton("program_button_redo.png", translate("Redo"));
    blockArea->addChild(undoButton, 100);
    blockArea->addChild(redoButton, 100);
}

// Builds the strip above the palette and fills pictureButton, soundButton and settingsButton. It
// reads the code panel's height, so that panel must already have its size.
void KDProgramEditor::createAssetTabBar() {
    const float panelHeight = codePanel->getContentSize().height;
    assetTabBar = new KDClippingLayer();
    assetTabBar->init();
    assetTabBar->autorelease();
    assetTabBar->setContentSize(Size(kPaletteWidth, kTabBarHeight));
    assetTabBar->setPosition(0, panelHeight - kTabBarHeight);
    engine::LayerColor* white =
        engine::LayerColor::create(engine::Color4B(255, 255, 255, 255), kPaletteWidth, kTabBarHeight);
    assetTabBar->addChild(white, -1);
    codePanel->addChild(assetTabBar, 99);

    struct Tab {
        // A reference to the editor's field, so that assigning to it in the loop stores the new
        // button in the editor.
        KDButton*& field;
        float width;
        const char* icon;
        std::string caption;
        engine::Color3B colour, textColour;
    };
    const Tab tabs[] = {
        {pictureButton, 96, "program_icon_camera_small.png", translate("Picture"), kAccentGreen, engine::Color3B::WHITE},
        {soundButton, 96, "program_icon_voice.png", translate("Sound"), kAccentGreen, engine::Color3B::WHITE},
        {settingsButton, 44, "program_icon_settings.png", "", engine::Color3B::WHITE, kDarkText},
    };
    float x = 8;
    float previousHalf = 0;
    for (const Tab& tab : tabs) {
        // Advances from centre to centre: half the previous tab, a gap of 8, half of this one.
        // Widths of 96, 96 and 44 give centres at 56, 160 and 238, so the last tab ends at 260,
        // inside the 264 of the bar. A wider tab or a fourth one would not fit.
        x += previousHalf + (previousHalf > 0 ? 8 : 0) + tab.width / 2;
        previousHalf = tab.width / 2;
        tab.field = createTabButton(Size(tab.width, 44), tab.icon, tab.caption, tab.colour, tab.textColour);
        tab.field->setPosition(x, kTabBarHeight / 2 + 2);
        assetTabBar->addChild(tab.field);
    }
}

// Creates the lines for both directions as one-point sprites inside the scrolled container, so
// they move with the programs. They show only if the project has a grid size above zero, and their
// tags tell direction and index.
void KDProgramEditor::createGridLines() {
    for (int first : {kFirstVerticalLineTag, kFirstHorizontalLineTag}) {
        for (int i = 0; i < kGridLinesPerDirection; ++i) {
            engine::Sprite* line = engine::Sprite::create();
            line->setTextureRect(engine::Rect(0, 0, 1, 1));
            line->setColor(kDarkText);
            line->setOpacity(24);
            line->setAnchorPoint(Vec2(0, 1));
            line->setVisible(_document->attributes().gridSize > 0);
            blockArea->container->addChild(line, 0, first + i);
        }
    }
}

void KDProgramEditor::createScrollArrows() {
    for (int i = 0; i < 4; ++i) {
        engine::Sprite* arrow = createScaledSprite("program_icon_arrow.png", 16);
        if (!arrow) return;
        arrow->setRotation(90.0f * float(i));
        arrow->setVisible(false);
        // The arrows blink in a cycle of two seconds: 0.2 fading out, 0.8 hidden, 0.2 fading in,
        // 0.8 shown. The action also runs while an arrow is invisible.
        arrow->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::FadeTo::create(0.2f, 0), engine::DelayTime::create(0.8f), engine::FadeTo::create(0.2f, 255),
            engine::DelayTime::create(0.8f))));
        blockArea->addChild(arrow, 1000, kFirstScrollArrowTag + i);
    }
}

// ---- a sprite's code

void KDProgramEditor::showCharacterCode(KDCharacter* character) {
    if (!character || !blockArea) return;
    // Must come first: the title and the blocks below are built from currentCharacter.
    setCurrentCharacter(character, false);
    setButtonEnabled(closeButton, true);
    updateUndoButtons();
    updateCodeTitle();
    refreshBlocks();
    const float width = contentLayer ? contentLayer->getContentSize().width : getContentSize().width;
    // A sprite that was left earlier gets back the bounds, zoom and scroll position that
    // leaveCharacterCode stored. A stored scale of zero or less is replaced by 1, since it would
    // collapse or mirror the blocks.
    if (character->editorGeometry) {
        const KDCharacter::EditorGeometry& view = *character->editorGeometry;
        blockArea->contentBounds = engine::Rect(view.originX, view.originY, view.width, view.height);
        blockArea->container->setScale(view.scale > 0 ? view.scale : 1.0f);
        blockArea->container->setPosition(view.scrollX, view.scrollY);
    } else {
        // The first view of a sprite: a square reaching one width from the origin in each
        // direction, zoomed to 1.3. With a width of 1000 and an area 700 high, the container is
        // put at (840, 1860).
        blockArea->contentBounds = engine::Rect(-width, -width, 2 * width, 2 * width);
        blockArea->container->setScale(1.3f);
        blockArea->container->setPosition(width - 160, blockArea->getContentSize().height + width + 160);
    }
    // Both calls work on the view as it now stands, so they have to follow the changes to bounds,
    // scale and position.
    updateBlockAreaBounds();
    onScrollingLayerScrolled(blockArea);
}

// Stores the current view in the sprite, detaches its programs' views and returns the code area to
// a neutral state. It does not move the panel; hideCharacterPicker calls it once the slide is
// over. With no current sprite the storing is skipped, but the pickers, block area and title are
// still cleared.
void KDProgramEditor::leaveCharacterCode() {
    if (currentCharacter && blockArea) {
        // The view has to be read before blockArea is reset below, and the programs detached
        // before currentCharacter is cleared.
        auto view = std::make_unique<KDCharacter::EditorGeometry>();
        view->scrollX = blockArea->container->getPositionX();
        view->scrollY = blockArea->container->getPositionY();
        view->scale = blockArea->container->getScale();
        view->originX = blockArea->contentBounds.origin.x;
        view->originY = blockArea->contentBounds.origin.y;
        view->width = blockArea->contentBounds.size.width;
        view->height = blockArea->contentBounds.size.height;
        currentCharacter->editorGeometry = std::move(view);
        for (KDBlock* program : currentCharacter->programs) program->detachViewTree();
    }
    setCurrentCharacter(nullptr, false);
    for (KDBlockPickerLayer* picker : {palette, chooser}) {
        if (!picker) continue;
        picker->selectedGroup = 1;
        picker->getBlockList()->reset();
    }
    if (blockArea) {
        const float width = getContentSize().width;
        blockArea->reset();
        blockArea->contentBounds = engine::Rect(-width, -width, 2 * width, 2 * width);
        blockArea->container->setPosition(width / 2, 0);
    }
    setButtonEnabled(closeButton, false);
    removeNode(codeTitleIcon);
    removeNode(codeTitleLabel);
}

// Shows the current sprite's programs in the block area, finds places for those that have none,
// then rebuilds the pickers. It can be called again at any time while a sprite is shown: programs
// that already have a position keep it.
void KDProgramEditor::refreshBlocks() {
    const int64_t started = nowMillis();
    if (!currentCharacter || !blockArea) return;
    setCurrentCharacter(currentCharacter, true);
    const int32_t r1 = randomInt(30, 60);
    const int32_t r2 = randomInt(30, 60);
    // Start for programs without a position. With random values from 30 to 60, x lies between 40
    // and 70 and y between -1970 and -1940.
    Vec2 start(float(10 + r1), float(r2 - 2000));
    const int32_t level = static_cast<int32_t>(KDModelContext::get().userLevel());
    std::vector<KDBlock*> programs(currentCharacter->programs.begin(), currentCharacter->programs.end());
    // Sorts a copy, so the sprite's own list keeps its order. The id order settles both the
    // drawing depth and the order in which unplaced programs are stacked.
    std::sort(programs.begin(), programs.end(), [](const KDBlock* a, const KDBlock* b) { return a->id < b->id; });
    int32_t depth = 1;
    for (KDBlock* program : programs) {
        // A hide level of 3 hides a program from everyone; other levels hide it from users below
        // that level. A user at level 1 sees programs of levels 0 and 1 but not 2. Skipped
        // programs get no position and take up no space.
        if (program->hideLevel == 3 || program->hideLevel > level) continue;
        if (!program->mainNode) {
            program->updateSizeTree(program->type == KDBlockType::FUNCTION || program->type == KDBlockType::VARIABLE);
        }
        program->showViewTree(blockArea->container, true);
        if (!program->hasPosition) {
            program->moveTo(start);
            program->hasPosition = true;
            float height = 0;
            // Adds up the whole chain of blocks so the next unplaced program starts below it:
            // blocks of 40, 30 and 30 move the start down by 110, including the gap of 10.
            for (KDBlock* block = program; block; block = block->next) height += block->size.height;
            start.y -= height + 10;
        }
        // The returned depth is handed to the next program, so a program with a higher id is laid
        // out from where the one before it ended.
        depth = program->layout(depth);
    }
    for (KDBlockPickerLayer* picker : {palette, chooser}) {
        if (picker) picker->rebuild(false);
    }
    KDLog("%s: %d msec", "KDProgramEditor::refreshBlocks", int(nowMillis() - started));
    // Comes after the pickers are rebuilt, so that the block area is fitted to the palette as it
    // is now.
    followPaletteWidth();
}

// Replaces the sprite's icon and name in the block area. The old nodes are removed first, so
// repeated calls do not pile up titles. The new ones are anchored at their right edge and get
// their places through followPaletteWidth.
void KDProgramEditor::updateCodeTitle() {
    if (!currentCharacter || !blockArea) return;
    removeNode(codeTitleIcon);
    removeNode(codeTitleLabel);
    codeTitleIcon = currentCharacter->createIconSprite(28, 28);
    engine::Label* label =
        createSizedLabel(I18N::format(translate("The Code of \"%s1\""), {currentCharacter->getName()}), 24, Size::ZERO);
    label->setColor(kDarkText);
    codeTitleLabel = label;
    for (engine::Node* node : {codeTitleIcon, codeTitleLabel}) {
        // The icon may be null, in which case the name stands alone.
        if (!node) continue;
        node->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        node->setOpacity(160);
        blockArea->addChild(node, -1);
    }
    followPaletteWidth();
}

// Fits the block area to the space right of the palette, moves a visible chooser along and then
// places the tools, which depend on the new width.
void KDProgramEditor::followPaletteWidth() {
    if (blockArea) {
        // A palette at 0 with a width of 264 in a panel of 944 leaves 680 for the blocks. If it is
        // moved left by its whole width the edge becomes 0 and the blocks get all 944; the lower
        // bound keeps the edge from going further left.
        const float edge =
            palette ? std::max(0.0f, palette->getPositionX() + palette->getPaletteWidth()) : kPaletteWidth;
        const float panelWidth = blockArea->getParent() ? blockArea->getParent()->getContentSize().width : 0;
        blockArea->setContentSize(Size(std::max(0.0f, panelWidth - edge), blockArea->getContentSize().height));
        blockArea->setPositionX(edge);
        if (chooser && chooser->isVisible()) chooser->setPositionX(edge + kChooserGap);
    }
    placeCodeAreaContents();
}

// Resizes of layers that isPaletteList does not accept are ignored, since they do not shift the
// palette's edge.
void KDProgramEditor::onScrollingLayerResized(KDScrollingLayer* layer) {
    if (isPaletteList(layer)) followPaletteWidth();
}

// Places the tools and title from the right edge of the block area, so it must run again whenever
// that width changes. In an area 680 wide with no inset, undo is at 600, redo at 650 and the title
// ends at 570.
void KDProgramEditor::placeCodeAreaContents() {
    if (!blockArea) return;
    const Size& area = blockArea->getContentSize();
    // The tools stand below the window's top-right corner buttons (hint, like, screen recording).
    const float inset = toolButtonsInset();
    if (undoButton) undoButton->setPosition(area.width - 80 - inset, area.height - 84);
    if (redoButton) redoButton->setPosition(area.width - 30 - inset, area.height - 84);
    float right = area.width - 110;
    if (codeTitleLabel) {
        codeTitleLabel->setPosition(right, area.height - 30);
        // The cast relies on updateCodeTitle, which puts a Label in this field. The icon goes 6
        // points left of the text: a label 200 wide ending at 570 puts the icon's right edge at
        // 364.
        right -= getLabelSize(static_cast<engine::Label*>(codeTitleLabel)).width + 6;
    }
    if (codeTitleIcon) codeTitleIcon->setPosition(right, area.height - 30);
}

// ---- places

void KDProgramEditor::relayoutChrome(const Size& size) {
    setContentSize(size);
    if (sideColumn) {
        sideColumn->setContentSize(Size(kSideColumnWidth, size.height));
        if (engine::Node* frame = sideColumn->getChildByTag(kSideFrameTag)) {
            // createFrame keeps the frame's content size multiplied by the resource factor and
            // undoes that with the node's scale, so the new size needs the same factor.
            frame->setContentSize(Size(kSideColumnWidth + 4, size.height + 4) * KDScaleFactors::resourceScaleFactor());
        }
    }
    placeCharacterPicker(size.height);
    const Size panelSize(size.width - kSideColumnWidth, size.height);
    if (codeClip) codeClip->setContentSize(panelSize);
    // The panel's new size has to be set before followPaletteWidth and applyPanelLayout, which
    // both read its width.
    if (codePanel) codePanel->setContentSize(panelSize);
    if (assetTabBar) assetTabBar->setPositionY(size.height - kTabBarHeight);
    for (KDBlockPickerLayer* picker : {palette, chooser}) {
        if (picker) picker->setHeight(size.height - kTabBarHeight);
    }
    if (blockArea) {
        // Changes just the height here; the width follows in followPaletteWidth.
        blockArea->setContentSize(Size(blockArea->getContentSize().width, size.height));
        if (closeButton) closeButton->setPositionY(size.height - 24);
        if (pullTab) pullTab->setPositionY(size.height / 2);
    }
    if (dragLayer && contentLayer) dragLayer->setContentSize(contentLayer->getContentSize());
    followPaletteWidth();
    applyPanelLayout();
    fitStageToView(runMode);
}

// Puts the panel where viewState says, without animation. A panel in motion is left alone: when
// its slide ends, closeCodePanel calls this again and uses the width of that moment, so a resize
// during the slide is still honoured.
void KDProgramEditor::applyPanelLayout() {
    if (!codePanel || viewState == CodePanelMoving) return;
    codePanel->stopAllActionsByTag(kPanelSlideTag);
    const float width = codePanel->getContentSize().width;
    // Closed means moved left by the panel's width and 10 points more: a panel 944 wide goes to
    // -954, wholly outside the clip.
    codePanel->setPosition(viewState == CodePanelOpen ? 0.0f : -(width + 10), 0.0f);
}

// Closes the panel at once and gives the space to the stage. The state must be set first because
// applyPanelLayout reads it. This does not store the sprite's view or detach its blocks;
// leaveCharacterCode has to do that beforehand.
void KDProgramEditor::closeCodePanel() {
    viewState = CodePanelClosed;
    applyPanelLayout();
    if (titlePanel) titlePanel->setVisible(runMode == Idle || runMode == SingleEvent);
    // A full run fits the stage to the editor unless tapBlockToPlay is set. In the other cases the
    // stage is fitted to the code panel's size, which leaves out the side column.
    if (runMode == FullRun && _document->attributes().tapBlockToPlay == 0) {
        fitStageToEditor();
    } else if (codePanel) {
        fitStage(codePanel->getContentSize());
    }
}

// Opens the panel at once. If it is sliding away, applyPanelLayout stops that slide and with it
// the final callback, so the sprite's code is not left.
void KDProgramEditor::openCodePanel() {
    if (blockArea && blockArea->background) blockArea->background->setVisible(true);   // the break view hides it
    viewState = CodePanelOpen;
    applyPanelLayout();
}

// Slides the whole code panel out to the left, then leaves the sprite's code and closes the panel.
// Nothing happens if it is already closed; a call during a slide starts a new one from the current
// place, with the new duration.
void KDProgramEditor::hideCharacterPicker(float duration) {
    if (!codePanel || viewState == CodePanelClosed) return;
    codePanel->stopAllActionsByTag(kPanelSlideTag);
    viewState = CodePanelMoving;
    const float width = codePanel->getContentSize().width;
    engine::Action* slide = engine::Sequence::create(engine::MoveTo::create(duration, Vec2(-(width + 10), 0)),
                                                     engine::CallFunc::create([this] {
                                                         // Leaving waits for the end of the slide so the
                                                         // blocks stay visible while the panel moves. It runs
                                                         // before closeCodePanel, so the sprite's view is
                                                         // stored before the stage is fitted again.
                                                         leaveCharacterCode();
                                                         closeCodePanel();
                                                     }));
    slide->setTag(kPanelSlideTag);
    codePanel->runAction(slide);
}
