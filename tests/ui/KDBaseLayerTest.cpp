#include "ui/KDBaseLayer.h"

#include <gtest/gtest.h>

#include "support/HeadlessTest.h"

using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

class Panel : public KDBaseLayer {
public:
    static Panel* create(Node* frame, Node* content, const Size& size) {
        auto* panel = new Panel(frame, content);
        if (!panel->initWithSize(size)) {
            delete panel;
            return nullptr;
        }
        panel->autorelease();
        return panel;
    }

private:
    Panel(Node* frame, Node* content) : KDBaseLayer(frame, content) {}
};

using KDBaseLayerTest = HeadlessTest;

}  // namespace

TEST_F(KDBaseLayerTest, JoinsTheHostsContentLayerAndAnswersBothLayers) {
    Node* frame = Node::create();
    Node* content = Node::create();
    frame->addChild(content);
    Panel* panel = Panel::create(frame, content, Size(300, 200));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getFrameLayer(), frame);
    EXPECT_EQ(panel->getContentLayer(), content);
    EXPECT_EQ(panel->getParent(), content);
    EXPECT_EQ(panel->getPosition(), Vec2(0, 0));
    EXPECT_EQ(panel->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(panel->getContentSize(), Size(300, 200));

    KDResizeDelegate* resizable = panel;
    resizable->onResize(Size(500, 100));
    EXPECT_EQ(panel->getContentSize(), Size(300, 200));
}
