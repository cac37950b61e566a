// The sound editor scene above an open work: a new order of the sound tabs, in which a tab taken away
// leaves its sound out, becomes the sprite's sound list, and the work is saved with it.
#include "SoundEditorFixture.h"

#include <nlohmann/json.hpp>

#include "editor/KDProgramEditor.h"
#include "engine/2d/Node.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "support/FileFixtures.h"

namespace {

// Opens a project with three sounds in a program editor and runs the sound editor above it, so a
// reorder can be checked both in the character and in the saved project.json.
class SoundEditorSceneTest : public SoundEditorFixture {
protected:
    void SetUp() override {
        SoundEditorFixture::SetUp();
        project = scratch + "/project";
        for (const char* id : {"10000011", "10000012", "10000013"}) {
            // Each sound gets a folder named by its id, the same ids that project.json lists
            // below. makeSound writes its tone under the scratch folder's media, so the file is
            // copied from there into the project.
            std::filesystem::create_directories(project + "/sounds/" + id);
            std::filesystem::copy_file(makeSound(std::string(id) + ".wav", 0.2), project + "/sounds/" + id + "/voice.wav");
        }
        testing_support::writeFile(project + "/include/default.json",
            R"([{"attributes":{"blockType":"defineAction","definitionId":"@playSound"},)"
            R"("input":[{"type":"inLabel","value":"play"},{"type":"inValue","value":"sound"}]}])");
        testing_support::writeFile(project + "/project.json", R"({"attributes":{"name":"Band"},)"
            R"("background":{"attributes":{"id":"1"}},)"
            R"("characters":[{"attributes":{"id":"10000001","name":"Cat"},"images":[],"programs":[],)"
            R"("sounds":[{"id":"10000011","name":"Drum"},{"id":"10000012","name":"Bell"},{"id":"10000013","name":"Horn"}],)"
            R"("instances":[{"x":"10","y":"20","z":"1"}]}]})");
        holder = engine::Node::create();
        holder->retain();
        editor = KDProgramEditor::createWithFolder(project, nullptr);
        editor->retain();
        // A failed ASSERT here skips the test body but not TearDown, which is why TearDown checks
        // editor and holder for null.
        ASSERT_TRUE(editor->loadProject(nullptr, holder, holder));
        ASSERT_EQ(currentProgramEditor, editor);
        cat = editor->findCharacter(10000001);
        ASSERT_NE(cat, nullptr);
    }
    void TearDown() override {
        // The sound editor's scene works on a character of the open work, so it is popped and two
        // frames are stepped before the editor is released.
        engine::Director::getInstance()->popToRootScene();
        frames(2);
        if (editor) editor->release();
        if (holder) holder->release();
        SoundEditorFixture::TearDown();
    }
    // The sound editor of Cat, running above the work.
    SoundEditorScene* openForCat() {
        // Unlike the fixture's open(), this passes the character found in the loaded work and that
        // project's own sounds folder.
        engine::Scene* scene = SoundEditorScene::createScene(cat, project + "/sounds/");
        if (!scene) return nullptr;
        engine::Director::getInstance()->runWithScene(scene);
        frames(2);
        return dynamic_cast<SoundEditorScene*>(KDBaseScene::getRunningScene());
    }
    std::vector<std::string> savedSoundNames() const {
        std::vector<std::string> names;
        // Reads the file from disk instead of cat->sounds, so a reorder that changed the character
        // without saving would be noticed. Cat is the project's one character, hence index 0.
        const nlohmann::json document = parseJson(KDFileUtils::getStringFromFile(project + "/project.json"));
        for (const nlohmann::json& sound : document["characters"][0]["sounds"]) names.push_back(sound["name"]);
        return names;
    }

    std::string project;
    engine::Node* holder = nullptr;
    KDProgramEditor* editor = nullptr;
    KDCharacter* cat = nullptr;
};

TEST_F(SoundEditorSceneTest, ReorderingTheSoundsSavesTheWorkWithTheNewOrderAndWithoutADroppedTab) {
    SoundEditorScene* scene = openForCat();
    ASSERT_NE(scene, nullptr);
    // A copy of the tab list: the indices keep meaning Drum, Bell and Horn (0, 1, 2) after the
    // scene has reordered its own.
    const std::vector<KDTabItem*> tabs = scene->getTabLayer()->items;
    ASSERT_EQ(tabs.size(), 3u);
    scene->reorderSounds({tabs[2], tabs[0], tabs[1]});
    ASSERT_EQ(cat->sounds.size(), 3u);
    EXPECT_EQ(cat->sounds[0]->getName(), "Horn");
    EXPECT_EQ(savedSoundNames(), (std::vector<std::string>{"Horn", "Drum", "Bell"}));

    // The Bell's tab taken away with its badge: the new order leaves it out.
    scene->reorderSounds({tabs[0], tabs[2]});
    ASSERT_EQ(cat->sounds.size(), 2u);
    EXPECT_EQ(savedSoundNames(), (std::vector<std::string>{"Drum", "Horn"}));
}

}  // namespace
