// The program editor's palettes, sprite list and sprite header: the sprite menu's entries, who may open
// the pose and sound editors, the header buttons' routes, and a sprite dropped on the stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDProgramEditorFixture.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KDScreenOpener.h"
#include "editor/KDSpriteSettingsDialog.h"
#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/events/Touch.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "foundation/Settings.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "model/KDStage.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDMenu.h"
#include "ui/KDMenuItem.h"
#include "ui/KDSelectBox.h"

namespace editor_test {
namespace {

// The asset editors as the application makes them: a scene that names which editor it is and keeps
// the character and the folder it was given.
class AssetEditorStandIn : public engine::Layer {
public:
    // The screen holds its own reference to the character for as long as it exists, so the pointer
    // a test reads back from it stays valid even if the document lets the sprite go.
    AssetEditorStandIn(std::string editorKind, KDCharacter* edited, std::string folder)
        : kind(std::move(editorKind)), character(edited), directory(std::move(folder)) {
        // The retain here and the release in the destructor must stay paired and share the same
        // null check. A screen made without a character then touches no reference count.
        if (character) character->retain();
    }
    ~AssetEditorStandIn() override {
        if (character) character->release();
    }
    std::string kind;
    KDCharacter* character;
    std::string directory;
};

class AssetEditorContext : public KDScreenOpener {
public:
    // Constructing the object is what registers it as the opener, so a fixture needs nothing more
    // than a member of this type.
    AssetEditorContext() { install(this); }
    // The last argument is accepted to match the interface and dropped. No test in this suite can
    // tell which value the editor passed.
    engine::Scene* createCharacterEditorScene(KDCharacter* character, const std::string& directory, bool) override {
        return wrap(new AssetEditorStandIn("pose", character, directory));
    }
    engine::Scene* createSoundEditorScene(KDCharacter* character, const std::string& directory) override {
        return wrap(new AssetEditorStandIn("sound", character, directory));
    }

private:
    // The scene ends up as the screen's only owner: addChild takes a reference and the release
    // gives back the one held since new. Without that release, the screen and the character it
    // retains would outlive the popped scene. The screen must be a direct child, because
    // frontEditor looks no deeper.
    static engine::Scene* wrap(AssetEditorStandIn* screen) {
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(screen);
        screen->release();
        return scene;
    }
};

// The order of the entries is kept, so comparing the result with an expected list checks the
// menu's order as well as its contents.
std::vector<int> tagsOf(const std::vector<KDMenuItem>& items) {
    std::vector<int> tags;
    for (const KDMenuItem& item : items) tags.push_back(item.tag);
    return tags;
}

class KDProgramEditorCharactersTest : public KDProgramEditorFixture {
protected:
    // Scenes pushed by a test are popped first, and one frame is run so that the director carries
    // out the change before the base fixture takes its own things down. Settings is one shared
    // instance, so a teacher mode left on would carry over into the next test.
    void TearDown() override {
        engine::Director::getInstance()->popToRootScene();
        engine::HeadlessDirector::stepFrames(1);
        Settings::getInstance()->teacherMode = 0;
        KDProgramEditorFixture::TearDown();
    }
    // The argument is the JSON text of the sprite's program list, brackets included. A failed
    // ASSERT in here returns from this helper only, so the calling test carries on after it with
    // whatever was set up so far.
    void openWithChrome(const std::string& programs = "[]") {
        open(document(programs));
        ASSERT_TRUE(loaded);
        editor->sprites().createCharacterPicker();
        ASSERT_NE(editor->sprites().characterPicker(), nullptr);
    }
    // The sprite is looked up by id at each call and not cached, so the result belongs to the
    // document that is open now, also after a test opens a second one.
    KDCharacter* sprite() const { return editor->findCharacter(10000001); }
    static AssetEditorStandIn* frontEditor() {
        engine::Scene* running = engine::Director::getInstance()->getRunningScene();
        if (!running) return nullptr;
        for (engine::Node* child : running->getChildren()) {
            if (auto* screen = dynamic_cast<AssetEditorStandIn*>(child)) return screen;
        }
        return nullptr;
    }

    // As a member it is built before SetUp runs and destroyed after TearDown, so the opener is in
    // place for the whole time a test has an editor.
    AssetEditorContext application;
};

TEST_F(KDProgramEditorCharactersTest, TheSpriteMenuOffersWhatTheSpriteTheProjectAndTheLevelAllow) {
    // Tags the menu entries carry, in the order in which the menu lists them. The expected lists
    // below must follow that order too.
    constexpr int name = 1301, sweep = 1138, copy = 1135, del = 1133, album = 1141, align = 1148, settings = 1349,
                  showBlocks = 1121, colour = 1124, tag = 1123, exportPrograms = 1147, clear = 1146;
    // One row is one complete set of conditions. Each field is applied again in every round, so a
    // row never depends on what the row before it set.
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
    // The rows build on each other. A student's sprite gives sweep, album and align; noManualMove
    // takes sweep away, and the "+" brings name, copy and delete along with it. A teacher keeps
    // sweep even with noManualMove and gains the settings and the shown blocks. A developer gains
    // tag, export and clear on top of that.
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
    // The sprite needs one visible program, because every row expects the align entry and that
    // entry is offered only when there is something to align.
    openWithChrome("[" + program("~onStart", "") + "]");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user.level = c.level;
        editor->document().attributes().cameraEnabled = c.cameraEnabled;
        // The "+" does not follow the level by itself here, so its visibility is worked out again
        // for each row. This has to come after the level and the camera setting have been changed,
        // as the answer depends on them.
        editor->sprites().characterPicker()->setAddButtonVisible(editor->sprites().canAddSprite());
        Settings::getInstance()->teacherMode = c.teacherMode ? 1 : 0;
        KDCharacter* target = c.backdrop ? editor->document().backgroundCharacter() : sprite();
        ASSERT_NE(target, nullptr);
        target->noManualMove = c.noManualMove;
        // Every pose gets the row's value, since the album entry disappears when all poses are
        // protected. Writing false in the other rows also undoes what an earlier row set on the
        // same character.
        for (KDPoseImage* pose : target->poses) pose->isProtected = c.posesProtected;
        // The set is copied so that the backdrop can borrow the sprite's programs while its menu
        // is built. It is put back before the result is compared, so the blocks do not stay listed
        // under two characters for the next round.
        const KDBlock::BlockSet own = target->programs;
        if (c.backdrop) {   // the backdrop too has a visible program
            target->programs.insert(sprite()->programs.begin(), sprite()->programs.end());
        }
        std::vector<KDMenuItem> items = editor->sprites().spriteMenuItems(target);
        target->programs = own;
        EXPECT_EQ(tagsOf(items), c.expected);
    }
}

TEST_F(KDProgramEditorCharactersTest, DestructiveAndTeacherEntriesAreRedAndAlignNeedsAVisibleProgram) {
    user.level = KDUserLevel::Developer;
    std::string hidden = program("~onStart", "");
    // The searched text is exactly 7 characters long, quotes included, and the replacement repeats
    // it before adding the hide level. Should program() stop writing a y of 0 in this form, find
    // returns npos and replace throws, so the test cannot go on with a visible block.
    hidden.replace(hidden.find(R"("y":"0")"), 7, R"("y":"0","hideLevel":"2")");
    openWithChrome("[" + hidden + "]");
    std::vector<KDMenuItem> items = editor->sprites().spriteMenuItems(sprite());
    for (const KDMenuItem& item : items) {
        // Comparing two booleans checks both directions: delete (1133), shown blocks (1121) and
        // clear (1146) must be red, and no other entry may be.
        const bool red = item.tag == 1133 || item.tag == 1121 || item.tag == 1146;
        EXPECT_EQ(item.color == engine::Color3B::RED, red) << item.tag;
    }
    for (const KDMenuItem& item : items) EXPECT_NE(item.tag, 1148);   // hidden above a developer's level 1
}

TEST_F(KDProgramEditorCharactersTest, TheSpriteMenuOpensWithOneOrTwoColumnsAndActsOnTheCurrentSprite) {
    user.level = KDUserLevel::Developer;
    openWithChrome();
    editor->sprites().onSpriteMenuTapped();
    EXPECT_TRUE(openDialogs.empty());   // no current sprite, no menu
    // Making the sprite current is what the menu button needs; after that the same tap opens a
    // dialog and records the sprite as pressed.
    editor->sprites().setCurrentCharacter(sprite(), false);
    editor->sprites().onSpriteMenuTapped();
    ASSERT_FALSE(openDialogs.empty());
    EXPECT_EQ(editor->document().characterList().pressedCharacter, sprite());
    EXPECT_EQ(editor->document().characterList().selected, sprite());
    // "Sweep sprite" removes the sprite's instances and forgets the sprite the menu acted on.
    ASSERT_NE(cat(), nullptr);
    // The item is sent by hand instead of through choose(), because pressedCharacter must be the
    // one that opening the menu has stored. That way the whole path from the button to the action
    // is covered.
    engine::MenuItem* sweep = engine::MenuItem::create();
    sweep->setTag(KDEditorSprites::kMenuSweepSprite);
    editor->sprites().characterPicker()->onSpriteMenuItem(sweep);
    EXPECT_TRUE(openDialogs.empty());
    EXPECT_TRUE(sprite()->instances.empty());
    EXPECT_EQ(editor->document().characterList().pressedCharacter, nullptr);
}

// The menu's choice as the menu gives it: an item with the entry's tag, for the current sprite.
void choose(KDProgramEditor* editor, KDCharacter* sprite, int tag) {
    // The menu is not opened here, so the sprite it would have remembered is set directly.
    // onSpriteMenuItem reads the tag to pick the action, and this field tells it which sprite to
    // act on.
    editor->document().characterList().pressedCharacter = sprite;
    engine::MenuItem* item = engine::MenuItem::create();
    item->setTag(tag);
    editor->sprites().characterPicker()->onSpriteMenuItem(item);
}

TEST_F(KDProgramEditorCharactersTest, CopySpriteAddsACopyWithItsOwnFilesAndBlocksBelowTheLast) {
    user.level = KDUserLevel::Developer;
    openWithChrome("[" + program("~onStart", "") + "]");
    KDCharacter* original = sprite();
    const std::string picture = original->poses.front()->getOwnImagePath();
    // The content is plain text rather than a picture. It only has to be recognisable when the
    // copy's file is read back further down.
    testing_support::writeFile(picture, "png");
    KDSound* voice = KDSound::createNew(editor->document().soundsDirectory());
    voice->setName("Meow");
    // Only the recorded file is written and the edited one is left out, so the copy has to cope
    // with a sound that was never edited.
    testing_support::writeFile(voice->getVoicePath(), "m4a");
    original->addSound(voice);
    choose(editor, original, KDEditorSprites::kMenuCopySprite);
    const std::vector<KDCharacter*>& items = editor->document().characterList().items;
    ASSERT_EQ(items.size(), 3u);   // the backdrop, the cat and its copy
    KDCharacter* copy = items.back();
    EXPECT_EQ(copy->getId(), 10000002);
    EXPECT_EQ(copy->getName(), "Cat");   // a name of its own is kept
    EXPECT_EQ(copy->listPosition.y, original->listPosition.y - 80);
    // The list grows downwards in steps of 80. With the original at y, the copy stands at y - 80
    // and the "+" moves on to y - 160.
    EXPECT_EQ(editor->sprites().characterPicker()->addButton->getPositionY(), copy->listPosition.y - 80);
    ASSERT_EQ(copy->poses.size(), 1u);
    EXPECT_NE(copy->poses.front()->getOwnImagePath(), picture);
    EXPECT_EQ(KDFileUtils::getStringFromFile(copy->poses.front()->getOwnImagePath()), "png");
    ASSERT_EQ(copy->sounds.size(), 1u);
    KDSound* copiedVoice = copy->sounds.front();
    EXPECT_EQ(copiedVoice->getName(), "Meow");
    EXPECT_NE(copiedVoice->getVoicePath(), voice->getVoicePath());
    EXPECT_EQ(KDFileUtils::getStringFromFile(copiedVoice->getVoicePath()), "m4a");
    EXPECT_FALSE(KDFileUtils::isFileExist(copiedVoice->getEditedVoicePath()));   // no edit to copy
    // The sizes are compared first because the loop below looks only at blocks the copy has. A
    // block lost in copying would otherwise go unnoticed.
    ASSERT_EQ(copy->programs.size(), original->programs.size());
    for (KDBlock* program : copy->programs) {
        EXPECT_EQ(original->programs.count(program) != 0, program->included);   // only libraries' are shared
    }
    EXPECT_EQ(editor->document().characterList().pressedCharacter, nullptr);
}

TEST_F(KDProgramEditorCharactersTest, DeleteSpriteAsksAndOnlyYesTakesTheSpriteOut) {
    user.level = KDUserLevel::Developer;
    openWithChrome();
    // "No" has to come first, since "Yes" removes the sprite that the second round still needs.
    // That exactly one dialog is open in the second round also shows that the first answer closed
    // its own.
    for (int answer : {1323, 1322}) {   // "No", then "Yes"
        choose(editor, sprite(), KDEditorSprites::kMenuDeleteSprite);
        ASSERT_EQ(openDialogs.size(), 1u);
        EXPECT_EQ(editor->document().characterList().pressedCharacter, sprite());   // kept for the question
        engine::MenuItem* item = nullptr;
        // The answer is found by its tag among the children of the dialog's menu. If neither child
        // matches, item stays null and the assertion below stops the test before it is used.
        for (engine::Node* child : openDialogs.back()->menu->getChildren()) {
            if (child->getTag() == answer) item = dynamic_cast<engine::MenuItem*>(child);
        }
        ASSERT_NE(item, nullptr);
        // Activating the item runs its callback as a tap would. Both answers must end by clearing
        // the pressed sprite, whichever way the question went.
        item->activate();
        EXPECT_EQ(editor->document().characterList().pressedCharacter, nullptr);
    }
    EXPECT_EQ(editor->document().characterList().items.size(), 1u);   // the backdrop
    // The deleted sprite is not simply dropped: it moves from items to removedCharacters, so both
    // lists have to be checked.
    EXPECT_EQ(editor->document().characterList().removedCharacters.size(), 1u);
}

TEST_F(KDProgramEditorCharactersTest, ClearAndExportProgramsKeepToTheSpriteAndTheExportFolder) {
    user.level = KDUserLevel::Developer;
    openWithChrome("[" + program("~onStart", "") + "]");
    KDCharacter* cat = sprite();
    // The name is made of parent-folder steps and slashes. Exporting must still give a single
    // plain entry inside the export folder, whatever the child has called the sprite.
    cat->setName("../../escape");
    choose(editor, cat, KDEditorSprites::kMenuExportPrograms);
    const std::vector<std::string> exported = KDFileUtils::listDirectory(folder + "/export");
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported.front().find('/'), std::string::npos);
    EXPECT_FALSE(KDFileUtils::isFileExist(folder + "/../../escape.json"));

    choose(editor, cat, KDEditorSprites::kMenuClearPrograms);
    // Clearing takes out the sprite's own programs and leaves those that came from a library, so
    // whatever remains must be marked included.
    for (KDBlock* program : cat->programs) EXPECT_TRUE(program->included);
    ASSERT_NE(cat->editorGeometry, nullptr);
    EXPECT_EQ(cat->editorGeometry->scale, 1.0f);
}

TEST_F(KDProgramEditorCharactersTest, AProjectWithoutAllowedBlocksGetsThoseOfTheUsersLevels) {
    // A missing list and an empty one are to be treated alike: both mean that the project sets no
    // limit of its own, not that no block is allowed.
    for (const char* attributes : {"{}", R"({"showblocks":[]})"}) {
        SCOPED_TRACE(attributes);
        open(document("[]", attributes));
        ASSERT_TRUE(loaded);
        ASSERT_NE(editor->document().showBlocks(), nullptr);
        EXPECT_EQ(editor->document().showBlocks()->size(), Settings::availableBlockIds(0, 0).size());
        EXPECT_TRUE(editor->document().showBlocksHasSound());   // the first lessons play sounds
        EXPECT_FALSE(editor->document().showBlocksHasPose());
    }
    // A list with an entry is taken as it stands. One pose block gives a size of 1 and turns the
    // pose flag on, without the level's blocks being added.
    open(document("[]", R"({"showblocks":["@nextPose"]})"));
    ASSERT_EQ(editor->document().showBlocks()->size(), 1u);
    EXPECT_TRUE(editor->document().showBlocksHasPose());
}

TEST_F(KDProgramEditorCharactersTest, ABlockPulledOutOfThePaletteIsTheChildsOwnNotTheLibrarys) {
    user.level = KDUserLevel::Developer;   // every library template is listed
    open(document("[]"));
    ASSERT_TRUE(loaded);
    // The palette takes its templates from the current sprite, so a sprite has to be selected
    // before the code panel opens, or there would be nothing to pull out.
    editor->sprites().characterPicker()->selectCharacter(sprite());
    editor->chrome().openCodePanel(0);
    engine::HeadlessDirector::stepFrames(2);
    ASSERT_FALSE(editor->palettes().palette()->shownBlocks.empty());
    KDBlock* pulled = editor->palettes().palette()->shownBlocks.front();
    ASSERT_TRUE(pulled->included);
    // The block's position is relative to the scrolling container, whereas touches are in world
    // coordinates. The offset of 4 right and 4 down puts the point just inside the block's top
    // left corner instead of on its edge.
    const engine::Vec2 from =
        editor->palettes().palette()->getBlockList()->container->convertToWorldSpace(pulled->position + engine::Vec2(4, -4));
    engine::Touch touch;
    touch.setTouchInfo(1, from.x, from.y);
    editor->blocks().onPaletteTouchBegan(&touch);
    // The same touch id moves 40 to the right at the same height, which is a pull out of the list
    // and not a vertical scroll.
    touch.setTouchInfo(1, from.x + 40, from.y);
    ASSERT_TRUE(editor->blocks().onPaletteTouchMoved(&touch));
    ASSERT_NE(editor->blocks().draggedBlock(), nullptr);
    // The walk covers the dragged block through its structure instead of checking the top block
    // alone, as a template may bring further blocks with it.
    KDBlock::walk(editor->blocks().draggedBlock(), [](KDBlock* block) {
        EXPECT_EQ(block->hideLevel, 0);
        EXPECT_FALSE(block->included);
        return false;
    });
    EXPECT_TRUE(pulled->included);   // the template stays the library's
    // The touch is never ended in this test, so the drag is dropped by hand to leave no block
    // hanging when the editor is taken down.
    editor->blocks().releaseDragState();
}

TEST_F(KDProgramEditorCharactersTest, PicturesAndSoundsFollowTheLockTheRunTheLevelAndTheProject) {
    open(document("[]"));
    ASSERT_TRUE(loaded);
    KDCharacter* cat = sprite();
    // The empty list has to be set after loading. An empty list in the project file would be
    // replaced by the blocks of the user's levels, and those include sound blocks, which would
    // change the student's results.
    editor->document().setShowBlocks(nlohmann::json::array());   // no shown block of either kind
    struct Case {
        const char* name;
        KDUserLevel level;
        bool lock;
        KDRunControl::RunMode mode;
        // For both settings -1 means not set, 0 means off and 1 means on. Only the unset value
        // leaves the decision for a student to the shown blocks.
        int32_t cameraEnabled, recorderEnabled;
        bool pictures, sounds;
    };
    // The lock refuses even a teacher, and a running program refuses even a developer with both
    // settings on. In the last two rows the camera and the recorder are set opposite ways, so a
    // mix-up of pictures and sounds would be caught.
    const Case cases[] = {
        {"a teacher", KDUserLevel::Teacher, false, KDRunControl::Idle, -1, -1, true, true},
        {"a locked project", KDUserLevel::Teacher, true, KDRunControl::Idle, -1, -1, false, false},
        {"while running", KDUserLevel::Developer, false, KDRunControl::FullRun, 1, 1, false, false},
        {"a student without settings or shown blocks", KDUserLevel::Student, false, KDRunControl::Idle, -1, -1,
         false, false},
        {"a student with the camera off", KDUserLevel::Student, false, KDRunControl::Idle, 0, 1, false, true},
        {"a student with the camera and the recorder", KDUserLevel::Student, false, KDRunControl::Idle, 1, 0,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user.level = c.level;
        editor->document().attributes().lock = c.lock;
        editor->run().setMode(c.mode);
        editor->document().attributes().cameraEnabled = c.cameraEnabled;
        editor->document().attributes().recorderEnabled = c.recorderEnabled;
        EXPECT_EQ(editor->sprites().canUsePictures(cat), c.pictures);
        EXPECT_EQ(editor->sprites().canUseSounds(cat), c.sounds);
    }
    editor->run().setMode(KDRunControl::Idle);
    editor->document().attributes().lock = false;
    user.level = KDUserLevel::Student;
    editor->document().attributes().cameraEnabled = 1;
    // The braces make a JSON array with one string in it, not a plain string, which is the form a
    // list of shown blocks has.
    editor->document().setShowBlocks(nlohmann::json{"@playSound"});
    // The recorder goes back to unset so that the answer below can come only from the shown sound
    // block and not from the setting.
    editor->document().attributes().recorderEnabled = -1;
    EXPECT_TRUE(editor->sprites().canUseSounds(cat));   // the project's shown blocks play sounds
    cat->manualPose = false;
    // The sprite now has more than one pose. With manualPose off the program chooses among them,
    // so pictures are refused although the camera is on; switching manualPose on is enough to
    // allow them again.
    cat->addPose(KDPoseImage::create(10000002, "", false));
    EXPECT_FALSE(editor->sprites().canUsePictures(cat));   // several poses chosen by the program
    cat->manualPose = true;
    EXPECT_TRUE(editor->sprites().canUsePictures(cat));
}

TEST_F(KDProgramEditorCharactersTest, PictureAndSoundOpenTheirEditorsForTheSelectedSprite) {
    user.level = KDUserLevel::Teacher;
    openWithChrome();
    editor->sprites().characterPicker()->selectCharacter(sprite());
    editor->sprites().onPictureTapped();
    EXPECT_EQ(editor->currentCharacter(), sprite());
    // The editor opens after a short delay, so the test runs well past it. Ten frames are enough
    // here, and the sound part below shows that two are not.
    engine::HeadlessDirector::stepFrames(10);
    AssetEditorStandIn* screen = frontEditor();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->kind, "pose");
    EXPECT_EQ(screen->character, sprite());
    EXPECT_EQ(screen->directory, editor->document().charactersDirectory());
    // The pose screen must be gone before the sound button is tried, and the pop takes effect with
    // the next frame. Otherwise frontEditor would find the old screen and the check for null after
    // two frames would fail.
    engine::Director::getInstance()->popScene();
    engine::HeadlessDirector::stepFrames(1);

    editor->sprites().onSoundTapped();
    engine::HeadlessDirector::stepFrames(2);
    EXPECT_EQ(frontEditor(), nullptr);   // 0.1 s later
    engine::HeadlessDirector::stepFrames(8);
    screen = frontEditor();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->kind, "sound");
    EXPECT_EQ(screen->character, sprite());
    EXPECT_EQ(screen->directory, editor->document().soundsDirectory());
    engine::Director::getInstance()->popScene();
    engine::HeadlessDirector::stepFrames(1);

    editor->document().attributes().lock = true;
    editor->sprites().onSoundTapped();
    editor->sprites().onPictureTapped();
    // Ten frames were enough for either editor to open above, so finding none now means that the
    // lock stopped both taps and not that the wait was too short.
    engine::HeadlessDirector::stepFrames(10);
    EXPECT_EQ(frontEditor(), nullptr);
}

TEST_F(KDProgramEditorCharactersTest, TheCurrentSpriteGivesThePalettesTheirTemplates) {
    user.level = KDUserLevel::Teacher;
    openWithChrome();
    editor->palettes().createPalettes(editor, 300);
    ASSERT_NE(editor->palettes().palette(), nullptr);
    ASSERT_NE(editor->palettes().chooser(), nullptr);   // a teacher has the chooser
    EXPECT_EQ(editor->palettes().palette()->mode, 1);
    editor->sprites().setCurrentCharacter(sprite(), false);
    // Pointers are compared, so this asks for the very same block: the palette hands out the
    // sprite's own definition. The chooser is expected to have a block of the same name that is a
    // separate object.
    EXPECT_EQ(editor->palettes().palette()->findTemplate("~onStart"), sprite()->findDefinition("~onStart"));
    KDBlock* copy = editor->palettes().chooser()->findTemplate("~onStart");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, sprite()->findDefinition("~onStart"));
    // Having no current sprite must empty the palette again, so that it does not keep pointing at
    // the templates of a sprite that is no longer shown.
    editor->sprites().setCurrentCharacter(nullptr, false);
    EXPECT_EQ(editor->palettes().palette()->findTemplate("~onStart"), nullptr);
}

TEST_F(KDProgramEditorCharactersTest, TheStageStaysBesideTheOpenCodeWhenTheCodingScreenIsLaidOutAgain) {
    openWithChrome();
    editor->sprites().characterPicker()->selectCharacter(sprite());
    editor->chrome().openCodePanel(0);
    engine::HeadlessDirector::stepFrames(2);
    ASSERT_EQ(editor->chrome().viewState(), KDEditorChrome::CodePanelOpen);
    KDStage* stage = editor->getStage();
    // The scale is read from the stage and not assumed, since it depends on the room left beside
    // the block area. Both values are kept to show that a second layout gives the same result and
    // does not shrink the stage again.
    const float scale = stage->getScale();
    const engine::Vec2 beside = stage->getPosition();
    // 431 is the height of the window and of the unscaled stage. At a scale of 0.5, for example,
    // the stage would be 215.5 high and leave 107.75 below and above it.
    EXPECT_FLOAT_EQ(beside.y, (431 - 431 * scale) / 2);   // centred vertically beside the block area
    // Coming back from the pose or the sound editor lays the coding screen out again.
    editor->chrome().relayoutChrome(editor->getContentSize());
    EXPECT_FLOAT_EQ(stage->getScale(), scale);
    EXPECT_EQ(stage->getPosition(), beside);
}

TEST_F(KDProgramEditorCharactersTest, TheListEndsAboveTheBackButtonAndScrollsItsPlusIntoReach) {
    user.level = KDUserLevel::Developer;   // the "+" shows
    openWithChrome();
    KDCharacterPickerLayer* list = editor->sprites().characterPicker();
    ASSERT_TRUE(list->isAddButtonVisible());
    // The window has no room beside the frame: the back button stands at the foot of the side column.
    EXPECT_EQ(list->getPositionY(), 55);
    // The 55 at the foot belongs to the back button, so the list starts there and gets the
    // remaining 376 of the window's 431.
    EXPECT_EQ(list->getContentSize().height, 431 - 55);
    choose(editor, sprite(), KDEditorSprites::kMenuCopySprite);
    EXPECT_FALSE(list->scrollsVertically);   // the backdrop, two sprites and the "+" fit
    // A lower window leaves the list shorter than its entries: it scrolls from then on.
    editor->chrome().relayoutChrome(engine::Size(800, 400));
    // At 345 the list is 31 lower than before. The same four entries that fitted into 376 no
    // longer fit, which makes this height a test of the switch to scrolling.
    EXPECT_EQ(list->getContentSize().height, 400 - 55);
    EXPECT_TRUE(list->scrollsVertically);
    for (int copies = 0; copies < 4; ++copies) choose(editor, sprite(), KDEditorSprites::kMenuCopySprite);
    EXPECT_TRUE(list->scrollsVertically);
    // Scrolled to the end, the "+" stands wholly inside the list, above the back button.
    list->container->setPositionY(list->bottomLimit());
    // The button's position is relative to the container, so the container's offset is added to
    // get its place within the list. That is its middle, which is why half an entry is taken off
    // below and added above.
    const float plusY = list->container->getPositionY() + list->addButton->getPositionY();
    EXPECT_GE(plusY - list->getItemSize() / 2, 0);
    EXPECT_LE(plusY + list->getItemSize() / 2, list->getContentSize().height);
}

TEST_F(KDProgramEditorCharactersTest, ASpriteDroppedOnTheStageStandsInTheMiddleOfItsGridCell) {
    openWithChrome();
    KDStage* stage = editor->getStage();
    editor->document().attributes().gridSize = 20;
    const size_t before = sprite()->instances.size();
    // The drop is given in world coordinates, as a touch would report it, so the chosen stage
    // point is converted first. With a grid of 20, x 33.7 lies in the cell from 20 to 40 and y
    // 58.2 in the one from 40 to 60, giving the middle at 30 and 50.
    editor->sprites().onCharacterDropped(sprite(), stage->convertToWorldSpace(engine::Vec2(33.7f, 58.2f)));
    ASSERT_EQ(sprite()->instances.size(), before + 1);
    KDInstance* added = nullptr;
    // The instance that came with the project is the one cat() returns, so the other one must be
    // the sprite just dropped.
    for (KDInstance* instance : sprite()->instances) {
        if (instance != cat()) added = instance;
    }
    ASSERT_NE(added, nullptr);
    EXPECT_FLOAT_EQ(added->m_x, 30);
    EXPECT_FLOAT_EQ(added->m_y, 50);

    // Only x lies outside here, which is already enough to refuse the drop. The count stays at the
    // one instance added before.
    editor->sprites().onCharacterDropped(sprite(), stage->convertToWorldSpace(engine::Vec2(-50, 20)));
    EXPECT_EQ(sprite()->instances.size(), before + 1);   // outside the stage: taken back
}

// ---- the "Sprite Settings" dialog

// The node of that name under the node, searched depth first.
engine::Node* findNamed(engine::Node* node, const std::string& name) {
    // The node passed in is not compared itself, only what is below it. Each child is checked
    // before its own children, and the first match wins. Null means that no such node exists,
    // which the tests read as a row that is not shown.
    for (engine::Node* child : node->getChildren()) {
        if (child->getName() == name) return child;
        if (engine::Node* found = findNamed(child, name)) return found;
    }
    return nullptr;
}

class KDSpriteSettingsTest : public KDProgramEditorCharactersTest {
protected:
    void TearDown() override {
        // An answer list may still be open over the dialog, so it is closed first. The loop after
        // it ends only because closing takes a dialog off openDialogs at once; this clears up
        // after a test that stopped halfway.
        KDSelectBox::close();
        while (!openDialogs.empty()) openDialogs.back()->close(0);
        KDProgramEditorCharactersTest::TearDown();
    }
    // The menu's "Sprite Settings" for the character; the dialog opens a turn of the main loop later.
    KDDialogBox* openSettings(KDCharacter* character) {
        choose(editor, character, KDEditorSprites::kMenuSpriteSettings);
        // A dialog that is open right after the choice counts as a failure and gives null, since
        // the settings may appear only a turn later. For the same reason a test has to close one
        // dialog before it asks for the next.
        if (!openDialogs.empty()) return nullptr;   // the menu's choice closes first
        engine::HeadlessDirector::stepFrames(1);
        return openDialogs.empty() ? nullptr : openDialogs.back();
    }
    // Null stands for no open dialog, no row of that name, or a node that is not an input box.
    KDInputBox* field(const char* name) const {
        return openDialogs.empty() ? nullptr : dynamic_cast<KDInputBox*>(findNamed(openDialogs.back(), name));
    }
    std::string text(const char* name) const {
        KDInputBox* box = field(name);
        // A missing row gives a text that no field would show, so the comparison fails with a
        // readable message instead of following a null pointer.
        return box ? box->textLabel->getString() : "(no row)";
    }
    // A dialog must be open when this is called, because the last entry of openDialogs is used
    // without a check.
    void pressOk() {
        auto* ok = dynamic_cast<KDButton*>(findNamed(openDialogs.back(), "ok"));
        ASSERT_NE(ok, nullptr);
        ok->notifyTapped();
    }
};

TEST_F(KDSpriteSettingsTest, TheRowsFollowTheSpriteOrTheStageAndTheLevel) {
    using D = KDSpriteSettingsDialog;
    // The names stand in the order of the rows from top to bottom. The position check below walks
    // this list, so a new row has to be entered at its place.
    const std::vector<const char*> all{D::kShowToStudent, D::kGridSize, D::kEnableDragging, D::kEnableCallCounts,
                                       D::kShowSpriteFrame, D::kPickableSprites, D::kMaxBlocks};
    struct Case {
        const char* name;
        KDUserLevel level;
        bool stage;
        std::vector<const char*> rows;
    };
    // The stage has a grid size where a sprite has dragging and a frame. The pickable sprites and
    // the block limits are added for a developer in both cases.
    const Case cases[] = {
        {"a teacher's sprite", KDUserLevel::Teacher, false,
         {D::kShowToStudent, D::kEnableDragging, D::kEnableCallCounts, D::kShowSpriteFrame}},
        {"a teacher's stage", KDUserLevel::Teacher, true, {D::kShowToStudent, D::kGridSize, D::kEnableCallCounts}},
        {"a developer's sprite", KDUserLevel::Developer, false,
         {D::kShowToStudent, D::kEnableDragging, D::kEnableCallCounts, D::kShowSpriteFrame, D::kPickableSprites,
          D::kMaxBlocks}},
        {"a developer's stage", KDUserLevel::Developer, true,
         {D::kShowToStudent, D::kGridSize, D::kEnableCallCounts, D::kPickableSprites, D::kMaxBlocks}},
    };
    openWithChrome();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user.level = c.level;
        KDDialogBox* dialog = openSettings(c.stage ? editor->document().backgroundCharacter() : sprite());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel->getString(), "Sprite Settings");
        // Rows that are left out leave no gap, so y moves on only after a row that is shown. For a
        // teacher's stage this gives -30, -90 and -150, although dragging stands between the last
        // two in the full list.
        float y = -30;   // the rows from the top, 60 apart, their fields' right edges at 500
        for (const char* row : all) {
            // The conversion to std::string makes the search compare the text; comparing two const
            // char pointers would compare addresses.
            const bool shown = std::find(c.rows.begin(), c.rows.end(), std::string(row)) != c.rows.end();
            EXPECT_EQ(field(row) != nullptr, shown) << row;
            if (!shown || !field(row)) continue;
            EXPECT_EQ(field(row)->getPosition(), engine::Vec2(500, y)) << row;
            y -= 60;
        }
        dialog->close(0);
    }
}

TEST_F(KDSpriteSettingsTest, TheFieldsShowTheSpritesSettingsAndOkWritesThemBack) {
    user.level = KDUserLevel::Developer;
    openWithChrome();
    KDCharacter* cat = sprite();
    choose(editor, cat, KDEditorSprites::kMenuCopySprite);
    KDCharacter* dog = editor->document().characterList().items.back();
    // The copy is called "Cat" like its original, so it gets another name here. The picked sprites
    // are shown and entered by name, and two equal names could not be told apart.
    dog->setName("Dog");
    cat->noManualMove = true;
    cat->enableCallCounts = true;
    cat->pickableCharacters = {dog->getId(), 999, cat->getId()};   // an id of no sprite shows nothing
    cat->maxBlocks = {{"@say", 3}};
    ASSERT_NE(openSettings(cat), nullptr);
    // Three of these answers are the opposite of the stored flag: invisibleOnPalet, noManualMove
    // and noSpriteFrame are negative, while their rows ask the positive question. Only the call
    // counts are shown as they are stored.
    EXPECT_EQ(text(KDSpriteSettingsDialog::kShowToStudent), "Yes");
    EXPECT_EQ(text(KDSpriteSettingsDialog::kEnableDragging), "No");
    EXPECT_EQ(text(KDSpriteSettingsDialog::kEnableCallCounts), "Yes");
    EXPECT_EQ(text(KDSpriteSettingsDialog::kShowSpriteFrame), "Yes");
    EXPECT_EQ(text(KDSpriteSettingsDialog::kPickableSprites), "Dog,Cat,");
    EXPECT_EQ(text(KDSpriteSettingsDialog::kMaxBlocks), R"({"@say":"3"})");

    // A Yes/No field offers the two answers and takes the chosen one.
    KDInputBox* shown = field(KDSpriteSettingsDialog::kShowToStudent);
    ASSERT_TRUE(shown->onTap);
    shown->onTap();
    ASSERT_NE(currentSelectBox, nullptr);
    EXPECT_EQ(currentSelectBox->items.size(), 2u);
    // The selection is delivered through the list's own callback. It has to close the list and
    // write the answer into the field.
    currentSelectBox->onSelect(nullptr, nullptr, "No");
    EXPECT_EQ(currentSelectBox, nullptr);
    EXPECT_EQ(text(KDSpriteSettingsDialog::kShowToStudent), "No");

    field(KDSpriteSettingsDialog::kEnableDragging)->setText("Yes");
    field(KDSpriteSettingsDialog::kEnableCallCounts)->setText("No");
    field(KDSpriteSettingsDialog::kShowSpriteFrame)->setText("No");
    // An id, the name of another sprite, an empty part after the last comma, and names of no sprite.
    field(KDSpriteSettingsDialog::kPickableSprites)->setText(std::to_string(dog->getId()) + ",Nobody,Cat,12,");
    // One limit is given as a number and one as a string, and both must be read as numbers: 5 and
    // 2.
    field(KDSpriteSettingsDialog::kMaxBlocks)->setText(R"({"@say":5,"forwardN":"2"})");
    pressOk();
    EXPECT_TRUE(openDialogs.empty());
    EXPECT_TRUE(cat->invisibleOnPalet);
    EXPECT_FALSE(cat->noManualMove);
    EXPECT_FALSE(cat->enableCallCounts);
    EXPECT_TRUE(cat->noSpriteFrame);
    // Of the five parts, the id gives the dog and the name "Cat" gives the cat. "Nobody", 12 and
    // the empty part match no sprite and are skipped, and the order of entry is kept.
    EXPECT_EQ(cat->pickableCharacters, (std::vector<int32_t>{dog->getId(), cat->getId()}));
    EXPECT_EQ(cat->maxBlocks, (std::map<std::string, int32_t>{{"@say", 5}, {"forwardN", 2}}));

    // Text that is not JSON leaves no block limits.
    ASSERT_NE(openSettings(cat), nullptr);
    field(KDSpriteSettingsDialog::kMaxBlocks)->setText("{say: 5");
    pressOk();
    // The earlier limits of 5 and 2 must be gone too: text that cannot be read clears them and
    // does not keep the old ones.
    EXPECT_TRUE(cat->maxBlocks.empty());
    EXPECT_TRUE(cat->invisibleOnPalet);   // "No" shown again and kept
}

TEST_F(KDSpriteSettingsTest, TheStagesGridSizeIsClampedAndOkLeavesTheSpriteOnlyRowsAlone) {
    user.level = KDUserLevel::Teacher;
    openWithChrome();
    KDCharacter* backdrop = editor->document().backgroundCharacter();
    // The stage's dialog has no rows for these two flags. They are given definite values so that
    // the check after OK can tell that missing rows were not read as an answer.
    backdrop->noManualMove = true;
    backdrop->noSpriteFrame = false;
    editor->document().attributes().gridSize = 20;
    ASSERT_NE(openSettings(backdrop), nullptr);
    KDInputBox* grid = field(KDSpriteSettingsDialog::kGridSize);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->textLabel->getString(), "20");
    EXPECT_EQ(grid->maxLength, 3);
    struct Case {
        const char* entered;
        // Numbers are brought into the range from 0 to 100, so 250 becomes 100 and -3 becomes 0.
        // Text that is not wholly a number empties the field: "12a" does not count as 12. The
        // empty entry must stay last, because the check after OK relies on it.
        const char* shown;
    } cases[] = {{"250", "100"}, {"-3", "0"}, {"7", "7"}, {"12a", ""}, {"-", ""}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        grid->setText(c.entered);
        ASSERT_TRUE(grid->onTextEntered);
        grid->onTextEntered();   // as the keyboard closing runs it
        EXPECT_EQ(grid->textLabel->getString(), c.shown);
    }
    pressOk();
    // An empty field is written as 0, and the earlier grid size of 20 is not kept.
    EXPECT_EQ(editor->document().attributes().gridSize, 0);   // the emptied field
    EXPECT_TRUE(backdrop->noManualMove);
    EXPECT_FALSE(backdrop->noSpriteFrame);
    EXPECT_FALSE(backdrop->invisibleOnPalet);
}

TEST_F(KDProgramEditorCharactersTest, TheBlockLimitsYesSelectsTheSpriteAsATapInTheListDoes) {
    // A second sprite, so that the one over its limit is not the highlighted one.
    open(R"({"attributes":{},"background":{"attributes":{"id":"1"},"id":"10000001"},"characters":[)"
         R"({"attributes":{"id":"10000001","name":"Cat"},"images":[{"id":"10000001","sizeX":"40","sizeY":"30"}],)"
         R"("programs":[],"instances":[{"x":"10","y":"20","z":"3"}]},)"
         R"({"attributes":{"id":"10000002","name":"Dog"},"images":[{"id":"10000002","sizeX":"40","sizeY":"30"}],)"
         R"("programs":[],"instances":[{"x":"90","y":"20","z":"4"}]}]})");
    ASSERT_TRUE(loaded);
    KDCharacter* dog = editor->findCharacter(10000002);
    ASSERT_NE(dog, nullptr);
    // This makes sure the first call really has to change the selection; with the dog already
    // highlighted, the later checks would prove nothing.
    ASSERT_NE(editor->document().characterList().selected, dog);
    editor->sprites().alignProgramsAndSelect(dog);
    // Opening the code takes several frames, so the state is read only after a generous number of
    // them.
    engine::HeadlessDirector::stepFrames(30);
    EXPECT_EQ(editor->document().characterList().selected, dog) << "highlighted in the sprite list";
    EXPECT_EQ(editor->currentCharacter(), dog);
    EXPECT_EQ(editor->chrome().viewState(), KDEditorChrome::CodePanelOpen) << "its code is shown";
    // Closing the panel leaves the dog highlighted. That sets up the second case, in which the
    // selection does not change and the call must still open the code.
    editor->chrome().hideCharacterPicker(0);
    engine::HeadlessDirector::stepFrames(5);
    ASSERT_EQ(editor->chrome().viewState(), KDEditorChrome::CodePanelClosed);
    editor->sprites().alignProgramsAndSelect(dog);   // already highlighted: its code opens
    engine::HeadlessDirector::stepFrames(30);
    EXPECT_EQ(editor->chrome().viewState(), KDEditorChrome::CodePanelOpen);
}

}  // namespace
}  // namespace editor_test
