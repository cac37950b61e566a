// KDInstance: one live copy of a character standing on the stage: the backdrop instance of the stage
// character, or a sprite instance (a sprite's first instance or one of its clones). It owns the engine
// sprite that shows it and keeps the model state (position, scale, direction, pose, opacity, variables,
// label and pen settings) from which that sprite is rebuilt whenever the pose changes; scripts reach its
// named values through getVariable and setVariable (properties such as "x" stand for fields), and while
// programs run its physics body reports which instances it touches.
// Every instance has a handle, a 64-bit number given out once in increasing order and never reused, so
// "@instance:" texts never name a later instance that happens to reuse a memory address. `liveInstances`
// maps the handles of the instances standing on the stage (from addToStage to leave) to them.
// An instance refers to its character and stage without owning them; its character's instance set and,
// for a sprite, the stage's `instances` retain it while it stands. Main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/base/Color3B.h"
#include "engine/base/Vec2.h"
#include "foundation/KDObject.h"
#include "foundation/KDVariable.h"
#include "model/KDCharacter.h"
#include "ui/KDKeyboardDelegate.h"

namespace engine {
class Action;
class DrawNode;
class Label;
class Node;
class Ref;
class Sprite;
}  // namespace engine

class KDCharacter;
class KDImage;
class KDInstance;
class KDPoseImage;
class KDRunningScript;
class KDStage;
class KDValue;
class KDVariable;

// The instances between addToStage and leave (or their destruction), by handle.
extern std::map<uint64_t, KDInstance*> liveInstances;

class KDInstance : public KDObject, public KDKeyboardDelegate {
public:
    struct Bounds {
        float minX, minY, maxX, maxY;
    };

    // ---- life cycle
    // A new instance of the character, placed on the stage (addToStage) and autoreleased; null when the
    // live-instance limit is reached (the limit dialog is then shown from the main thread's queue).
    static KDInstance* create(KDCharacter* character, KDStage* stage = nullptr);
    // A new placed instance as create makes it, with the saved state of an instance record; null when "x",
    // "y" or "z" is not text. The live-instance limit does not apply: loading keeps every saved instance.
    static KDInstance* createWithJson(KDCharacter* character, KDStage* stage, const nlohmann::json& record);
    // The instance record of the saved state.
    nlohmann::json toJson() const;
    // The live instance with that handle, or null.
    static KDInstance* findLive(uint64_t handle);
    // The inert snapshot twin of the source (one reference, not autoreleased, in no set, without nodes).
    static KDInstance* duplicate(const KDInstance& source);
    // leave for every live instance.
    static void leaveAll();
    // Every instance that still exists, live or not (left ones waiting for release, snapshot twins),
    // stops referring to the stage that is going away.
    static void forgetStage(const KDStage* stage);

    const char* getClassName() const override;
    // The character's name; "" without a character.
    std::string describe() const override;
    KDCharacter* getCharacter() const { return m_character; }
    KDStage* getStage() const { return m_stage; }
    uint64_t getHandle() const { return m_handle; }
    bool isBackdrop() const;
    bool hasLeft() const { return m_left; }

    void addToStage();   // builds the sprite and joins the sets
    void leave();        // leaves the stage and every set; a second call changes nothing
    void copyVariablesFrom(KDInstance* source, bool persistentOnly);
    void attachSprite(engine::Node* parent);   // stops fade and scale, then moves the sprite to the parent
    void setSnapshot(KDInstance* twin);        // retained; the previous twin is released
    KDInstance* getSnapshot() const { return m_snapshot; }

    // ---- poses
    bool setPoseIndex(int index);   // false (nothing changes) for an index outside the poses
    bool setFirstPose();
    bool nextPose();                // false with fewer than two poses; wraps past the last
    void applyPose();
    void updateFrameOutline();

    // ---- geometry
    void setPosition(const engine::Vec2& p);
    void setX(float x);
    void setY(float y);
    void setScale(float sx, float sy);
    float clampScale(float s) const;
    void setZ(int z);               // at least 1; frozen once above 2,000,000,000
    void setAngle(float degrees);   // non-finite values are ignored
    void setRotation(float degrees);
    bool containsPoint(const engine::Vec2& p) const;
    bool keepInsideStage(bool fully);   // true when the instance was moved

    // ---- actions
    // Fades to the opacity over the duration (the sequence tagged with the script's id), then calls the
    // completion. While a fade runs a new request only calls its completion.
    void fadeTo(uint8_t alpha, const std::function<void()>& completion, int tag, float duration);
    // The running scale-over-time sequence (retained; null clears it). A sequence stopped with its
    // script counts as ended.
    void setScaleAction(engine::Action* sequence);

    // ---- exclusive section of the synchronized block
    // Takes the section for the script when it is free or the script holds it already (true); otherwise
    // queues the script (false), which then waits until the holder leaves.
    bool enterExclusiveSection(KDRunningScript* script);
    // The holder leaves once; when it has left as often as it entered, the section is free and the
    // waiting scripts, which the caller wakes, come back in the order they queued.
    std::vector<KDRunningScript*> leaveExclusiveSection();
    KDRunningScript* popWaitingProcessor();   // the first waiting script, null when none

    // ---- variables and properties
    static void registerProperties();
    KDVariable* findOrCreateVariable(const std::string& name);
    KDVariable* getVariable(const std::string& name);   // properties refreshed; numbers and texts as copies
    KDVariable* setVariable(const std::string& name, KDValue* value);
    // The same, for the variable of `named`'s name, found by its name's number.
    KDVariable* findOrCreateVariable(const KDVariable* named) {
        const uint32_t index = named->getNameIndex();
        if (index < m_variablesByIndex.size() && m_variablesByIndex[index].variable) {
            return m_variablesByIndex[index].variable;
        }
        return createVariableOf(named);
    }
    KDVariable* getVariable(const KDVariable* named);
    KDVariable* setVariable(const KDVariable* named, KDValue* value);
    // As setVariable with a plain number as the value (finite), for a variable that is no property;
    // null, with nothing stored, for a property.
    KDVariable* setVariableToNumber(const KDVariable* named, double number);
    // The instance's variable itself, its property refreshed, for readers that copy it themselves:
    // `shared` tells whether getVariable hands out the variable itself (a property, a list or a
    // dictionary) rather than a copy.
    KDVariable* readVariable(const KDVariable* named, bool& shared);
    // The instance's variable itself, its property refreshed, for a reader that takes it as it is.
    KDVariable* readVariableInPlace(const KDVariable* named) {
        const uint32_t index = named->getNameIndex();
        if (index < m_variablesByIndex.size() && m_variablesByIndex[index].plain) {
            return m_variablesByIndex[index].variable;
        }
        return readPropertyInPlace(named);
    }
    std::vector<KDVariable*> getDefinedVariables() const;

    // ---- physics
    void updatePhysicsBody();
    static void stepPhysicsNow();
    void stepPhysicsWith(KDInstance* other);
    bool collidesWith(KDInstance* other) const;
    std::vector<KDInstance*> getHitInstances(KDCharacter* character);
    // Instances by handle (creation order), for sets whose order programs can see.
    using InstanceSet = std::set<KDInstance*, KDCharacter::ByHandle>;
    static KDInstance* findNearest(KDInstance* self, const InstanceSet& candidates);
    void turnTowards(KDInstance* other);
    static float reflectAngle(const engine::Vec2& normal, float angle);

    // ---- speech
    // A balloon named "speech" added to the parent (a backdrop's stands upright in the middle of the
    // stage); null when none could be made.
    engine::Node* addSpeechBalloon(engine::Node* parent, const std::string& text);
    void removeSpeechBalloons();
    // The timed say: waits the seconds, fades every descendant of the balloon out over 0.3 seconds,
    // waits 0.5 seconds and removes the balloon.
    static void runTimedBalloon(engine::Node* balloon, float seconds);
    // What the question box calls with the answer: for an instance still standing, the pending ask
    // completion gets the answer and the speech balloons go; for one that left, nothing happens.
    std::function<void(const std::string&)> askAnswerHandler() const;

    // ---- label
    void updateLabel(bool removeIfEmpty);
    void keyboardTextChanged(void* context, engine::Label* target) override;
    void keyboardDidHide(void* context, engine::Label* target) override;
    // Opens the on-screen keyboard over the frame layer on the label (made empty when there is none);
    // false, with "waiting preceding input" logged, while an entry is pending or when no keyboard opens.
    bool beginLabelEntry(const engine::Color3B& color, float fontSize, engine::Node* frameLayer,
                         std::function<void(const std::string&)> completion);
    void onLabelSelected(engine::Ref* anchor, KDObject* context, const std::string& text);
    // The select and close handlers of the label choice box; both do nothing once the instance left.
    std::function<void(engine::Ref*, KDObject*, const std::string&)> labelChoiceHandler() const;
    std::function<void(engine::Ref*, KDObject*)> labelChoiceCloseHandler() const;
    // Ends every pending input; with notify the completions get an empty text.
    void cancelInput(bool notify);

    // ---- pen
    engine::DrawNode* getPenNode();
    void drawPenLine(const engine::Vec2& from, const engine::Vec2& to);
    void moveTo(const engine::Vec2& p);
    void forward(float distance);
    // Stamps a QR code, barcode, image file (only from the media folders, the caches folder or the
    // resources) or else the text itself on the pen node.
    void drawText(const std::string& text, const engine::Vec2& position, float scale);
    void setPenZ(int z);
    void bringPenToFront();
    // Empties the drawing (lines, texts and stamps) and restarts the joins; while the stage is not
    // running the pen node also goes, so the next drawing starts on the back pen layer.
    void clearPen();
    // A sprite of the image's texture (autoreleased), taking over the caller's reference to the image;
    // null without an image or texture.
    static engine::Sprite* createSpriteOfImage(KDImage* image);
    // The project's folder and its saved data while a project is open (set by the program editor):
    // balloons and stamps show files from these, the caches folder and the resources only.
    static std::vector<std::string> mediaFolders;

    // ---- state read and written by the stage, the property table and the built-ins
    std::map<std::string, KDVariable*> m_variables;   // retained
    // m_variables by name number (not retained), each known to be no property or not.
    struct IndexedVariable {
        KDVariable* variable = nullptr;
        // No property has the name (neither a getter nor a setter), known once the property tables
        // are filled: the variable is read and set as it is.
        bool plain = false;
    };
    std::vector<IndexedVariable> m_variablesByIndex;
    InstanceSet m_contacts;                           // not retained
    std::string m_tag;
    engine::Sprite* m_sprite = nullptr;               // retained; its user data is this instance
    engine::DrawNode* m_frameOutline = nullptr;       // child of the sprite
    float m_x = 0, m_y = 0;
    int32_t m_z = 0;
    float m_width = 0, m_height = 0;
    float m_scaleX = 1, m_scaleY = 1;
    float m_angle = 0;
    float m_rotation = 0;
    uint8_t m_alpha = 255;
    float m_speed = 4;
    uint32_t m_poseFrame = 0;
    uint32_t m_nextPoseFrame = 0;
    bool m_manualPose = false;
    bool m_left = false;
    float m_fontSize = 24;
    bool m_stealth = false;
    bool m_probe = false;
    Bounds m_bounds{100001, 100000, 100000, 100000};
    KDPoseImage* m_pose = nullptr;                    // owned by the character
    int32_t m_poseIndex = 0;
    std::function<void(const std::string&)> m_askCompletion;
    std::function<void(const std::string&)> m_labelEntryCompletion;
    std::function<void(const std::string&)> m_labelChoiceCompletion;
    std::unordered_map<std::string, uint64_t> m_callCounts;
    engine::DrawNode* m_penNode = nullptr;            // retained
    bool m_penDown = false;
    int32_t m_penSegments = 0;
    engine::Vec2 m_penLastQuad[4];
    float m_penSize = 1;
    engine::Color3B m_penColor = engine::Color3B::BLACK;
    engine::Vec2 m_penOffset;
    float m_penFontSize = 24;
    uint32_t m_penAlignment = 1;
    engine::Vec2 m_penAnchor{0.5f, 0.5f};
    uint8_t m_penAlpha = 255;
    std::deque<KDRunningScript*> m_lockWaiters;           // not retained
    KDRunningScript* m_lockOwner = nullptr;
    uint32_t m_lockDepth = 0;
    std::string m_label;
    float m_labelFontSize = 24;
    engine::Color3B m_labelColor = engine::Color3B::BLACK;
    engine::Label* m_labelNode = nullptr;             // child of the sprite
    float m_bgmVolume = -1, m_effectVolume = -1;
    std::string m_instrument = "01-piano";
    // Retained while set, so that a sequence stopped with its script (which then never clears the field)
    // leaves no dangling pointer; one without a target has ended.
    engine::Action* m_fadeAction = nullptr;
    engine::Action* m_scaleAction = nullptr;

protected:
    KDInstance(KDCharacter* character, KDStage* stage);
    ~KDInstance() override;

private:
    friend class KDStage;   // forgets itself in the instances that outlive it

    static void showLimitDialog(int32_t characterId, int32_t limit);
    // create without the live-instance limit.
    static KDInstance* createPlaced(KDCharacter* character, KDStage* stage);
    void replaceSprite(engine::Sprite* sprite);
    static void holdAction(engine::Action*& slot, engine::Action* action);
    void stopAction(engine::Action*& slot);
    void updateBoundsX();
    void updateBoundsY();
    void indexVariable(const std::string& name, KDVariable* variable);
    // findOrCreateVariable for a name whose number has no variable yet: found by the name and indexed.
    KDVariable* createVariableOf(const KDVariable* named);
    // readVariableInPlace for a variable that may be a property or is not made yet.
    KDVariable* readPropertyInPlace(const KDVariable* named);

    KDCharacter* m_character;
    KDStage* m_stage;
    KDInstance* m_snapshot = nullptr;                 // retained
    uint64_t m_handle;
};

// The live instance that an "@instance:" text names by its handle; null for a stale or other text.
KDInstance* parseInstanceRef(const std::string& text);
