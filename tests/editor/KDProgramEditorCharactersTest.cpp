// The program editor's palettes, sprite list and sprite header: the sprite menu's entries, who may open
// the pose and sound editors, the header buttons' routes, and a sprite dropped on the stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDProgramEditorFixture.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/events/Touch.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/Settings.h"
#include "model/KDCharacter.h"
#include "model/KDBlock.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "model/KDStage.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenu.h"
#include "ui/KDMenuItem.h"

namespace editor_test {
namespace {

// The asset editors as the application makes them: a scene that names which editor it is and keeps
// the character and the folder it was given.
class AssetEditorStandIn : public engine::Layer {
public:
    AssetEditorStandIn(std::string editorKind, KDCharacter* edited, std::string folder)
        : kind(std::move(editorKind)), character(edited), directory(std::move(folder)) {
        if (character) character->retain();
    }
    ~AssetEditorStandIn() override {
        if (character) character->release();
    }
    std::string kind;
    KDCharacter* character;
    std::string directory;
};

class AssetEditorContext : public KDAppContext {
public:
    AssetEditorContext() { install(this); }
    engine::Scene* createCharacterEditorScene(KDCharacter* character, const std::string& directory, bool) override {
        return wrap(new AssetEditorStandIn("pose", character, directory));
    }
    engine::Scene* createSoundEditorScene(KDCharacter* character, const std::string& directory) override {
        return wrap(new AssetEditorStandIn("sound", character, directory));
    }

private:
    static engine::Scene* wrap(AssetEditorStandIn* screen) {
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(screen);
        screen->release();
        return scene;
    }
};

std::vector<int> tagsOf(const std::vector<KDMenuItem>& items) {
    std::vector<int> tags;
    for (const KDMenuItem& item : items) tags.push_back(item.tag);
    return tags;
}

class KDProgramEditorCharactersTest : public KDProgramEditorFixture {
protected:
    void TearDown() override {
        engine::Director::getInstance()->popToRootScene();
        engine::HeadlessDirector::stepFrames(1);
        Settings::getInstance()->teacherMode = 0;
        KDProgramEditorFixture::TearDown();
    }
    void openWithChrome(const std::string& programs = "[]") {
        open(document(programs));
        ASSERT_TRUE(loaded);
        editor->createCharacterPicker();
        ASSERT_NE(editor->characterPicker, nullptr);
    }
    KDCharacter* sprite() const { return editor->findCharacter(10000001); }
    static AssetEditorStandIn* frontEditor() {
        engine::Scene* running = engine::Director::getInstance()->getRunningScene();
        if (!running) return nullptr;
        for (engine::Node* child : running->getChildren()) {
            if (auto* screen = dynamic_cast<AssetEditorStandIn*>(child)) return screen;
        }
        return nullptr;
    }

    AssetEditorContext application;
};

TEST_F(KDProgramEditorCharactersTest, TheSpriteMenuOffersWhatTheSpriteTheProjectAndTheLevelAllow) {
    constexpr int name = 1301, sweep = 1138, copy = 1135, del = 1133, album = 1141, align = 1148, settings = 1349,
                  showBlocks = 1121, colour = 1124, tag = 1123, exportPrograms = 1147, clear = 1146;
    struct Case {
        const char* name;
        KDUserLevel level;
        bool backdrop;
        bool noManualMove;
        int32_t cameraEnabled;   // the "+" shows for a student only with a camera
        bool posesProtected;
        bool teacherMode;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"a student on the backdrop without the +", KDUserLevel::Student, true, false, -1, false, false, {album, align}},
        {"... and in teacher mode", KDUserLevel::Student, true, false, -1, false, true, {album, align, colour}},
        {"a student on a sprite", KDUserLevel::Student, false, false, -1, false, false, {sweep, album, align}},
        {"a student on a sprite that does not move by hand", KDUserLevel::Student, false, true, -1, false, false,
         {album, align}},
        {"a student with the +", KDUserLevel::Student, false, false, 1, false, false,
         {name, sweep, copy, del, album, align}},
        {"poses that are all protected are never saved", KDUserLevel::Student, false, false, -1, true, false,
         {sweep, align}},
        {"a teacher on a sprite that does not move by hand", KDUserLevel::Teacher, false, true, -1, false, false,
         {name, sweep, copy, del, album, align, settings, showBlocks}},
        {"a developer", KDUserLevel::Developer, false, false, -1, false, false,
         {name, sweep, copy, del, album, align, settings, showBlocks, tag, exportPrograms, clear}},
    };
    openWithChrome("[" + program("~onStart", "") + "]");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user.level = c.level;
        editor->cameraEnabled = c.cameraEnabled;
        editor->characterPicker->setAddButtonVisible(editor->canAddSprite());
        Settings::getInstance()->teacherMode = c.teacherMode ? 1 : 0;
        KDCharacter* target = c.backdrop ? editor->getBackgroundCharacter() : sprite();
        ASSERT_NE(target, nullptr);
        target->noManualMove = c.noManualMove;
        for (KDPoseImage* pose : target->poses) pose->isProtected = c.posesProtected;
        const KDBlock::BlockSet own = target->programs;
        if (c.backdrop) {   // the backdrop too has a visible program
            target->programs.insert(sprite()->programs.begin(), sprite()->programs.end());
        }
        std::vector<KDMenuItem> items = editor->spriteMenuItems(target);
        target->programs = own;
        EXPECT_EQ(tagsOf(items), c.expected);
    }
}

TEST_F(KDProgramEditorCharactersTest, DestructiveAndTeacherEntriesAreRedAndAlignNeedsAVisibleProgram) {
    user.level = KDUserLevel::Developer;
    std::string hidden = program("~onStart", "");
    hidden.replace(hidden.find(R"("y":"0")"), 7, R"("y":"0","hideLevel":"2")");
    openWithChrome("[" + hidden + "]");
    std::vector<KDMenuItem> items = editor->spriteMenuItems(sprite());
    for (const KDMenuItem& item : items) {
        const bool red = item.tag == 1133 || item.tag == 1121 || item.tag == 1146;
        EXPECT_EQ(item.color == engine::Color3B::RED, red) << item.tag;
    }
    for (const KDMenuItem& item : items) EXPECT_NE(item.tag, 1148);   // hidden above a developer's level 1
}

TEST_F(KDProgramEditorCharactersTest, TheSpriteMenuOpensWithOneOrTwoColumnsAndActsOnTheCurrentSprite) {
    user.level = KDUserLevel::Developer;
    openWithChrome();
    editor->onSpriteMenuTapped();
    EXPECT_TRUE(openDialogs.empty());   // no current sprite, no menu
    editor->setCurrentCharacter(sprite(), false);
    editor->onSpriteMenuTapped();
    ASSERT_FALSE(openDialogs.empty());
    EXPECT_EQ(editor->characterList.pressedCharacter, sprite());
    EXPECT_EQ(editor->characterList.selected, sprite());
    // "Sweep sprite" removes the sprite's instances and forgets the sprite the menu acted on.
    ASSERT_NE(cat(), nullptr);
    engine::MenuItem* sweep = engine::MenuItem::create();
    sweep->setTag(KDProgramEditor::kMenuSweepSprite);
    editor->characterPicker->onSpriteMenuItem(sweep);
    EXPECT_TRUE(openDialogs.empty());
    EXPECT_TRUE(sprite()->instances.empty());
    EXPECT_EQ(editor->characterList.pressedCharacter, nullptr);
}

// The menu's choice as the menu gives it: an item with the entry's tag, for the current sprite.
void choose(KDProgramEditor* editor, KDCharacter* sprite, int tag) {
    editor->characterList.pressedCharacter = sprite;
    engine::MenuItem* item = engine::MenuItem::create();
    item->setTag(tag);
    editor->characterPicker->onSpriteMenuItem(item);
}

TEST_F(KDProgramEditorCharactersTest, CopySpriteAddsACopyWithItsOwnFilesAndBlocksBelowTheLast) {
    user.level = KDUserLevel::Developer;
    openWithChrome("[" + program("~onStart", "") + "]");
    KDCharacter* original = sprite();
    const std::string picture = original->poses.front()->getOwnImagePath();
    testing_support::writeFile(picture, "png");
    choose(editor, original, KDProgramEditor::kMenuCopySprite);
    const std::vector<KDCharacter*>& items = editor->characterList.items;
    ASSERT_EQ(items.size(), 3u);   // the backdrop, the cat and its copy
    KDCharacter* copy = items.back();
    EXPECT_EQ(copy->getId(), 10000002);
    EXPECT_EQ(copy->getName(), "Cat");   // a name of its own is kept
    EXPECT_EQ(copy->listPosition.y, original->listPosition.y - 80);
    EXPECT_EQ(editor->characterPicker->addButton->getPositionY(), copy->listPosition.y - 80);
    ASSERT_EQ(copy->poses.size(), 1u);
    EXPECT_NE(copy->poses.front()->getOwnImagePath(), picture);
    EXPECT_EQ(KDFileUtils::getStringFromFile(copy->poses.front()->getOwnImagePath()), "png");
    ASSERT_EQ(copy->programs.size(), original->programs.size());
    for (KDBlock* program : copy->programs) {
        EXPECT_EQ(original->programs.count(program) != 0, program->included);   // only libraries' are shared
    }
    EXPECT_EQ(editor->characterList.pressedCharacter, nullptr);
}

TEST_F(KDProgramEditorCharactersTest, DeleteSpriteAsksAndOnlyYesTakesTheSpriteOut) {
    user.level = KDUserLevel::Developer;
    openWithChrome();
    for (int answer : {1323, 1322}) {   // "No", then "Yes"
        choose(editor, sprite(), KDProgramEditor::kMenuDeleteSprite);
        ASSERT_EQ(openDialogs.size(), 1u);
        EXPECT_EQ(editor->characterList.pressedCharacter, sprite());   // kept for the question
        engine::MenuItem* item = nullptr;
        for (engine::Node* child : openDialogs.back()->menu->getChildren()) {
            if (child->getTag() == answer) item = dynamic_cast<engine::MenuItem*>(child);
        }
        ASSERT_NE(item, nullptr);
        item->activate();
        EXPECT_EQ(editor->characterList.pressedCharacter, nullptr);
    }
    EXPECT_EQ(editor->characterList.items.size(), 1u);   // the backdrop
    EXPECT_EQ(editor->characterList.removedCharacters.size(), 1u);
}

TEST_F(KDProgramEditorCharactersTest, ClearAndExportProgramsKeepToTheSpriteAndTheExportFolder) {
    user.level = KDUserLevel::Developer;
    openWithChrome("[" + program("~onStart", "") + "]");
    KDCharacter* cat = sprite();
    cat->setName("../../escape");
    choose(editor, cat, KDProgramEditor::kMenuExportPrograms);
    const std::vector<std::string> exported = KDFileUtils::listDirectory(folder + "/export");
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported.front().find('/'), std::string::npos);
    EXPECT_FALSE(KDFileUtils::isFileExist(folder + "/../../escape.json"));

    choose(editor, cat, KDProgramEditor::kMenuClearPrograms);
    for (KDBlock* program : cat->programs) EXPECT_TRUE(program->included);
    ASSERT_NE(cat->editorGeometry, nullptr);
    EXPECT_EQ(cat->editorGeometry->scale, 1.0f);
}

TEST_F(KDProgramEditorCharactersTest, AProjectWithoutAllowedBlocksGetsThoseOfTheUsersLevels) {
    for (const char* attributes : {"{}", R"({"showblocks":[]})"}) {
        SCOPED_TRACE(attributes);
        open(document("[]", attributes));
        ASSERT_TRUE(loaded);
        ASSERT_NE(editor->showBlocks, nullptr);
        EXPECT_EQ(editor->showBlocks->size(), Settings::availableBlockIds(0, 0).size());
        EXPECT_TRUE(editor->showBlocksHasSound);   // the first lessons play sounds
        EXPECT_FALSE(editor->showBlocksHasPose);
    }
    open(document("[]", R"({"showblocks":["@nextPose"]})"));
    ASSERT_EQ(editor->showBlocks->size(), 1u);
    EXPECT_TRUE(editor->showBlocksHasPose);
}

TEST_F(KDProgramEditorCharactersTest, ABlockPulledOutOfThePaletteIsTheChildsOwnNotTheLibrarys) {
    user.level = KDUserLevel::Developer;   // every library template is listed
    open(document("[]"));
    ASSERT_TRUE(loaded);
    editor->characterPicker->selectCharacter(sprite());
    editor->openCodePanel(0);
    engine::HeadlessDirector::stepFrames(2);
    ASSERT_FALSE(editor->palette->shownBlocks.empty());
    KDBlock* pulled = editor->palette->shownBlocks.front();
    ASSERT_TRUE(pulled->included);
    const engine::Vec2 from =
        editor->palette->getBlockList()->container->convertToWorldSpace(pulled->position + engine::Vec2(4, -4));
    engine::Touch touch;
    touch.setTouchInfo(1, from.x, from.y);
    editor->onPaletteTouchBegan(&touch);
    touch.setTouchInfo(1, from.x + 40, from.y);
    ASSERT_TRUE(editor->onPaletteTouchMoved(&touch));
    ASSERT_NE(editor->draggedBlock, nullptr);
    KDBlock::walk(editor->draggedBlock, [](KDBlock* block) {
        EXPECT_EQ(block->hideLevel, 0);
        EXPECT_FALSE(block->included);
        return false;
    });
    EXPECT_TRUE(pulled->included);   // the template stays the library's
    editor->releaseDragState();
}

TEST_F(KDProgramEditorCharactersTest, PicturesAndSoundsFollowTheLockTheRunTheLevelAndTheProject) {
    open(document("[]"));
    ASSERT_TRUE(loaded);
    KDCharacter* cat = sprite();
    editor->showBlocksHasSound = editor->showBlocksHasPose = false;   // no shown block of either
    struct Case {
        const char* name;
        KDUserLevel level;
        bool lock;
        KDProgramEditor::RunMode mode;
        int32_t cameraEnabled, recorderEnabled;
        bool pictures, sounds;
    };
    const Case cases[] = {
        {"a teacher", KDUserLevel::Teacher, false, KDProgramEditor::Idle, -1, -1, true, true},
        {"a locked project", KDUserLevel::Teacher, true, KDProgramEditor::Idle, -1, -1, false, false},
        {"while running", KDUserLevel::Developer, false, KDProgramEditor::FullRun, 1, 1, false, false},
        {"a student without settings or shown blocks", KDUserLevel::Student, false, KDProgramEditor::Idle, -1, -1,
         false, false},
        {"a student with the camera off", KDUserLevel::Student, false, KDProgramEditor::Idle, 0, 1, false, true},
        {"a student with the camera and the recorder", KDUserLevel::Student, false, KDProgramEditor::Idle, 1, 0,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user.level = c.level;
        editor->lock = c.lock;
        editor->runMode = c.mode;
        editor->cameraEnabled = c.cameraEnabled;
        editor->recorderEnabled = c.recorderEnabled;
        EXPECT_EQ(editor->canUsePictures(cat), c.pictures);
        EXPECT_EQ(editor->canUseSounds(cat), c.sounds);
    }
    editor->runMode = KDProgramEditor::Idle;
    editor->lock = false;
    user.level = KDUserLevel::Student;
    editor->cameraEnabled = 1;
    editor->showBlocksHasSound = true;
    editor->recorderEnabled = -1;
    EXPECT_TRUE(editor->canUseSounds(cat));   // the project's shown blocks play sounds
    cat->manualPose = false;
    cat->addPose(KDPoseImage::create(10000002, "", false));
    EXPECT_FALSE(editor->canUsePictures(cat));   // several poses chosen by the program
    cat->manualPose = true;
    EXPECT_TRUE(editor->canUsePictures(cat));
}

TEST_F(KDProgramEditorCharactersTest, PictureAndSoundOpenTheirEditorsForTheSelectedSprite) {
    user.level = KDUserLevel::Teacher;
    openWithChrome();
    editor->characterPicker->selectCharacter(sprite());
    editor->onPictureTapped();
    EXPECT_EQ(editor->currentCharacter, sprite());
    engine::HeadlessDirector::stepFrames(10);
    AssetEditorStandIn* screen = frontEditor();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->kind, "pose");
    EXPECT_EQ(screen->character, sprite());
    EXPECT_EQ(screen->directory, editor->charactersDirectory);
    engine::Director::getInstance()->popScene();
    engine::HeadlessDirector::stepFrames(1);

    editor->onSoundTapped();
    engine::HeadlessDirector::stepFrames(2);
    EXPECT_EQ(frontEditor(), nullptr);   // 0.1 s later
    engine::HeadlessDirector::stepFrames(8);
    screen = frontEditor();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->kind, "sound");
    EXPECT_EQ(screen->character, sprite());
    EXPECT_EQ(screen->directory, editor->soundsDirectory);
    engine::Director::getInstance()->popScene();
    engine::HeadlessDirector::stepFrames(1);

    editor->lock = true;
    editor->onSoundTapped();
    editor->onPictureTapped();
    engine::HeadlessDirector::stepFrames(10);
    EXPECT_EQ(frontEditor(), nullptr);
}

TEST_F(KDProgramEditorCharactersTest, TheCurrentSpriteGivesThePalettesTheirTemplates) {
    user.level = KDUserLevel::Teacher;
    openWithChrome();
    editor->createPalettes(editor, 300);
    ASSERT_NE(editor->palette, nullptr);
    ASSERT_NE(editor->chooser, nullptr);   // a teacher has the chooser
    EXPECT_EQ(editor->palette->mode, 1);
    editor->setCurrentCharacter(sprite(), false);
    EXPECT_EQ(editor->palette->findTemplate("~onStart"), sprite()->findDefinition("~onStart"));
    KDBlock* copy = editor->chooser->findTemplate("~onStart");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, sprite()->findDefinition("~onStart"));
    editor->setCurrentCharacter(nullptr, false);
    EXPECT_EQ(editor->palette->findTemplate("~onStart"), nullptr);
}

TEST_F(KDProgramEditorCharactersTest, ASpriteDroppedOnTheStageStandsInTheMiddleOfItsGridCell) {
    openWithChrome();
    KDStage* stage = editor->getStage();
    editor->gridSize = 20;
    const size_t before = sprite()->instances.size();
    editor->onCharacterDropped(sprite(), stage->convertToWorldSpace(engine::Vec2(33.7f, 58.2f)));
    ASSERT_EQ(sprite()->instances.size(), before + 1);
    KDInstance* added = nullptr;
    for (KDInstance* instance : sprite()->instances) {
        if (instance != cat()) added = instance;
    }
    ASSERT_NE(added, nullptr);
    EXPECT_FLOAT_EQ(added->m_x, 30);
    EXPECT_FLOAT_EQ(added->m_y, 50);

    editor->onCharacterDropped(sprite(), stage->convertToWorldSpace(engine::Vec2(-50, 20)));
    EXPECT_EQ(sprite()->instances.size(), before + 1);   // outside the stage: taken back
}

}  // namespace
}  // namespace editor_test
