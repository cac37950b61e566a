// Node: the element of the scene graph. A node has a position in its parent, an anchor point, a content
// size, scale, clockwise rotation, visibility, opacity and colour (passed down to children when cascading
// is on), a local z-order (children sorted by z, then by order of arrival; negative z draws before the
// parent), a tag, a name, user data, actions, scheduled callbacks and event listeners. Nodes are created
// with static create() functions (autoreleased) and owned by their parent. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/AffineTransform.h"
#include "engine/base/Color3B.h"
#include "engine/base/Rect.h"
#include "engine/base/Ref.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace engine {

class Action;
class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class PhysicsBody;
class Scheduler;
class Touch;

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    virtual bool init();
    ~Node() override;

    // Children. Adding retains the child; a child that already has a parent is refused.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    Node* getChildByTag(int tag) const;                   // direct children only
    Node* getChildByName(const std::string& name) const;  // direct children only
    template <typename T>
    T getChildByTag(int tag) const { return static_cast<T>(getChildByTag(tag)); }
    template <typename T>
    T getChildByName(const std::string& name) const { return static_cast<T>(getChildByName(name)); }
    // `name` is a regular expression matched against whole names; a leading "//" searches every
    // descendant (depth first, in child order), otherwise only direct children. The callback returns
    // true to stop the search.
    void enumerateChildren(const std::string& name, const std::function<bool(Node*)>& callback) const;
    const std::vector<Node*>& getChildren() const { return _children; }
    size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    Scene* getScene() const;                               // the scene at the root, or null

    void removeFromParent();                               // with cleanup
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeAllChildren();                              // with cleanup
    virtual void removeAllChildrenWithCleanup(bool cleanup);

    virtual void setLocalZOrder(int localZOrder);          // moves the node behind its siblings of the same z
    int getLocalZOrder() const { return _localZOrder; }
    virtual void reorderChild(Node* child, int localZOrder);
    virtual void sortAllChildren();
    // Grows whenever a node anywhere gains or loses a child or a child's z order changes, so that an
    // order derived from the tree (the dispatcher's draw order) knows when to renew itself.
    static uint64_t getTreeRevision() { return s_treeRevision; }

    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setUserData(void* userData) { _userData = userData; }
    void* getUserData() const { return _userData; }
    void setUserObject(Ref* userObject);                   // retained
    Ref* getUserObject() const { return _userObject; }

    // The contact body that follows this node (retained). While the node runs in a scene with a
    // physics world the body is in that world.
    void setPhysicsBody(PhysicsBody* body);
    PhysicsBody* getPhysicsBody() const { return _physicsBody; }

    // Geometry, in the parent's coordinates (y up, rotation in degrees clockwise).
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    virtual void setAnchorPoint(const Vec2& anchorPoint);  // (0,0) lower left .. (1,1) upper right
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& contentSize);
    const Size& getContentSize() const { return _contentSize; }
    // When true, the position places the node's lower-left corner whatever the anchor point.
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }
    virtual void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    virtual void setRotation(float degrees);
    float getRotation() const { return _rotation; }
    virtual void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }

    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;   // relative to the anchor point
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(const Touch* touch) const;
    // The axis-aligned box of (0,0,content size) in the parent's coordinates.
    virtual Rect getBoundingBox() const;

    // Opacity and colour: displayed = own x parent's displayed / 255 below a cascading parent.
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return _realOpacity; }
    uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _realColor; }
    const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }

    // Life cycle: onEnter when the node joins the running scene (resumes its callbacks, actions and
    // listeners), onExit when it leaves it (pauses them), cleanup when it is removed for good (stops them).
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    virtual void cleanup();
    bool isRunning() const { return _running; }

    Action* runAction(Action* action);
    void stopAction(Action* action);
    void stopActionByTag(int tag);                         // the first action with the tag
    void stopAllActionsByTag(int tag);
    void stopAllActions();
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;
    ActionManager* getActionManager() const { return _actionManager; }

    // Scheduled callbacks; see Scheduler::schedule (repeat + 1 runs, key unique per node).
    void schedule(const std::function<void(float)>& callback, const std::string& key);   // every frame
    void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat, float delay,
                  const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();                         // timers and update
    void scheduleUpdate();                                 // calls update(dt) every frame
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);
    virtual void pause();                                  // callbacks, actions and listeners of this node
    virtual void resume();
    Scheduler* getScheduler() const { return _scheduler; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }

    // Traversal in draw order: children with negative z, this node's draw, then the other children.
    // Invisible nodes are skipped with their subtree. A null renderer traverses without drawing.
    virtual void visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags);
    virtual void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags);

protected:
    Node();
    virtual void updateColor() {}                          // displayed colour or opacity changed

    std::vector<Node*> _children;                          // retained
    Node* _parent = nullptr;
    Vec2 _position;
    Vec2 _anchorPoint;
    Vec2 _anchorPointInPoints;
    Size _contentSize;
    bool _ignoreAnchorPointForPosition = false;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _rotation = 0.0f;
    bool _visible = true;
    int _localZOrder = 0;
    uint64_t _orderOfArrival = 0;
    bool _reorderChildDirty = false;
    static uint64_t s_treeRevision;
    int _tag = INVALID_TAG;
    std::string _name;
    void* _userData = nullptr;
    Ref* _userObject = nullptr;
    PhysicsBody* _physicsBody = nullptr;
    uint8_t _realOpacity = 255;
    uint8_t _displayedOpacity = 255;
    bool _cascadeOpacityEnabled = false;
    Color3B _realColor = Color3B::WHITE;
    Color3B _displayedColor = Color3B::WHITE;
    bool _cascadeColorEnabled = false;
    bool _running = false;
    bool _transitionFinished = false;
    Scheduler* _scheduler = nullptr;                       // retained
    ActionManager* _actionManager = nullptr;               // retained
    EventDispatcher* _eventDispatcher = nullptr;           // retained

private:
    void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    void detachChild(Node* child, size_t index, bool cleanup);
    void forEachChildSafely(const std::function<void(Node*)>& fn);
    void updateCascadeOpacity();
    void updateCascadeColor();
    void detachPhysicsBody();
    void addPhysicsBodyToWorld();
};

}  // namespace engine
