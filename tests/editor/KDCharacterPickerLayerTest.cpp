// The sprite list's column of icons under their headers, and its icons once a character's pictures have
// changed in an asset editor.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDProgramEditorFixture.h"
#include "editor/KDProjectDocument.h"
#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/textures/Texture2D.h"
#include "model/KDCharacter.h"
#include "model/KDImage.h"
#include "model/KDPoseImage.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDButton.h"

namespace editor_test {
namespace {

class KDCharacterPickerLayerTest : public KDProgramEditorFixture {};

// Looks at direct children only. Since an icon's tag is its sprite's id, a count above one means
// an old icon was left behind.
int iconsTagged(engine::Node* container, int tag) {
    int found = 0;
    for (engine::Node* child : container->getChildren()) found += child->getTag() == tag;
    return found;
}

}  // namespace

TEST_F(KDCharacterPickerLayerTest, TheBackdropAndTwoSpritesStandUnderTheirHeadersWithThePlusBelow) {
    // With a camera a student's list shows the backdrop too.
    open(R"({"attributes":{"cameraEnabled":"1"},"background":{"attributes":{"id":"1"},"id":"10000001"},"characters":[)"
         R"({"attributes":{"id":"10000001","name":"Cat"},"images":[{"id":"10000001"}],"programs":[]},)"
         R"({"attributes":{"id":"10000002","name":"Dog"},"images":[{"id":"10000002"}],"programs":[]}]})");
    ASSERT_TRUE(loaded);
    // The picker has to be created before characterPicker() is asked for it. It lists the items of
    // the loaded document, here the stage and two sprites.
    editor->sprites().createCharacterPicker();
    KDCharacterPickerLayer* list = editor->sprites().characterPicker();
    ASSERT_NE(list, nullptr);
    const std::vector<KDCharacter*>& items = editor->document().characterList().items;
    ASSERT_EQ(items.size(), 3u);
    ASSERT_TRUE(items[0]->isStage);

    // Each icon carries its sprite's id and stands above the selection frame.
    std::vector<float> ys;
    for (KDCharacter* item : items) {
        SCOPED_TRACE(item->getName());
        engine::Node* icon = list->itemNode(item);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->getTag(), item->getId());
        EXPECT_EQ(icon->getLocalZOrder(), 100);
        EXPECT_EQ(icon->getPosition(), item->listPosition);
        EXPECT_EQ(icon->getPositionX(), 40);
        ys.push_back(icon->getPositionY());
    }
    // Worked out, the backdrop's icon stands at -55: a header of 30, then half of the icon's 50.
    // The sprites follow at -150 and -230, and the plus button at -310.
    EXPECT_EQ(ys[0], -(50 / 2 + 2 * 15));
    EXPECT_EQ(ys[0] - ys[1], 95) << "the first sprite stands a row and a header below the backdrop";
    EXPECT_EQ(ys[1] - ys[2], 80);
    EXPECT_EQ(list->addButton->getPositionY(), ys[2] - 80);

    // "Backdrop" heads the list, "Sprite" lies between the backdrop and the first sprite.
    std::vector<std::pair<std::string, float>> headers;
    for (engine::Node* child : list->container->getChildren()) {
        // A header is recognised by its build, a colour layer whose first child is a label. The
        // emptiness check must come before front(), and it passes over colour layers without
        // children.
        if (!dynamic_cast<engine::LayerColor*>(child) || child->getChildren().empty()) continue;
        if (auto* label = dynamic_cast<engine::Label*>(child->getChildren().front())) {
            headers.emplace_back(label->getString(), child->getPositionY());
        }
    }
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0], std::make_pair(std::string("Backdrop"), -15.0f));
    EXPECT_EQ(headers[1].first, "Sprite");
    // Only a range is asked of the second header: its centre has to lie below the backdrop's
    // bottom edge at -80, and its top edge, 15 higher, above the first sprite's top edge at -125.
    EXPECT_LT(headers[1].second, ys[0] - 50 / 2);
    EXPECT_GT(headers[1].second + 15, ys[1] + 50 / 2);
}

TEST_F(KDCharacterPickerLayerTest, ARefreshedIconShowsTheNewFirstPoseWhereTheOldOneStood) {
    open(document("[]"));
    ASSERT_TRUE(loaded);
    editor->sprites().createCharacterPicker();
    KDCharacterPickerLayer* list = editor->sprites().characterPicker();
    ASSERT_NE(list, nullptr);
    KDCharacter* cat = editor->findCharacter(10000001);
    ASSERT_NE(cat, nullptr);
    auto* before = dynamic_cast<engine::Sprite*>(list->container->getChildByTag(cat->getId()));
    ASSERT_NE(before, nullptr);
    // The position is copied because the refresh replaces the icon. After that, the old pointer is
    // compared but no longer read through.
    const engine::Vec2 place = before->getPosition();
    EXPECT_EQ(before->getTexture(), nullptr);   // no picture yet: a plain box

    KDPoseImage* pose = cat->poses.front();
    // The pose's folder has to exist before the PNG can be written into it.
    std::filesystem::create_directories(pose->getFolder());
    KDImage* picture = KDImage::createFilled(30, 20, engine::Color4B(200, 40, 40, 255));
    ASSERT_TRUE(PlatformFunctions::writePng(pose->getOwnImagePath(), picture->getData(), 30, 20));
    // createFilled gives the test a reference of its own, which is no longer needed once the file
    // is written.
    picture->release();
    // The pose learns of its new file only here, so this has to come after the writing and before
    // the icon is refreshed.
    pose->updateExists();
    list->refreshIcon(cat);

    auto* after = dynamic_cast<engine::Sprite*>(list->container->getChildByTag(cat->getId()));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    ASSERT_NE(after->getTexture(), nullptr);
    // The size matches the 30 by 20 picture just written, which shows that the new icon took its
    // texture from the pose's file.
    EXPECT_EQ(after->getTexture()->getContentSize(), engine::Size(30, 20));
    EXPECT_EQ(after->getPosition(), place);
    EXPECT_EQ(iconsTagged(list->container, cat->getId()), 1);
}

}  // namespace editor_test
