// KDStage: the 800 x 431 layer of the coding screen on which the instances of a project's characters
// stand. It holds the backdrop and the sprite instances in their drawing layers, animates poses once per
// frame, turns touches, the mouse wheel, keys and physics contacts into the block language's event
// messages (run mode), and in edit mode lets the user move, pinch-scale, raise and remove sprite
// instances by hand. The program editor constructs it (new, then autorelease), keeps it while the coding
// screen is open and switches `running`; `currentStage` names it meanwhile. Main thread only.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Vec2.h"
#include "engine/events/EventKeyboard.h"
#include "model/KDCharacter.h"
#include "ui/KDClippingLayer.h"

namespace engine {
class Event;
class EventListener;
class Label;
class PhysicsContact;
class Touch;
}  // namespace engine

class KDInstance;

class KDStage : public KDClippingLayer {
public:
    static constexpr float kWidth = 800;
    static constexpr float kHeight = 431;

    explicit KDStage(engine::Node* frameLayer);
    ~KDStage() override;

    void update(float dt) override;
    void setInfoText(const std::string& text);

    void onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event);
    void onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event);
    void onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event);
    void onTouchesCancelled(const std::vector<engine::Touch*>& touches, engine::Event* event);
    void onMouseScroll(engine::Event* event);
    void onKeyPressed(engine::EventKeyboard::KeyCode code, engine::Event* event);
    void onKeyReleased(engine::EventKeyboard::KeyCode code, engine::Event* event);
    bool onContactBegin(engine::PhysicsContact& contact);
    void onContactSeparate(engine::PhysicsContact& contact);

    // Whether an instance released at the point counts as dragged off the stage.
    bool isDraggedOut(const engine::Vec2& point, const engine::Vec2& previousPoint) const;
    // The scale a pinch of the ratio gives, keeping the shown extent between the two extents.
    static float pinchScale(float startScale, float ratio, float size, float minExtent, float maxExtent);

    engine::Node* getBackPenLayer();
    engine::Node* getFrontPenLayer();

    KDInstance* backdropInstance = nullptr;
    std::set<KDInstance*, KDCharacter::ByHandle> instances;   // retained
    engine::Node* frameLayer;
    engine::Node* spriteLayer = nullptr;
    engine::Node* backdropLayer = nullptr;
    engine::Node* backPenLayer = nullptr;
    engine::Node* frontPenLayer = nullptr;
    engine::Label* infoLabel = nullptr;
    KDInstance* touchedInstance = nullptr;                    // retained while set
    float pinchStartScaleX = 1.0f, pinchStartScaleY = 1.0f;
    engine::Vec2 touchPoint;
    engine::Vec2 touchStartPoint;
    engine::Vec2 pinchStartFirst, pinchStartSecond;
    engine::Vec2 lastFirstPoint, lastSecondPoint;
    int32_t firstTouchId = -1, secondTouchId = -1;
    int32_t gestureMode = 0;    // 0 idle, 1 one finger holds touchedInstance, 2 pinch
    bool pinched = false;
    bool running = false;
    bool canMoveTouched = false;
    int64_t startTimeMs = 0;

private:
    void postKeyEvent(const char* prefix, engine::EventKeyboard::KeyCode code, engine::Event* event);
    bool mayMoveByHand(const KDInstance* instance) const;
    void endGesture();

    engine::EventListener* _touchListener = nullptr;
    engine::EventListener* _mouseListener = nullptr;
    engine::EventListener* _keyboardListener = nullptr;
    engine::EventListener* _contactListener = nullptr;
};

// The stage being shown; set by the constructor, cleared by the destructor.
extern KDStage* currentStage;
