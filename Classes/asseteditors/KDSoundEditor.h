// KDSoundEditor: the page of one sound tab of the sound editor: the sound's name, its waveform with two
// trim markers and a playhead, a level meter, the duration and the length of the selection, Play, Stop
// and Record, the effect / background-music and loop switches, OK, trash and import. It records into the
// documents folder, takes over a recording or an imported audio file, plays the selection, and on save
// installs the new voice file, cuts the selection into "voice_edited.m4a" and rewrites "voice.json".
// Made by its tab item for a character and one of its sounds (neither retained: the item keeps the
// sound); shown and destroyed by the tab strip. Defined in KDSoundEditor.cpp (screen, controls, buttons),
// KDSoundEditorMedia.cpp (recording, playback), KDSoundEditorWaveform.cpp (levels, markers) and
// KDSoundEditorSave.cpp (saving). Main thread only; its workers report back through a token that dies
// with it.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asseteditors/SoundEditorLayer.h"
#include "platform/KDPickFileDelegate.h"
#include "platform/KDPlaybackDelegate.h"
#include "platform/KDReadSamplesDelegate.h"
#include "platform/KDRecordDelegate.h"
#include "platform/KDTrimDelegate.h"
#include "ui/KDButtonDelegate.h"
#include "ui/KDDialogHelper.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class DrawNode;
class Label;
class Layer;
class LayerColor;
class MenuItemToggle;
class Ref;
class Sprite;
}  // namespace engine
class KDButton;
class KDCharacter;
class KDInputBox;
class KDScrollingLayer;
class KDSound;
class KDTabLayer;

class KDSoundEditor : public SoundEditorLayer,
                      public KDScrollingLayerDelegate,
                      public KDButtonDelegate,
                      public KDRecordDelegate,
                      public KDPlaybackDelegate,
                      public KDReadSamplesDelegate,
                      public KDTrimDelegate,
                      public KDPickFileDelegate,
                      public KDDialogHelper {
public:
    enum Tag {
        PLAY_TAG = 1102,
        STOP_TAG = 1103,
        TRASH_TAG = 1133,
        IMPORT_TAG = 1203,
        OK_TAG = 1212,
        RECORD_TAG = 1213,
        BGM_TAG = 1214,
        EFFECT_TAG = 1215,
        LOOP_TAG = 1216,
        YES_TAG = 1322,
        NO_TAG = 1323,
    };
    static constexpr float kWaveformWidth = 500.0f;
    static constexpr float kWaveformHeight = 250.0f;
    static constexpr float kMarkerWidth = 20.0f;

    // Autoreleased; setup builds the screen.
    static KDSoundEditor* create(KDCharacter* character, KDSound* sound);
    ~KDSoundEditor() override;

    // ---- SoundEditorLayer
    bool save() override;
    void setup(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size) override;
    bool isModified() const override { return modified; }
    bool isIdle() const override { return !saving && !recording; }
    void onResize(const engine::Size& size) override;

    // ---- dialogs: menus and the busy box open on the scene's frame layer
    engine::Node* getContentLayer() override;
    engine::Node* getFrameLayer() override;

    // ---- controls (KDSoundEditor.cpp)
    void onButtonTapped(KDButton* button) override;
    void onToggleTapped(engine::Ref* sender);
    void onPickFile(const std::string& path) override;
    KDButton* getButtonByTag(int tag) const;
    engine::MenuItemToggle* getToggleByTag(int tag) const;
    // The recording or import waiting to be saved, else the voice file when it exists, else the resource
    // copy when it exists, else the voice file's path.
    const std::string& getSourcePath() const;
    void setModified(bool modified);
    void setPlaying(bool playing);
    void setRecording(bool recording);
    void disableControls();
    void setDuration(float seconds);
    void setPlaybackLength(float seconds);
    void setBgm(bool bgm);
    void setLoop(bool loop);
    // The name box's commit: an empty text gives the default name; the project is saved.
    void renameSound(const std::string& text);
    // The OK button's save, once the busy box is shown; with the character's only sound the saved step
    // closes the scene.
    void saveAndClose();

    // ---- recording and playback (KDSoundEditorMedia.cpp)
    void startRecording();
    void stopRecording();
    // Says that there is no sound input to record from.
    void tellNoMicrophone();
    void play();
    // Stops the player and, since the player tells nothing after a stop, reports the end itself.
    void stopPlayback();
    void setLevel(float decibels);
    void onRecordInterval(float decibels, float peak) override;
    void onRecordComplete(const std::string& path) override;
    void onPlaybackInterval(float seconds) override;
    void onPlaybackComplete() override;
    // Every recording is made into this one file of the documents folder.
    static std::string recordingPath();

    // ---- waveform and markers (KDSoundEditorWaveform.cpp)
    void readSamples(const std::string& path);
    void onReadSamples(const float* levels, int count, float smallest, float largest) override;
    void drawWaveform(const float* levels, size_t count, float smallest, float largest);
    void resetSamples();
    float getStartTime() const;
    float getEndTime() const;
    void setStartTime(float seconds);
    void setEndTime(float seconds);
    // Moves the playhead; true once it has reached the end marker.
    bool setPlaybackPosition(float seconds);
    void updateTrimShades();
    engine::Node* hitTestMarker(const engine::Vec2& containerPoint) const;
    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) override;
    // The marker drag in container coordinates (what the touches do).
    bool beginMarkerDrag(const engine::Vec2& containerPoint);
    void moveMarkerDrag(const engine::Vec2& containerPoint);
    void endMarkerDrag();

    // ---- saving (KDSoundEditorSave.cpp)
    void onTrimComplete(const std::string& path) override;
    // Writes "voice.json" from the levels shown.
    bool saveJson();

    KDCharacter* character = nullptr;
    KDSound* sound = nullptr;
    std::vector<engine::Sprite*> levelBars;
    std::vector<float> samples;
    float maxLevel = 0.0f;
    float minLevel = 0.0f;
    bool decoded = false;
    engine::Node* frameLayer = nullptr;
    KDTabLayer* tabLayer = nullptr;
    engine::Node* tabContentLayer = nullptr;
    engine::Layer* panel = nullptr;
    engine::Node* waveformBox = nullptr;
    engine::Node* buttonColumn = nullptr;
    engine::Label* durationLabel = nullptr;
    engine::Label* playbackLabel = nullptr;
    KDInputBox* nameBox = nullptr;
    bool sourceUnchanged = true;
    bool modified = false;
    bool playing = false;
    bool recording = false;
    bool modifiedBeforeRecording = false;   // what a recording that brings nothing leaves
    bool saving = false;
    bool canImport = false;
    std::string newSourcePath;
    engine::Sprite* playhead = nullptr;
    engine::Node* startMarker = nullptr;
    engine::LayerColor* startShade = nullptr;
    engine::Node* endMarker = nullptr;
    engine::LayerColor* endShade = nullptr;
    engine::Node* draggedMarker = nullptr;
    KDScrollingLayer* waveformArea = nullptr;
    engine::Node* waveformFrame = nullptr;
    float duration = 0.0f;
    engine::DrawNode* waveformDraw = nullptr;
    float recordInterval = 0.05f;
    float playbackOffset = 0.0f;
    std::map<int, KDButton*> buttons;
    std::map<int, engine::MenuItemToggle*> toggles;

private:
    KDSoundEditor(KDCharacter* character, KDSound* sound);
    KDButton* registerButton(KDButton* button, int tag);
    KDButton* createActionButton(int tag, const engine::Color3B& color, engine::Node* icon, const std::string& label);
    engine::MenuItemToggle* createToggle(int tag, engine::Node* parent, const engine::Vec2& position,
                                         engine::Node* plain, engine::Node* highlighted, engine::Node* plainDisabled,
                                         engine::Node* highlightedDisabled);
    engine::Node* createTrimMarker(bool isStart);
    void setButtonEnabled(int tag, bool enabled);
    void setMarkersShown(bool shown);
    void layoutControls();
    void askToConfirm(const std::string& message, const std::function<void()>& onYes);
    void onExit() override;
    // Stamps the character and the sound when a recording or import replaced the sound here, rebuilds the
    // program editor's blocks and saves the project.
    void updateProject();
    // The saved step: updateProject, then savedCallback.
    void finishSave();
    // Installs newSourcePath as the voice file through a temporary copy beside it; false (the old
    // voice untouched) when the copy fails.
    bool installNewSource();
    // Posts to the main thread; dropped when this editor is gone by then.
    void postToMainThread(std::function<void()> work);

    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};
