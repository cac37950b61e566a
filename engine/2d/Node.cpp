/*
 * Implements the scene tree: a node holds references to its children and passes transforms,
 * opacity, colour, life-cycle calls and drawing down to them. A child added to a running parent
 * enters at once, others when the parent does. Actions, scheduled callbacks and event listeners
 * live in three shared services under the node as target, where they are paused on exit and
 * removed on cleanup or destruction. Child order is sorted only when needed, by z order and then
 * by arrival.
 */
#include "engine/2d/Node.h"

#include "engine/2d/Scene.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "engine/2d/Scene.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"

namespace engine {
namespace {

// Numbers are unique across all nodes, so siblings with equal z order still compare as different.
// The sort relies on this, as std::sort does not keep the order of equal elements.
uint64_t nextOrderOfArrival() {
    static uint64_t counter = 0;
    return ++counter;
}

// A dot counts too, so the name "coin.1" is used as an expression and also matches "coinX1".
bool hasRegexCharacters(const std::string& pattern) {
    return pattern.find_first_of(".*+?[](){}|^$\\") != std::string::npos;
}

// Depth first over the subtree; returns true when the callback asked to stop.
bool enumerate(const Node* node, const std::function<bool(const std::string&)>& matches, bool recursive,
               const std::function<bool(Node*)>& callback) {
    for (Node* child : node->getChildren()) {
        if (matches(child->getName()) && callback(child)) return true;
        if (recursive && enumerate(child, matches, true, callback)) return true;
    }
    return false;
}

}  // namespace

// Each service is retained so that the destructor can still call it after the Director has let go
// of it.
Node::Node() {
    Director* director = Director::getInstance();
    _scheduler = director->getScheduler();
    _scheduler->retain();
    _actionManager = director->getActionManager();
    _actionManager->retain();
    _eventDispatcher = director->getEventDispatcher();
    _eventDispatcher->retain();
}

Node::~Node() {
    // Every child is detached before any is let go: a child's destructor that removes itself or a sibling
    // from this node then finds no parent and no list to change.
    std::vector<Node*> children;
    children.swap(_children);
    for (Node* child : children) child->_parent = nullptr;
    for (Node* child : children) child->release();
    // The services know this node as a target, so its entries must go before its memory does, and
    // before the references to the services are given up below.
    _actionManager->removeAllActionsFromTarget(this);
    _scheduler->unscheduleAllForTarget(this);
    _eventDispatcher->removeEventListenersForTarget(this);
    detachPhysicsBody();
    if (_userObject) _userObject->release();
    _eventDispatcher->release();
    _actionManager->release();
    _scheduler->release();
}

Node* Node::create() {
    auto* node = new Node();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

// Rises when children are added, removed or reordered under any node; removing all children of a
// node in one call adds one, or nothing if it had none.
uint64_t Node::s_treeRevision = 0;

bool Node::init() { return true; }

// ---- children ----

void Node::addChild(Node* child) { addChild(child, child ? child->_localZOrder : 0); }

// Passes the child's own name back in, so both its name and its tag stay as they were.
void Node::addChild(Node* child, int localZOrder) {
    addChildHelper(child, localZOrder, INVALID_TAG, child ? child->_name : std::string(), false);
}

void Node::addChild(Node* child, int localZOrder, int tag) { addChildHelper(child, localZOrder, tag, "", true); }

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

// The addChild overloads end here; setTag chooses whether the tag or the name is written. A null
// child, the node itself or a child with a parent is refused, so a node must be removed before it
// can move to another parent.
void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag) {
    if (child == nullptr || child == this) return;
    if (child->_parent != nullptr) {
        log("Node::addChild: child %p already has a parent", static_cast<void*>(child));
        return;
    }
    child->retain();
    _children.push_back(child);
    child->_localZOrder = localZOrder;
    child->_orderOfArrival = nextOrderOfArrival();
    if (setTag) {
        child->_tag = tag;
    } else {
        child->_name = name;
    }
    // The link must stand before onEnter, which finds the scene through the parents to place a
    // physics body.
    child->_parent = this;
    _reorderChildDirty = true;
    ++s_treeRevision;
    if (_cascadeOpacityEnabled) child->updateDisplayedOpacity(_displayedOpacity);
    if (_cascadeColorEnabled) child->updateDisplayedColor(_displayedColor);
    if (_running) {
        child->onEnter();
        // A child added during the parent's transition gets this call later, together with its
        // siblings.
        if (_transitionFinished) child->onEnterTransitionDidFinish();
    }
}

// Among duplicate tags the first in the current list order wins, and sorting can change which one
// that is.
Node* Node::getChildByTag(int tag) const {
    for (Node* child : _children) {
        if (child->_tag == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : _children) {
        if (child->_name == name) return child;
    }
    return nullptr;
}

// A leading "//" searches the whole subtree instead of the direct children. An expression must
// match the entire name: "//enemy[0-9]" finds "enemy7" at any depth but not "enemy12". An invalid
// expression is logged and calls nothing.
void Node::enumerateChildren(const std::string& name, const std::function<bool(Node*)>& callback) const {
    if (!callback) return;
    bool recursive = name.compare(0, 2, "//") == 0;
    std::string pattern = recursive ? name.substr(2) : name;
    if (!hasRegexCharacters(pattern)) {
        enumerate(this, [&](const std::string& n) { return n == pattern; }, recursive, callback);
        return;
    }
    std::regex expression;
    try {
        expression = std::regex(pattern);
    } catch (const std::regex_error&) {
        log("Node::enumerateChildren: invalid name pattern \"%s\"", name.c_str());
        return;
    }
    enumerate(this, [&](const std::string& n) { return std::regex_match(n, expression); }, recursive, callback);
}

// Climbs to the root; the result is null when the root is not a Scene, as in a detached tree.
Scene* Node::getScene() const {
    const Node* root = this;
    while (root->_parent) root = root->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

// Goes through the parent's virtual removeChild, so an override such as Menu's takes part. The
// parent's reference is released there, which may destroy this node, so callers need their own
// reference to go on using it.
void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    detachChild(child, static_cast<size_t>(it - _children.begin()), cleanup);
}

// The exit calls run while the parent link still leads to the scene; unlinking follows. With
// cleanup false the child keeps its actions, callbacks and listeners, paused by onExit if it was
// running, and can be added again.
void Node::detachChild(Node* child, size_t index, bool cleanup) {
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // onExit or cleanup may have changed the list.
    if (index >= _children.size() || _children[index] != child) {
        auto it = std::find(_children.begin(), _children.end(), child);
        if (it == _children.end()) return;
        index = static_cast<size_t>(it - _children.begin());
    }
    _children.erase(_children.begin() + static_cast<std::ptrdiff_t>(index));
    child->_parent = nullptr;
    ++s_treeRevision;
    // Outside the tree no parent scales the child; 255 and white are the neutral factors, so its
    // own opacity and colour show again.
    if (_cascadeOpacityEnabled) child->updateDisplayedOpacity(255);
    if (_cascadeColorEnabled) child->updateDisplayedColor(Color3B::WHITE);
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildren() { removeAllChildrenWithCleanup(true); }

// Emptying the list first means that a child removing itself or a sibling during its exit finds
// nothing to remove and cannot disturb the loop. The references taken over with the local list
// keep each child alive until its turn.
void Node::removeAllChildrenWithCleanup(bool cleanup) {
    std::vector<Node*> children;
    children.swap(_children);
    if (!children.empty()) ++s_treeRevision;
    for (Node* child : children) {
        if (_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->_parent = nullptr;
        if (_cascadeOpacityEnabled) child->updateDisplayedOpacity(255);
        if (_cascadeColorEnabled) child->updateDisplayedColor(Color3B::WHITE);
        child->release();
    }
}

// The function may add or remove children, so the loop runs over a retained copy. A child removed
// by an earlier call is skipped, and one added meanwhile is not visited.
void Node::forEachChildSafely(const std::function<void(Node*)>& fn) {
    std::vector<Node*> children = _children;
    for (Node* child : children) child->retain();
    for (Node* child : children) {
        if (child->_parent == this) fn(child);
    }
    for (Node* child : children) child->release();
}

void Node::setLocalZOrder(int localZOrder) {
    if (_parent) {
        _parent->reorderChild(this, localZOrder);
    } else {
        _localZOrder = localZOrder;
    }
}

// The fresh arrival number puts the child last among siblings of equal z order, even if its z
// order stays the same: with A, B and C all at 0, reordering A to 0 gives B, C, A.
void Node::reorderChild(Node* child, int localZOrder) {
    if (child == nullptr || child->_parent != this) return;
    child->_orderOfArrival = nextOrderOfArrival();
    child->_localZOrder = localZOrder;
    _reorderChildDirty = true;
    ++s_treeRevision;
}

void Node::sortAllChildren() {
    if (!_reorderChildDirty) return;
    std::sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
        return a->_localZOrder != b->_localZOrder ? a->_localZOrder < b->_localZOrder
                                                  : a->_orderOfArrival < b->_orderOfArrival;
    });
    _reorderChildDirty = false;
}

void Node::setUserObject(Ref* userObject) {
    // Retaining first keeps the object alive when the same one is set again.
    if (userObject) userObject->retain();
    if (_userObject) _userObject->release();
    _userObject = userObject;
}

// ---- geometry ----

void Node::setPosition(const Vec2& position) { _position = position; }

// Caches the anchor in points; setContentSize does the same, so the two may be called in either
// order. A size of 200 by 100 with anchor (0.5, 0.5) gives (100, 50).
void Node::setAnchorPoint(const Vec2& anchorPoint) {
    _anchorPoint = anchorPoint;
    _anchorPointInPoints = Vec2(_contentSize.width * anchorPoint.x, _contentSize.height * anchorPoint.y);
}

void Node::setContentSize(const Size& contentSize) {
    _contentSize = contentSize;
    _anchorPointInPoints = Vec2(contentSize.width * _anchorPoint.x, contentSize.height * _anchorPoint.y);
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) { _ignoreAnchorPointForPosition = ignore; }

void Node::setScale(float scale) {
    setScaleX(scale);
    setScaleY(scale);
}

void Node::setScale(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}

void Node::setScaleX(float scaleX) { _scaleX = scaleX; }

void Node::setScaleY(float scaleY) { _scaleY = scaleY; }

void Node::setRotation(float degrees) { _rotation = degrees; }

// Scales, rotates, then moves the anchor onto the position; positive degrees turn clockwise when y
// points up. Position (200, 100) with an anchor offset of (50, 25), scale 1 and no rotation gives
// a translation of (150, 75). If the anchor is ignored, the offset is first added to the position,
// giving (200, 100), while scale and rotation still work about the anchor.
AffineTransform Node::getNodeToParentTransform() const {
    Vec2 origin = _position;
    if (_ignoreAnchorPointForPosition) origin += _anchorPointInPoints;
    float radians = _rotation * 3.14159265358979323846f / 180.0f;
    float cosine = _rotation == 0.0f ? 1.0f : std::cos(radians);
    float sine = _rotation == 0.0f ? 0.0f : std::sin(radians);
    float a = cosine * _scaleX;
    float b = -sine * _scaleX;
    float c = sine * _scaleY;
    float d = cosine * _scaleY;
    const Vec2& anchor = _anchorPointInPoints;
    return AffineTransform(a, b, c, d, origin.x - (a * anchor.x + c * anchor.y),
                           origin.y - (b * anchor.x + d * anchor.y));
}

AffineTransform Node::getParentToNodeTransform() const { return getNodeToParentTransform().invert(); }

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform transform = getNodeToParentTransform();
    // Parents are applied from the nearest outwards, after the node's own transform.
    for (const Node* p = _parent; p != nullptr; p = p->_parent) transform = transform.concat(p->getNodeToParentTransform());
    return transform;
}

AffineTransform Node::getWorldToNodeTransform() const { return getNodeToWorldTransform().invert(); }

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const { return getWorldToNodeTransform().apply(worldPoint); }

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const { return getNodeToWorldTransform().apply(nodePoint); }

// Measures from the anchor instead of the lower-left corner: with an anchor offset of (50, 50),
// node point (60, 50) becomes (10, 0).
Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2::ZERO;
}

Vec2 Node::convertTouchToNodeSpaceAR(const Touch* touch) const {
    return touch ? convertToNodeSpaceAR(touch->getLocation()) : Vec2::ZERO;
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().apply(Rect(0.0f, 0.0f, _contentSize.width, _contentSize.height));
}

// ---- opacity and colour ----

void Node::setOpacity(uint8_t opacity) {
    _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateCascadeOpacity() {
    uint8_t parentOpacity = 255;
    // A parent that does not cascade counts as fully opaque.
    if (_parent && _parent->_cascadeOpacityEnabled) parentOpacity = _parent->_displayedOpacity;
    updateDisplayedOpacity(parentOpacity);
}

// Multiplies the two as fractions of 255, rounding down: 128 under a parent's 128 gives 16384 /
// 255 = 64. _realOpacity stays untouched, so the result can be worked out again whenever the
// parent changes.
void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255);
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) child->updateDisplayedOpacity(_displayedOpacity);
    }
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (_cascadeOpacityEnabled == enabled) return;
    _cascadeOpacityEnabled = enabled;
    if (enabled) {
        updateCascadeOpacity();
    } else {
        // The children stop following this node, so each is worked out again with the neutral
        // factor.
        for (Node* child : _children) child->updateDisplayedOpacity(255);
    }
}

void Node::setColor(const Color3B& color) {
    _realColor = color;
    updateCascadeColor();
}

void Node::updateCascadeColor() {
    Color3B parentColor = Color3B::WHITE;
    if (_parent && _parent->_cascadeColorEnabled) parentColor = _parent->_displayedColor;
    updateDisplayedColor(parentColor);
}

// Each channel is scaled like opacity: red 200 under a parent's red 100 gives 20000 / 255 = 78.
void Node::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor = Color3B(static_cast<uint8_t>(_realColor.r * parentColor.r / 255),
                              static_cast<uint8_t>(_realColor.g * parentColor.g / 255),
                              static_cast<uint8_t>(_realColor.b * parentColor.b / 255));
    updateColor();
    if (_cascadeColorEnabled) {
        for (Node* child : _children) child->updateDisplayedColor(_displayedColor);
    }
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (_cascadeColorEnabled == enabled) return;
    _cascadeColorEnabled = enabled;
    if (enabled) {
        updateCascadeColor();
    } else {
        for (Node* child : _children) child->updateDisplayedColor(Color3B::WHITE);
    }
}

// ---- life cycle ----

void Node::onEnter() {
    _transitionFinished = false;
    // Set before the children enter, so that a child added during their onEnter calls is entered
    // by addChildHelper.
    _running = true;
    addPhysicsBodyToWorld();
    forEachChildSafely([](Node* child) { child->onEnter(); });
    // Actions and callbacks added while the node was not running were registered as paused and
    // start here.
    resume();
}

void Node::onEnterTransitionDidFinish() {
    _transitionFinished = true;
    forEachChildSafely([](Node* child) { child->onEnterTransitionDidFinish(); });
}

void Node::onExitTransitionDidStart() {
    forEachChildSafely([](Node* child) { child->onExitTransitionDidStart(); });
}

void Node::onExit() {
    pause();
    _running = false;
    // The body leaves the world but stays attached to the node, so the next onEnter can add it
    // again.
    if (_physicsBody) _physicsBody->removeFromWorld();
    forEachChildSafely([](Node* child) { child->onExit(); });
}

// Removes for the whole subtree what onExit only pauses; a node added back afterwards must set up
// its actions, callbacks and listeners again.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    _eventDispatcher->removeEventListenersForTarget(this);
    forEachChildSafely([](Node* child) { child->cleanup(); });
}

// ---- physics ----

void Node::setPhysicsBody(PhysicsBody* body) {
    if (body == _physicsBody) return;
    if (body) {
        // Taken before the previous owner lets go, whose release could otherwise destroy the body.
        body->retain();
        if (Node* previousOwner = body->getNode()) {
            if (previousOwner->_physicsBody == body) previousOwner->detachPhysicsBody();
        }
    }
    detachPhysicsBody();
    _physicsBody = body;
    if (body) {
        body->setNode(this);
        if (_running) addPhysicsBodyToWorld();
    }
}

void Node::detachPhysicsBody() {
    if (!_physicsBody) return;
    PhysicsBody* body = _physicsBody;
    // Cleared before the calls on the body, so that code they reach does not find it still
    // attached here. The release comes last because it may free the body.
    _physicsBody = nullptr;
    body->removeFromWorld();
    body->setNode(nullptr);
    body->release();
}

void Node::addPhysicsBodyToWorld() {
    // A body already in a world is left there, so it is not added twice.
    if (!_physicsBody || _physicsBody->getWorld()) return;
    Scene* scene = getScene();
    if (scene && scene->getPhysicsWorld()) scene->getPhysicsWorld()->addBody(_physicsBody);
}

// ---- actions ----

Action* Node::runAction(Action* action) {
    if (action == nullptr) return nullptr;
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAction(Action* action) { _actionManager->removeAction(action); }

void Node::stopActionByTag(int tag) { _actionManager->removeActionByTag(tag, this); }

void Node::stopAllActionsByTag(int tag) { _actionManager->removeAllActionsByTag(tag, this); }

void Node::stopAllActions() { _actionManager->removeAllActionsFromTarget(this); }

Action* Node::getActionByTag(int tag) const { return _actionManager->getActionByTag(tag, this); }

size_t Node::getNumberOfRunningActions() const { return _actionManager->getNumberOfRunningActionsInTarget(this); }

// ---- scheduling ----

void Node::schedule(const std::function<void(float)>& callback, const std::string& key) {
    schedule(callback, 0.0f, CC_REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key) {
    schedule(callback, interval, CC_REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat, float delay,
                    const std::string& key) {
    _scheduler->schedule(callback, this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key) {
    schedule(callback, 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key) { _scheduler->unschedule(key, this); }

bool Node::isScheduled(const std::string& key) const { return _scheduler->isScheduled(key, this); }

void Node::unscheduleAllCallbacks() { _scheduler->unscheduleAllForTarget(this); }

void Node::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void Node::scheduleUpdateWithPriority(int priority) { _scheduler->scheduleUpdate(this, priority, !_running); }

void Node::unscheduleUpdate() { _scheduler->unscheduleUpdate(this); }

void Node::update(float) {}

// Acts on this node alone; onExit covers the subtree because each child's own onExit pauses it.
void Node::pause() {
    _scheduler->pauseTarget(this);
    _actionManager->pauseTarget(this);
    _eventDispatcher->pauseEventListenersForTarget(this);
}

void Node::resume() {
    _scheduler->resumeTarget(this);
    _actionManager->resumeTarget(this);
    _eventDispatcher->resumeEventListenersForTarget(this);
}

// ---- traversal ----

void Node::visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags) {
    // Returning here hides the whole subtree, as no child is visited.
    if (!_visible) return;
    AffineTransform transform = getNodeToParentTransform().concat(parentTransform);
    // The split below needs sorted children, as it stops at the first z order that is not
    // negative. With z orders -1, 0 and 2, the node draws itself after the first child and before
    // the other two.
    sortAllChildren();
    size_t i = 0;
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i) {
        _children[i]->visit(renderer, transform, parentFlags);
    }
    draw(renderer, transform, parentFlags);
    for (; i < _children.size(); ++i) _children[i]->visit(renderer, transform, parentFlags);
}

void Node::draw(Renderer*, const AffineTransform&, uint32_t) {}

}  // namespace engine
