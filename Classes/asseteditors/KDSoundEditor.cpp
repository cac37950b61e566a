/*
 * Builds and runs the page on which one sound is renamed, trimmed, recorded, imported, played or
 * deleted. After create, setup must run: it builds the controls, loads the sound's values and ends
 * with setRecording(false), which gives the buttons their first state. Button taps arrive by tag
 * in onButtonTapped, switch taps in onToggleTapped. What is lit follows from the shared fields
 * playing, recording, modified, canImport and duration. Name, BGM and loop are written into the
 * sound at once, while OK leads to saveAndClose. A picked file continues through onRecordComplete,
 * like a finished recording.
 */
#include "asseteditors/KDSoundEditor.h"

#include <algorithm>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Menu.h"
#include "engine/2d/MenuItemSprite.h"
#include "engine/2d/MenuItemToggle.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "foundation/Settings.h"
#include "model/KDCharacter.h"
#include "model/KDSound.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"
#include "ui/KDTabLayer.h"

using engine::Color3B;
using engine::Color4B;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

const Color3B kTextColor(30, 40, 34);
constexpr int kDimmedOpacity = 60;
constexpr float kPanelHeight = 350.0f;

// A nine-slice frame of `size` points drawn at the resource scale; a plain node when the art is missing.
Node* createFrame(const std::string& name, const Size& size, const Color3B& tint) {
    const float f = KDScaleFactors::resourceScaleFactor();
    Node* frame = createScale9Sprite(name);
    if (!frame) frame = Node::create();
    frame->setColor(tint);
    // The two steps cancel out on screen: at a factor of 2, a 60-point frame is laid out 120 wide
    // and then drawn at scale 0.5. Callers therefore position it in points but must not reset its
    // scale.
    frame->setContentSize(size * f);
    frame->setScale(1.0f / f);
    return frame;
}

// Scales the art to `height` points, so a 72-high sprite asked for at 40 gets 40/72. Missing art
// gives an empty node, so callers need no null check, and a sprite of zero height is left unscaled
// to avoid dividing by zero.
Node* scaledSprite(const std::string& name, float height) {
    engine::Sprite* sprite = createSprite(name);
    if (!sprite) return Node::create();
    const float h = sprite->getContentSize().height;
    if (h > 0) sprite->setScale(height / h);
    return sprite;
}

// Repeats the waveform box's centre from layoutControls (half the width less 10) and adds half the
// box; the two must change together, or the button column drifts from the middle of the free
// space.
float boxRightEdge(float panelWidth) { return panelWidth / 2 - 10 + KDSoundEditor::kWaveformWidth / 2; }

}  // namespace

KDSoundEditor::KDSoundEditor(KDCharacter* owner, KDSound* edited) : character(owner), sound(edited) {}

KDSoundEditor* KDSoundEditor::create(KDCharacter* character, KDSound* sound) {
    auto* editor = new KDSoundEditor(character, sound);
    if (!editor->init()) {
        delete editor;
        return nullptr;
    }
    // The caller must add the editor to a parent, or retain it, before the autorelease pool is
    // drained.
    editor->autorelease();
    return editor;
}

KDSoundEditor::~KDSoundEditor() {
    // Expires every weak copy of the token before the rest of the teardown, so work still queued
    // by postToMainThread finds the editor gone and does nothing.
    aliveToken.reset();
    hideBusy();
}

engine::Node* KDSoundEditor::getContentLayer() { return tabContentLayer; }

engine::Node* KDSoundEditor::getFrameLayer() { return frameLayer; }

// Queues work that may outlive the editor. The lambda holds a weak copy of the token, not the
// editor itself, and tests it on the main thread just before running; work whose editor has been
// destroyed is dropped silently.
void KDSoundEditor::postToMainThread(std::function<void()> work) {
    std::weak_ptr<int> alive = aliveToken;
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([alive, work = std::move(work)] {
        if (!alive.expired()) work();
    });
}

// Makes a button reachable by tag and routes its taps to onButtonTapped. Null passes through, so a
// failed creation simply leaves the tag unregistered; registering a tag again replaces the earlier
// entry.
KDButton* KDSoundEditor::registerButton(KDButton* button, int tag) {
    if (!button) return nullptr;
    button->setTag(tag);
    button->delegate = this;
    buttons[tag] = button;
    return button;
}

KDButton* KDSoundEditor::getButtonByTag(int tag) const {
    auto found = buttons.find(tag);
    return found == buttons.end() ? nullptr : found->second;
}

engine::MenuItemToggle* KDSoundEditor::getToggleByTag(int tag) const {
    auto found = toggles.find(tag);
    return found == toggles.end() ? nullptr : found->second;
}

KDButton* KDSoundEditor::createActionButton(int tag, const Color3B& color, Node* icon, const std::string& label) {
    Node* face = Node::create();
    face->setContentSize(Size(60, 60));
    // Lets the opacity that setButtonEnabled puts on the face reach the background, icon and
    // caption together.
    face->setCascadeOpacityEnabled(true);
    Node* background = createFrame("program_button_white.png", Size(60, 60), color);
    background->setAnchorPoint(Vec2::ZERO);
    background->setPosition(Vec2::ZERO);
    face->addChild(background);
    if (icon) {
        const float h = icon->getContentSize().height;
        // Icons are brought to 18 points high whatever their art size: a 36-high one gets scale
        // 0.5.
        if (h > 0) icon->setScale(18.0f / h);
        icon->setPosition(30, 36);
        face->addChild(icon);
    }
    engine::Label* caption = createAppLabel(translate(label), 11, Size::ZERO, engine::TextHAlignment::CENTER,
                                            engine::TextVAlignment::CENTER);
    caption->setColor(Color3B::WHITE);
    caption->setPosition(30, 18);
    face->addChild(caption);
    KDButton* button = KDButton::createAnchored(face, Vec2::ANCHOR_MIDDLE);
    if (button) {
        button->muted = true;
        // Takes the untranslated label, so the name stays the same whatever language the caption
        // is in.
        button->setName(label);   // what window scripts press it by
    }
    return registerButton(button, tag);
}

engine::MenuItemToggle* KDSoundEditor::createToggle(int tag, Node* parent, const Vec2& position, Node* plain,
                                                   Node* highlighted, Node* plainDisabled, Node* highlightedDisabled) {
    auto* off = engine::MenuItemSprite::create(plain, nullptr, plainDisabled, nullptr);
    auto* on = engine::MenuItemSprite::create(highlighted, nullptr, highlightedDisabled, nullptr);
    // The order fixes the meaning of the index: 0 is the plain face, 1 the highlighted one. setBgm
    // and setLoop rely on it.
    auto* toggle = engine::MenuItemToggle::createWithCallback([this](engine::Ref* sender) { onToggleTapped(sender); },
                                                              {off, on});
    if (!toggle) return nullptr;
    toggle->setTag(tag);
    toggle->setPosition(position);
    engine::Menu* menu = engine::Menu::createWithArray({toggle});
    // A menu does not start at its parent's origin, so without this the toggle would be shifted
    // from `position`.
    menu->setPosition(Vec2::ZERO);
    parent->addChild(menu);
    toggles[tag] = toggle;
    return toggle;
}

// Call once, right after create: a second call would add a second set of nodes and ten more level
// bars. The controls come first, because the setters at the end write into the labels, toggles and
// buttons built here.
void KDSoundEditor::setup(Node* frame, Node* content, const Size& size) {
    frameLayer = frame;
    // Null when the content is not a tab strip; tabContentLayer keeps the plain node either way.
    tabLayer = dynamic_cast<KDTabLayer*>(content);
    tabContentLayer = content;
    setContentSize(size);
    setCascadeOpacityEnabled(true);

    panel = engine::Layer::create();
    panel->setContentSize(Size(size.width, kPanelHeight));
    // A layer ignores its anchor point by default; layoutControls places this one by its top left
    // corner.
    panel->setIgnoreAnchorPointForPosition(false);
    panel->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    addChild(panel);

    waveformBox = Node::create();
    waveformBox->setContentSize(Size(kWaveformWidth, 294));
    waveformBox->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    panel->addChild(waveformBox);

    nameBox = KDInputBox::create(frameLayer, content, Size(250, 36), 14, sound->getName());
    if (nameBox) {
        nameBox->setHorizontalMargins(10, 10);
        nameBox->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        nameBox->setPosition(0, 294);
        nameBox->maxLength = 50;
        // A box without a text label counts as an empty name. renameSound does nothing when the
        // text is unchanged.
        nameBox->setCallback([this] { renameSound(nameBox->textLabel ? nameBox->textLabel->getString() : ""); });
        waveformBox->addChild(nameBox);
    }

    waveformFrame = createFrame("kuvo_frame_project.png", Size(503, 254), Color3B(245, 245, 245));
    waveformFrame->setAnchorPoint(Vec2::ZERO);
    waveformFrame->setPosition(-1, -3);
    waveformBox->addChild(waveformFrame, -1);

    waveformArea = KDScrollingLayer::create(kWaveformWidth, kWaveformHeight);
    // The content is exactly as large as the view and both directions are locked, so the waveform
    // keeps its place and an x position keeps its meaning.
    waveformArea->contentBounds = engine::Rect(0, 0, kWaveformWidth, kWaveformHeight);
    waveformArea->scrollsHorizontally = false;
    waveformArea->scrollsVertically = false;
    waveformArea->delegate = this;
    waveformBox->addChild(waveformArea, 1);
    engine::Layer* container = waveformArea->container;
    waveformDraw = engine::DrawNode::create();
    waveformDraw->setContentSize(Size(kWaveformWidth, kWaveformHeight));
    // The waveform hangs below the container's origin, so y runs from minus kWaveformHeight up to
    // 0; the markers are placed in the same range.
    waveformDraw->setPosition(0, -kWaveformHeight);
    container->addChild(waveformDraw);
    startShade = engine::LayerColor::create(Color4B(128, 128, 128, 128), kWaveformWidth, kWaveformHeight);
    endShade = engine::LayerColor::create(Color4B(128, 128, 128, 128), kWaveformWidth, kWaveformHeight);
    // Drawing order inside the container: waveform at the bottom, the half-transparent shades over
    // it, the trim markers on top of both.
    container->addChild(startShade, 5);
    container->addChild(endShade, 5);
    startMarker = createTrimMarker(true);
    endMarker = createTrimMarker(false);
    startMarker->setPosition(0, -80);
    endMarker->setPosition(kWaveformWidth - kMarkerWidth, -kWaveformHeight);
    container->addChild(startMarker, 10);
    container->addChild(endMarker, 10);

    Node* meterFrame = createFrame("kuvo_frame_project.png", Size(25, 256), Color3B(245, 245, 245));
    meterFrame->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    meterFrame->setPosition(-50, -3);
    waveformBox->addChild(meterFrame);
    // Ten bars stacked from the bottom up, centred at 12.5, 37.5 and so on to 237.5, which fills
    // 250 points of the 256-high frame. Bars 0 to 3 are green, 4 to 7 yellow, 8 and 9 red. They
    // start hidden, and their order in levelBars is from low to high.
    for (int i = 0; i < 10; ++i) {
        engine::Sprite* bar = engine::Sprite::create();
        bar->setTextureRect(engine::Rect(0, 0, 20, 25));
        bar->setColor(i < 4 ? Color3B(153, 255, 50) : i < 8 ? Color3B(250, 197, 0) : Color3B(233, 96, 96));
        bar->setPosition(-50, 12.5f + 25.0f * i);
        bar->setVisible(false);
        waveformBox->addChild(bar);
        levelBars.push_back(bar);
    }

    auto addLabel = [this](const std::string& text, float x) {
        engine::Label* label = createAppLabel(text, 14, Size::ZERO, engine::TextHAlignment::LEFT,
                                              engine::TextVAlignment::CENTER);
        label->setColor(kTextColor);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(x, -(getLabelSize(label).height / 2) - 10);
        waveformBox->addChild(label);
        return label;
    };
    addLabel(translate("Duration:") + " ", 0);
    durationLabel = addLabel("", 120);
    addLabel(translate("Playback:") + " ", 250);
    playbackLabel = addLabel("", 370);

    buttonColumn = Node::create();
    buttonColumn->setContentSize(Size(60, 240));
    buttonColumn->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    panel->addChild(buttonColumn);
    engine::Sprite* stopIcon = engine::Sprite::create();
    // A single white pixel serves as the stop icon: createActionButton scales its height of 1 to
    // 18, which makes an 18-point square.
    stopIcon->setTextureRect(engine::Rect(0, 0, 1, 1));
    stopIcon->setColor(Color3B::WHITE);
    const struct {
        int tag;
        Color3B color;
        Node* icon;
        const char* label;
        Vec2 position;
    } actions[] = {
        {PLAY_TAG, Color3B(80, 205, 238), createSprite("kuvo_button_play.png"), "Play", Vec2(30, 40)},
        {STOP_TAG, Color3B(176, 180, 180), stopIcon, "Stop", Vec2(30, 120)},
        {RECORD_TAG, Color3B(255, 86, 107), createSprite("program_icon_record.png"), "Record", Vec2(30, 200)},
    };
    // The centres at 40, 120 and 200 put the 60-point faces at 10 to 70, 90 to 150 and 170 to 230,
    // so Play is lowest and 20 points separate neighbours.
    for (const auto& action : actions) {
        if (KDButton* button = createActionButton(action.tag, action.color, action.icon, action.label)) {
            button->setPosition(action.position);
            buttonColumn->addChild(button);
        }
    }

    Node* switchBar = createFrame("home_status_child.png", Size(245, 40), Color3B(229, 229, 229));
    switchBar->setAnchorPoint(Vec2::ZERO);
    switchBar->setPosition(252.5f, 255);
    waveformBox->addChild(switchBar, 2);
    Node* switches = Node::create();
    switches->setContentSize(Size(245, 40));
    switches->setPosition(252.5f, 255);
    waveformBox->addChild(switches, 3);
    auto textFace = [](const std::string& frameName, const Color3B& tint, const std::string& text,
                       const Color3B& textColor) {
        Node* face = Node::create();
        face->setContentSize(Size(100, 30));
        face->setCascadeOpacityEnabled(true);
        Node* background = createFrame(frameName, Size(100, 30), tint);
        background->setAnchorPoint(Vec2::ZERO);
        face->addChild(background);
        engine::Label* label = createAppLabel(translate(text), 14, Size::ZERO, engine::TextHAlignment::CENTER,
                                              engine::TextVAlignment::CENTER);
        label->setColor(textColor);
        label->setPosition(50, 15);
        face->addChild(label);
        return face;
    };
    const Color3B grey(166, 166, 166);
    // Positions are centres within the 245-point bar: Effect covers 5 to 105, the divider 108 to
    // 110, BGM 112 to 212 and the loop icon 213 to 243. Moving or widening one means shifting the
    // others.
    createToggle(EFFECT_TAG, switches, Vec2(55, 20),
                 textFace("kuvo_button_radius16.png", Color3B(234, 234, 234), "Effect", grey),
                 textFace("kuvo_rect_radius16.png", Color3B(117, 225, 116), "Effect", kTextColor), nullptr, nullptr);
    createToggle(BGM_TAG, switches, Vec2(162, 20),
                 textFace("kuvo_button_radius16.png", Color3B(234, 234, 234), "BGM", grey),
                 textFace("kuvo_rect_radius16.png", Color3B(255, 190, 90), "BGM", kTextColor), nullptr, nullptr);
    auto loopFace = [](const std::string& name) {
        engine::Sprite* sprite = createSprite(name);
        Node* face = sprite ? static_cast<Node*>(sprite) : Node::create();
        const Size s = face->getContentSize();
        if (s.width > 0) face->setScale(30.0f / s.width);
        Node* holder = Node::create();
        holder->setContentSize(Size(30, 30));
        holder->setCascadeOpacityEnabled(true);
        face->setPosition(15, 15);
        holder->addChild(face);
        return holder;
    };
    // Both disabled faces are the "off" icon, so an effect sound shows no loop even while its
    // stored loop flag is true.
    createToggle(LOOP_TAG, switches, Vec2(228, 20), loopFace("program_icon_loop_off.png"),
                 loopFace("program_icon_loop_on.png"), loopFace("program_icon_loop_off.png"),
                 loopFace("program_icon_loop_off.png"));
    engine::LayerColor* divider = engine::LayerColor::create(Color4B(50, 50, 50, 255), 2, 20);
    divider->setPosition(108, 10);
    switches->addChild(divider);

    // Needs the toggles above. The values passed are the sound's own, so only the switches move
    // and iconChangedCallback is not run.
    setBgm(sound->isBGM);
    setLoop(sound->loop);

    if (KDButton* ok = KDButton::createRoundedButton(Size(120, 50), "", 24, translate("OK"), Color3B(2, 182, 135),
                                                     Color3B::WHITE)) {
        registerButton(ok, OK_TAG);
        addChild(ok, 5);
    }
    engine::Sprite* trashIcon = createSprite("program_button_trash.png");
    if (trashIcon && trashIcon->getContentSize().width > 0) trashIcon->setScale(40.0f / trashIcon->getContentSize().width);
    if (KDButton* trash = KDButton::createAnchored(trashIcon ? static_cast<Node*>(trashIcon) : Node::create(),
                                                   Vec2::ANCHOR_MIDDLE)) {
        trash->setName("deleteSound");
        registerButton(trash, TRASH_TAG);
        addChild(trash, 5);
    }
    Node* importFace = Node::create();
    importFace->setContentSize(Size(40, 40));
    importFace->setCascadeOpacityEnabled(true);
    Node* blank = scaledSprite("program_button_blank.png", 40);
    blank->setColor(Color3B::WHITE);
    blank->setPosition(20, 20);
    importFace->addChild(blank);
    Node* clip = scaledSprite("ic_attach_file_white_36dp.png", 20);
    clip->setColor(kTextColor);
    clip->setPosition(20, 22);
    importFace->addChild(clip);
    if (KDButton* import = KDButton::createAnchored(importFace, Vec2::ANCHOR_MIDDLE)) {
        import->setName("import");
        registerButton(import, IMPORT_TAG);
        addChild(import, 5);
    }
    layoutControls();

    sound->adoptEditedVoice();
    const std::string source = getSourcePath();
    // Must be known before setRecording(false) below, which uses it to light or dim the import
    // button.
    canImport = PlatformFunctions::canPickMedia(PlatformFunctions::kMediaAudio);

    setLevel(-100);
    setDuration(sound->getOriginalDuration());
    readSamples(source);

    setStartTime(sound->startTime);
    setEndTime(sound->endTime);
    setPlaybackPosition(getStartTime());
    // Playback length is the trimmed span: a start of 1 s and an end of 3.5 s show 2.5 s.
    setPlaybackLength(getEndTime() - getStartTime());

    // Filling in stored values is not an edit, so the flag is cleared after them and OK stays
    // dimmed on a freshly opened sound.
    setModified(false);
    // Comes last because it derives the button and marker states from the source file, canImport,
    // modified and duration, all set by now.
    setRecording(false);
}

void KDSoundEditor::layoutControls() {
    const Size& size = getContentSize();
    panel->setContentSize(Size(size.width, kPanelHeight));
    // Above a height of 450, half of the spare space goes over the panel: at 650 that is 100, so
    // its top is at 550. At 450 or less the panel touches the top edge.
    panel->setPosition(0, size.height - std::max(0.0f, (size.height - kPanelHeight - 100) / 2));
    waveformBox->setPosition(size.width / 2 - 10, 195);
    // Halfway between the waveform box and the right edge of the page; the OK button shares this
    // column.
    const float columnX = (boxRightEdge(size.width) + size.width) / 2;
    buttonColumn->setPosition(columnX, 175);
    if (KDButton* ok = getButtonByTag(OK_TAG)) ok->setPosition(columnX, 35);
    // A width of exactly 800 still counts as narrow. At 1000 by 600 the trash is at (940, 570) and
    // import at (880, 570); at 800 by 600 they are at (760, 560) and (700, 560).
    const float a = size.width > 800 ? 60 : 40;
    const float b = size.width > 800 ? 30 : 40;
    const Vec2 trashAt(size.width - a, size.height - b);
    if (KDButton* trash = getButtonByTag(TRASH_TAG)) trash->setPosition(trashAt);
    if (KDButton* import = getButtonByTag(IMPORT_TAG)) import->setPosition(trashAt.x - 60, trashAt.y);
}

void KDSoundEditor::onResize(const Size& size) {
    setContentSize(size);
    // Before setup there is nothing to place; only the size is kept.
    if (panel) layoutControls();
}

// Picks the file to play and draw: a new recording or import first, then the sound's voice file,
// then its resource. When neither stored file exists the voice path is still returned, so a caller
// must check that the file is there, as setRecording does.
const std::string& KDSoundEditor::getSourcePath() const {
    if (!newSourcePath.empty()) return newSourcePath;
    const std::string& voice = sound->getVoicePath();
    if (KDFileUtils::isFileExist(voice)) return voice;
    const std::string& resource = sound->getResourcePath();
    if (!resource.empty() && KDFileUtils::isFileExist(resource)) return resource;
    return voice;
}

void KDSoundEditor::setButtonEnabled(int tag, bool enabled) {
    KDButton* button = getButtonByTag(tag);
    if (!button) return;
    // This flag is what onButtonTapped tests; the opacity only shows it. A tag without a button is
    // ignored.
    button->enabled = enabled;
    if (Node* content = button->getContent()) {
        content->setCascadeOpacityEnabled(true);
        content->setOpacity(enabled ? 255 : kDimmedOpacity);
    }
}

void KDSoundEditor::setMarkersShown(bool shown) {
    // Trimming needs something to trim and a sound that is not protected, so asking to show the
    // markers can still leave them hidden.
    const bool visible = shown && !sound->isProtected && duration > 0;
    if (startMarker) startMarker->setVisible(visible);
    if (endMarker) endMarker->setVisible(visible);
}

void KDSoundEditor::setModified(bool value) {
    modified = value;
    setButtonEnabled(OK_TAG, value);
}

// Playing allows only Stop. When it ends, the other buttons return under their own conditions: OK
// only with changes, Record only for an unprotected sound, import only where picking audio is
// possible as well.
void KDSoundEditor::setPlaying(bool value) {
    playing = value;
    setButtonEnabled(PLAY_TAG, !value);
    setButtonEnabled(STOP_TAG, value);
    setButtonEnabled(RECORD_TAG, !value && !sound->isProtected);
    setButtonEnabled(OK_TAG, !value && modified);
    setButtonEnabled(TRASH_TAG, !value);
    setButtonEnabled(IMPORT_TAG, canImport && !value && !sound->isProtected);
    setMarkersShown(!value);
}

void KDSoundEditor::setRecording(bool value) {
    recording = value;
    // Play needs a file, so a sound that has no recording yet keeps it dimmed.
    setButtonEnabled(PLAY_TAG, !value && KDFileUtils::isFileExist(getSourcePath()));
    setButtonEnabled(STOP_TAG, value);
    setButtonEnabled(RECORD_TAG, !value && !sound->isProtected);
    setButtonEnabled(OK_TAG, !value && modified);
    setButtonEnabled(TRASH_TAG, !value);
    setButtonEnabled(IMPORT_TAG, canImport && !value && !sound->isProtected);
    setMarkersShown(!value);
}

void KDSoundEditor::disableControls() {
    for (int tag : {PLAY_TAG, STOP_TAG, RECORD_TAG, OK_TAG, TRASH_TAG}) setButtonEnabled(tag, false);
    if (startMarker) startMarker->setVisible(false);
    if (endMarker) endMarker->setVisible(false);
}

// The duration also decides whether the trim markers may show and whether Record asks before
// overwriting. The markers are not refreshed here; that happens at the next setMarkersShown.
void KDSoundEditor::setDuration(float seconds) {
    duration = seconds;
    if (durationLabel) durationLabel->setString(KDSound::formatTime(seconds));
}

void KDSoundEditor::setPlaybackLength(float seconds) {
    if (playbackLabel) playbackLabel->setString(KDSound::formatTime(seconds));
}

// Keeps BGM and Effect exclusive and lets loop be changed only for BGM. The stored loop flag is
// left alone: a looping BGM switched to Effect and back loops again.
void KDSoundEditor::setBgm(bool bgm) {
    // Set even when nothing changes, because a toggle advances its own index on a tap; tapping the
    // lit BGM switch would otherwise turn it off.
    if (engine::MenuItemToggle* music = getToggleByTag(BGM_TAG)) music->setSelectedIndex(bgm ? 1 : 0);
    if (engine::MenuItemToggle* effect = getToggleByTag(EFFECT_TAG)) effect->setSelectedIndex(bgm ? 0 : 1);
    if (engine::MenuItemToggle* loop = getToggleByTag(LOOP_TAG)) loop->setEnabled(bgm);
    if (sound->isBGM != bgm) {
        sound->isBGM = bgm;
        if (iconChangedCallback) iconChangedCallback();
    }
}

void KDSoundEditor::setLoop(bool loop) {
    if (engine::MenuItemToggle* toggle = getToggleByTag(LOOP_TAG)) toggle->setSelectedIndex(loop ? 1 : 0);
    if (sound->loop != loop) {
        sound->loop = loop;
        if (iconChangedCallback) iconChangedCallback();
    }
}

void KDSoundEditor::onToggleTapped(engine::Ref* sender) {
    playEffect("se/put.m4a", Settings::getInstance()->volumeSE);
    auto* toggle = dynamic_cast<Node*>(sender);
    if (!toggle) return;
    switch (toggle->getTag()) {
        case BGM_TAG: setBgm(true); break;
        case EFFECT_TAG: setBgm(false); break;
        // The new state comes from the sound, not from the toggle's index, which the tap has
        // already moved.
        case LOOP_TAG: setLoop(!sound->loop); break;
        default: break;
    }
}

void KDSoundEditor::tellNoMicrophone() {
    KDLog("%s: no sound input", "KDSoundEditor::startRecording");
    showDialog("", translate("No microphone was found."), [this](int) { closeDialog(); }, {translate("OK")}, 400,
               24, 20);
}

// `message` is the untranslated text; it is translated here. "No" just closes the question.
void KDSoundEditor::askToConfirm(const std::string& message, const std::function<void()>& onYes) {
    KDDialogBox::createMenu(frameLayer, this, "", translate(message),
                            {KDMenuItem{translate("Yes"), Color3B::RED, YES_TAG, nullptr},
                             KDMenuItem{translate("No"), kTextColor, NO_TAG, nullptr}},
                            [onYes](engine::Ref* sender) {
                                auto* item = dynamic_cast<Node*>(sender);
                                // The answer is read while the dialog and its items still exist.
                                // The dialog closes before onYes runs, so a dialog opened by onYes
                                // is not the one closed as topmost.
                                const bool yes = item && item->getTag() == YES_TAG;
                                KDDialogBox::closeTopmost();
                                if (yes) onYes();
                            },
                            1, Size::ZERO);
}

void KDSoundEditor::onButtonTapped(KDButton* button) {
    if (!button || !button->enabled) return;
    switch (button->getTag()) {
        case PLAY_TAG:
            play();
            break;
        case STOP_TAG:
            if (playing) {
                // Dimmed before stopping, so a second tap during the stop is ignored.
                setButtonEnabled(STOP_TAG, false);
                stopPlayback();
            } else if (recording) {
                stopRecording();
            }
            break;
        case TRASH_TAG:
            askToConfirm("Are you sure you want to delete this sound?", [this] {
                playEffect("se/broken.m4a", Settings::getInstance()->volumeSE);
                if (deleteCallback) {
                    // Running the callback may destroy the editor along with its member, so a
                    // local copy is called.
                    std::function<void()> callback = deleteCallback;
                    callback();
                }
            });
            break;
        case IMPORT_TAG:
            PlatformFunctions::pickMedia(this, PlatformFunctions::kMediaAudio);
            break;
        case OK_TAG:
            if (playing || recording) break;
            if (showBusy(translate("Saving"))) {
                disableControls();
                // The short delay lets the "Saving" panel be drawn before saveAndClose occupies
                // the main thread. The action belongs to this node, so it is dropped if the editor
                // is removed first.
                runAction(engine::Sequence::create(engine::DelayTime::create(0.01f),
                                                   engine::CallFunc::create([this] { saveAndClose(); })));
            }
            break;
        case RECORD_TAG:
            // The microphone is checked before the overwrite question, so nobody confirms a
            // recording that cannot start. An empty sound is recorded without asking.
            if (!PlatformFunctions::hasVoiceInput()) {
                tellNoMicrophone();
            } else if (duration <= 0) {
                startRecording();
            } else {
                askToConfirm("Are you sure you want to overwrite this sound?", [this] { startRecording(); });
            }
            break;
        default:
            break;
    }
}

void KDSoundEditor::renameSound(const std::string& text) {
    if (text == sound->getName()) return;
    sound->setName(text);
    // Shows the name as the sound now holds it rather than the typed text.
    if (nameBox) nameBox->setText(sound->getName());
    KDLog("sound_set_name=%s", sound->getName().c_str());
    updateProject();
}

void KDSoundEditor::onPickFile(const std::string& path) {
    // An empty path or a file that is not there ends the import without a message.
    if (path.empty() || !KDFileUtils::isFileExist(path)) return;
    if (!PlatformFunctions::isAudioFileName(path)) {
        KDLog("not a sound file: %s", path.c_str());
        showDialog("", translate("This file cannot be used as a sound."), [this](int) { closeDialog(); },
                   {translate("OK")}, 400, 24, 20);
        return;
    }
    // Only a default name gives way to the file's name; one chosen by the user is kept.
    if (sound->hasDefaultName()) {
        sound->setName(fileNameOf(path));
        if (nameBox) nameBox->setText(sound->getName());
    }
    onRecordComplete(path);
}

void KDSoundEditor::onExit() {
    if (playing) {
        setButtonEnabled(STOP_TAG, false);
        // Playback and recording belong to the platform and would go on after the page has left
        // the screen, so both are stopped here.
        PlatformFunctions::stopVoicePlayback();
    }
    if (recording) PlatformFunctions::stopVoiceRecording();
    hideBusy();
    // The editor's own dialogs go with it while their parent is whole; closed from the destructor they
    // would take themselves out of a frame layer that is being destroyed.
    closeDialog();
    if (alertDialog) alertDialog->close(0);
    SoundEditorLayer::onExit();
}
