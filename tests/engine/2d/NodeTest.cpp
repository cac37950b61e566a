/*
 * Checks the scene tree's base node: coordinate conversion, bounding boxes, draw order, lookup,
 * cascading opacity and colour, and the lifetime of children, actions and scheduled callbacks.
 * Geometry, lookup and cascading are tested on loose nodes, since they need no running scene. The
 * tests of actions, scheduling and exit calls first run a scene through the director and then step
 * frames by hand. Ownership is by reference count, so several tests pair new or retain() with
 * release() and read the count.
 */
#include "engine/2d/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Scene.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeTo.h"
#include "engine/base/Director.h"
#include "engine/events/Touch.h"
#include "support/HeadlessTest.h"

using engine::HeadlessDirector;
using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

// Records the order in which nodes are drawn.
class DrawLogNode : public Node {
public:
    static DrawLogNode* create(const std::string& name, std::vector<std::string>* log) {
        auto* node = new DrawLogNode(log);
        node->setName(name);
        // The new node starts with one reference; autorelease() hands it to the pool, so a parent
        // that retains it becomes its owner.
        node->autorelease();
        return node;
    }
    void draw(engine::Renderer*, const engine::AffineTransform&, uint32_t) override { _log->push_back(getName()); }

private:
    explicit DrawLogNode(std::vector<std::string>* log) : _log(log) {}
    // Not owned: the vector must outlive the nodes that write to it.
    std::vector<std::string>* _log;
};

// Rotation goes through floating-point sine and cosine, so converted points are compared with a
// tolerance rather than exactly.
void expectNear(const Vec2& actual, const Vec2& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

class NodeTest : public HeadlessTest {};

}  // namespace

TEST_F(NodeTest, DefaultsAndIdentity) {
    Node* node = Node::create();
    EXPECT_EQ(node->getTag(), -1);
    EXPECT_EQ(node->getAnchorPoint(), Vec2::ZERO);
    EXPECT_FALSE(node->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(node->getContentSize(), Size::ZERO);
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_FALSE(node->isRunning());

    Node* object = Node::create();
    node->setUserObject(object);
    // One reference comes from create() and one from the node that holds the object.
    EXPECT_EQ(object->getReferenceCount(), 2u);
    node->setUserObject(object);   // the same object again keeps one reference
    EXPECT_EQ(object->getReferenceCount(), 2u);
    node->setUserObject(nullptr);
    EXPECT_EQ(object->getReferenceCount(), 1u);
}

TEST_F(NodeTest, ConvertsThroughAnchorRotationAndScale) {
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2.0f);
    Node* child = Node::create();
    child->setContentSize(Size(40, 20));
    child->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    child->setPosition(10, 20);
    child->setRotation(90);   // clockwise
    parent->addChild(child);

    // Worked example for local (0, 0): its offset from the anchor (20, 10) is (-20, -10). A
    // clockwise quarter turn maps (x, y) to (y, -x), giving (-10, 20). Adding the child's position
    // (10, 20) gives (0, 40) in the parent, and the parent's scale 2 and position (100, 50) make
    // it (100, 130).
    struct Case { Vec2 local; Vec2 world; };
    for (const Case& c : {Case{{20, 10}, {120, 90}},    // the anchor sits at the position
                          Case{{0, 0}, {100, 130}},     // lower-left corner turned up
                          Case{{40, 0}, {100, 50}},
                          Case{{20, 20}, {140, 90}}}) {
        expectNear(child->convertToWorldSpace(c.local), c.world);
        expectNear(child->convertToNodeSpace(c.world), c.local);
    }
    // The AR variants measure from the anchor instead of the lower-left corner, so the anchor's
    // world point becomes zero.
    expectNear(child->convertToNodeSpaceAR(Vec2(120, 90)), Vec2::ZERO);
    expectNear(child->convertToWorldSpaceAR(Vec2::ZERO), Vec2(120, 90));

    engine::Touch touch;
    // The touch lies on the world point of the child's lower-left corner, hence local zero.
    touch.setTouchInfo(0, 100, 130);
    expectNear(child->convertTouchToNodeSpace(&touch), Vec2::ZERO);
}

TEST_F(NodeTest, IgnoringTheAnchorPlacesTheLowerLeftCornerAndScalesAreIndependent) {
    Node* node = Node::create();
    node->setContentSize(Size(100, 100));
    node->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    node->setPosition(10, 10);
    // The middle anchor of a 100 x 100 node is 50 in from the corner: 10 - 50 = -40.
    expectNear(node->convertToWorldSpace(Vec2::ZERO), Vec2(-40, -40));
    node->setIgnoreAnchorPointForPosition(true);
    expectNear(node->convertToWorldSpace(Vec2::ZERO), Vec2(10, 10));

    Node* stretched = Node::create();
    stretched->setPosition(5, 5);
    stretched->setScale(2, 3);
    // The x and y scales apply separately: 5 + 1 * 2 = 7 and 5 + 1 * 3 = 8.
    expectNear(stretched->convertToWorldSpace(Vec2(1, 1)), Vec2(7, 8));
}

TEST_F(NodeTest, BoundingBoxIsTheParentSpaceBoxOfTheTransformedContent) {
    Node* node = Node::create();
    node->setContentSize(Size(100, 50));
    node->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    node->setPosition(200, 100);
    EXPECT_EQ(node->getBoundingBox(), Rect(150, 75, 100, 50));
    node->setRotation(90);
    // The quarter turn swaps width and height about the centre (200, 100), so the box starts at
    // 200 - 25 = 175 and 100 - 50 = 50.
    Rect turned = node->getBoundingBox();
    EXPECT_NEAR(turned.getMinX(), 175, 1e-3);
    EXPECT_NEAR(turned.getMinY(), 50, 1e-3);
    EXPECT_NEAR(turned.size.width, 50, 1e-3);
    EXPECT_NEAR(turned.size.height, 100, 1e-3);
    node->setContentSize(Size(100, 100));
    node->setRotation(45);
    node->setScale(-1.0f, 1.0f);   // a flip keeps the box
    Rect diamond = node->getBoundingBox();
    // A square of side 100 turned by 45 degrees is as wide as its diagonal, 100 * sqrt(2). The
    // mirror runs through the centre, so it leaves the extent unchanged, and the box must not come
    // out with a negative width.
    EXPECT_NEAR(diamond.size.width, 141.421f, 1e-2);
    EXPECT_NEAR(diamond.getMidX(), 200, 1e-3);
    EXPECT_NEAR(diamond.getMidY(), 100, 1e-3);
}

TEST_F(NodeTest, ChildrenDrawByZThenArrivalWithNegativeZBeforeTheParent) {
    std::vector<std::string> drawn;
    auto* parent = DrawLogNode::create("parent", &drawn);
    parent->addChild(DrawLogNode::create("z0-first", &drawn), 0);
    parent->addChild(DrawLogNode::create("z1", &drawn), 1);
    parent->addChild(DrawLogNode::create("z-1", &drawn), -1);
    parent->addChild(DrawLogNode::create("z0-second", &drawn), 0);
    // The hidden node has a visible child, which shows that visiting skips the whole subtree and
    // not just the node's own drawing.
    auto* hidden = DrawLogNode::create("hidden", &drawn);
    hidden->addChild(DrawLogNode::create("under-hidden", &drawn));
    hidden->setVisible(false);
    parent->addChild(hidden, 2);
    parent->visit(nullptr, engine::AffineTransform::IDENTITY, 0);
    EXPECT_EQ(drawn, (std::vector<std::string>{"z-1", "parent", "z0-first", "z0-second", "z1"}));

    drawn.clear();
    // The value is already 0, yet setting it again must renew the arrival order, which decides
    // between children with equal z.
    parent->getChildByName("z0-first")->setLocalZOrder(0);   // a new z-order moves it behind its equals
    // Sorting here lets the child list be read by index before the next visit. The order is then
    // z-1, z0-second, z0-first, z1, hidden, so index 2 is the moved child.
    parent->sortAllChildren();
    EXPECT_EQ(parent->getChildren()[2]->getName(), "z0-first");
    parent->visit(nullptr, engine::AffineTransform::IDENTITY, 0);
    EXPECT_EQ(drawn, (std::vector<std::string>{"z-1", "parent", "z0-second", "z0-first", "z1"}));
}

TEST_F(NodeTest, FindsChildrenByTagNameAndPattern) {
    Node* root = Node::create();
    Node* a = Node::create();
    a->setName("speech");
    Node* b = Node::create();
    b->setName("ask");
    Node* deep = Node::create();
    deep->setName("speech");
    root->addChild(a, 0, 1129);
    root->addChild(b);
    b->addChild(deep, 0, 2004);
    EXPECT_EQ(root->getChildByTag(1129), a);
    EXPECT_EQ(root->getChildByTag(2004), nullptr);   // direct children only
    EXPECT_EQ(a->getName(), "speech");             // adding with a tag keeps the name
    EXPECT_EQ(root->getChildByName("ask"), b);
    EXPECT_EQ(root->getChildByName<Node*>("speech"), a);

    // A leading "//" searches all descendants, and without it only direct children count: "speech"
    // finds one node, "//speech" also the one below "ask". The rest of the pattern is a regular
    // expression, and a malformed one such as "[" finds nothing instead of failing.
    struct Case { const char* pattern; int found; };
    for (const Case& c : {Case{"//speech", 2}, Case{"speech", 1}, Case{"//.*", 3}, Case{"//sp.*", 2},
                          Case{"//none", 0}, Case{"//[", 0}}) {
        int found = 0;
        root->enumerateChildren(c.pattern, [&](Node*) { ++found; return false; });
        EXPECT_EQ(found, c.found) << c.pattern;
    }
    int visited = 0;
    // Returning true ends the search, so the third match is not visited; the false returned above
    // lets it go on.
    root->enumerateChildren("//.*", [&](Node*) { return ++visited == 2; });
    EXPECT_EQ(visited, 2);
}

TEST_F(NodeTest, CascadeOpacityMultipliesBelowCascadingParentsOnly) {
    Node* button = Node::create();
    Node* content = Node::create();
    Node* label = Node::create();
    button->addChild(content);
    content->addChild(label);
    button->setCascadeOpacityEnabled(true);
    content->setCascadeOpacityEnabled(true);
    button->setOpacity(128);
    EXPECT_EQ(content->getDisplayedOpacity(), 128);
    EXPECT_EQ(label->getDisplayedOpacity(), 128);
    EXPECT_EQ(label->getOpacity(), 255);
    content->setOpacity(128);
    // Both factors multiply on the way down: 255 * 128 / 255 = 128 at the content, then 128 * 128
    // / 255, about 64. The label's own opacity stays 255 throughout.
    EXPECT_EQ(label->getDisplayedOpacity(), 64);

    Node* latecomer = Node::create();
    content->addChild(latecomer);
    // A child takes on the parent's displayed opacity when added, not just when the parent changes
    // later, and gets its own back on removal.
    EXPECT_EQ(latecomer->getDisplayedOpacity(), 64);
    content->removeChild(latecomer);
    EXPECT_EQ(latecomer->getDisplayedOpacity(), 255);

    content->setCascadeOpacityEnabled(false);   // the balloon keeps its own, its text no longer follows
    EXPECT_EQ(content->getDisplayedOpacity(), 64);
    EXPECT_EQ(label->getDisplayedOpacity(), 255);

    button->setCascadeColorEnabled(true);
    button->setColor(engine::Color3B(255, 0, 128));
    EXPECT_EQ(content->getDisplayedColor(), engine::Color3B(255, 0, 128));
    // The content takes the button's colour but has no colour cascade of its own, so the label
    // stays white.
    EXPECT_EQ(label->getDisplayedColor(), engine::Color3B::WHITE);
}

TEST_F(NodeTest, FadingACascadingParentFadesItsSubtree) {
    auto* scene = engine::Scene::create();
    Node* button = Node::create();
    Node* image = Node::create();
    button->addChild(image);
    button->setCascadeOpacityEnabled(true);
    scene->addChild(button);
    engine::Director::getInstance()->runWithScene(scene);
    button->runAction(engine::FadeTo::create(0.5f, 0));
    // Enough frames to run past the half-second fade, so the end value is reached exactly.
    HeadlessDirector::stepFrames(32);
    EXPECT_EQ(button->getOpacity(), 0);
    EXPECT_EQ(image->getDisplayedOpacity(), 0);
    EXPECT_EQ(image->getOpacity(), 255);
}

TEST_F(NodeTest, NodesOutsideTheRunningSceneDoNotAdvanceAndCleanupDropsEverything) {
    auto* scene = engine::Scene::create();
    engine::Director::getInstance()->runWithScene(scene);
    HeadlessDirector::stepFrames(1);

    Node* loose = Node::create();
    // This extra reference keeps the node alive while it has no parent; the release() at the end
    // balances it.
    loose->retain();
    int ticks = 0;
    // Work can be registered before the node runs, but it stays paused until the node enters a
    // running scene.
    loose->schedule([&](float) { ++ticks; }, "tick");
    loose->runAction(engine::DelayTime::create(0.1f));
    HeadlessDirector::stepFrames(10);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(loose->getNumberOfRunningActions(), 1u);

    scene->addChild(loose);
    EXPECT_TRUE(loose->isRunning());
    HeadlessDirector::stepFrames(3);
    EXPECT_EQ(ticks, 3);

    // The tick count shows the pause: it stays at 3 outside the scene and goes on to 4 in the
    // first frame after the node returns.
    loose->removeFromParentAndCleanup(false);   // leaves but keeps its work, paused
    HeadlessDirector::stepFrames(3);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(loose->getNumberOfRunningActions(), 1u);
    scene->addChild(loose);
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(ticks, 4);

    loose->removeFromParent();                  // with cleanup
    EXPECT_FALSE(loose->isScheduled("tick"));
    EXPECT_EQ(loose->getNumberOfRunningActions(), 0u);
    loose->release();
}

TEST_F(NodeTest, RemovingChildrenCallsExitAndDropsThem) {
    struct Exiting : Node {
        // Points to a counter in the test body, which can still be read once the node itself is
        // gone.
        int* exits;
        explicit Exiting(int* e) : exits(e) {}
        void onExit() override {
            ++*exits;
            // An override has to pass the call on, or the base class would miss its own exit work.
            Node::onExit();
        }
    };
    int exits = 0;
    auto* scene = engine::Scene::create();
    Node* holder = Node::create();
    scene->addChild(holder);
    for (int i = 0; i < 3; ++i) {
        auto* child = new Exiting(&exits);
        holder->addChild(child);
        // Drops the reference from new and leaves the holder as owner, so removal also frees the
        // child.
        child->release();
    }
    engine::Director::getInstance()->runWithScene(scene);
    HeadlessDirector::stepFrames(1);
    holder->removeAllChildren();
    EXPECT_EQ(exits, 3);
    EXPECT_EQ(holder->getChildrenCount(), 0u);

    Node* other = Node::create();
    holder->addChild(other);
    scene->addChild(other);   // already has a parent: refused
    EXPECT_EQ(other->getParent(), holder);
}

TEST_F(NodeTest, AChildWhoseDestructorRemovesASiblingIsFreedOnceWithTheParent) {
    // Like a dialog helper closing the dialog it opened beside itself.
    struct Plain : Node {};
    struct ClosesSibling : Node {
        Node* sibling = nullptr;
        ~ClosesSibling() override {
            if (sibling) sibling->removeFromParent();
        }
    };
    // Created with new, outside the autorelease pool, so that parent->release() below destroys the
    // node at that very point.
    Node* parent = new Plain();
    auto* closer = new ClosesSibling();
    Node* sibling = new Plain();
    closer->sibling = sibling;
    parent->addChild(closer);
    // Now the parent holds the last reference to the closer, and the closer's destructor runs
    // while the parent is being torn down. It calls back into the parent to remove the sibling, so
    // the child list changes during the teardown.
    closer->release();
    parent->addChild(sibling);
    parent->release();
    EXPECT_EQ(sibling->getParent(), nullptr);
    // The sibling had two references, from new and from the parent. Exactly one must be gone: a
    // second drop would free the node that this test still holds.
    EXPECT_EQ(sibling->getReferenceCount(), 1u);
    sibling->release();
}
