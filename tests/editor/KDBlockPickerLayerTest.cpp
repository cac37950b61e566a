/*
 * Checks the layer that lists block templates in its two forms, the palette of a sprite's blocks
 * and the chooser that edits a show list. The fixture builds a sprite from a JSON library, and
 * picker() makes a layer with its mode and allowed ids. A test then hands the layer a sprite with
 * setCharacter, calls rebuild where the shown list matters, and reads shownBlocks, showList or the
 * widths. Layers stay in the scene until TearDown, so a test that makes a sprite of its own takes
 * it off the layer before releasing it.
 */
#include "editor/KDBlockPickerLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "engine/textures/SpriteFrameCache.h"
#include "model/KDBlockMeasurers.h"
#include "model/KDCharacter.h"
#include "support/ScriptFixture.h"
#include "support/TestPaths.h"
#include "foundation/KDJson.h"
#include "ui/KDButton.h"
#include "ui/KDScrollingLayer.h"

namespace {

// Templates of every kind the choice rules tell apart: hidden at each level, needing sounds or poses,
// a NEW block, and a Variable block that shares the New tab.
constexpr const char* kPaletteLibrary = R"([
{"attributes":{"blockType":"defineListener","definitionId":"~onStart","group":"Message"},"input":[{"type":"inLabel","value":"when started"}]},
{"attributes":{"blockType":"defineAction","definitionId":"forwardN","group":"Motion"},"input":[{"type":"inLabel","value":"forward"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@sleep","group":"Flow"},"input":[{"type":"inLabel","value":"wait"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@playSound","group":"Character"},"input":[{"type":"inLabel","value":"play"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@nextPose","group":"Character"},"input":[{"type":"inLabel","value":"next pose"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@secret","group":"Flow","hideLevel":"1"},"input":[{"type":"inLabel","value":"secret"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@devOnly","group":"Flow","hideLevel":"2"},"input":[{"type":"inLabel","value":"dev"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@hidden","group":"Flow","hideLevel":"3"},"input":[{"type":"inLabel","value":"hidden"}]},
{"attributes":{"blockType":"defineNew","definitionId":"defineVariable","group":"New"},"input":[{"type":"inLabel","value":"new variable"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@setVariable","group":"Variable"},"input":[{"type":"inLabel","value":"set"}]}
])";

// Keeps the order of the blocks, so comparing the result checks the sequence as well as the
// content.
std::vector<std::string> ids(const std::vector<KDBlock*>& blocks) {
    std::vector<std::string> out;
    for (const KDBlock* block : blocks) out.push_back(block->getDefinitionId());
    return out;
}

class KDBlockPickerLayerTest : public runtime_test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        sprite = spriteWithDefinitions(kPaletteLibrary);
    }
    void TearDown() override {
        // The layers leave the scene and a frame passes before the sprite is released, because
        // they may still point to it and its blocks.
        for (KDBlockPickerLayer* layer : layers) layer->removeFromParent();
        layers.clear();
        engine::HeadlessDirector::stepFrames(1);
        sprite->release();
        ScriptFixture::TearDown();
    }

    // The sprite's own definitions (those of a library all stand at hide level 2).
    static KDCharacter* spriteWithDefinitions(const std::string& records) {
        // The caller receives a retained sprite and has to release it: TearDown does so for the
        // shared one, a test for any it makes itself.
        KDCharacter* made = KDCharacter::create(10000001, "Cat");
        made->retain();
        made->readPrograms(parseJson(records), false);
        return made;
    }

    // Mode is the user level as a number, 0 for a student and 2 for a developer. Leaving out the
    // allowed ids passes a JSON null, meaning none are set. Both are set before the caller's
    // setCharacter, since a chooser fills its show list from the allowed ids there.
    KDBlockPickerLayer* picker(bool chooser, int32_t mode, const nlohmann::json& allowed = nullptr) {
        KDBlockPickerLayer* layer = KDBlockPickerLayer::create(nullptr, engine::Size(264, 371), chooser);
        scene->addChild(layer);
        layers.push_back(layer);
        layer->mode = mode;
        layer->setAllowedIds(allowed);
        return layer;
    }

    KDCharacter* sprite = nullptr;
    std::vector<KDBlockPickerLayer*> layers;
};

TEST_F(KDBlockPickerLayerTest, ThePaletteListsWhatTheLevelTheShowListAndTheAllowedIdsGive) {
    struct Case {
        const char* name;
        KDUserLevel level;
        nlohmann::json allowed;
        std::vector<std::string> showList;
        std::vector<std::string> expected;
    };
    // The third case is the least obvious: "defineVariable" among a student's allowed ids also
    // brings in "@secret" of hide level 1, which the plain student list leaves out. "@devOnly" and
    // "@hidden" stay away, as do "@playSound" and "@nextPose", because the sprite has neither
    // sounds nor poses. For the teacher and the developer the allowed id "forwardN" narrows
    // nothing.
    const Case cases[] = {
        {"a student without allowed ids sees the unhidden blocks, none needing sounds or poses",
         KDUserLevel::Student, nullptr, {},
         {"~onStart", "forwardN", "@sleep", "defineVariable", "@setVariable"}},
        {"allowed ids in their order; an id without @ finds the one with it; unknown ids are skipped",
         KDUserLevel::Student, {"forwardN", "sleep", "@missing", "~onStart"}, {},
         {"forwardN", "@sleep", "~onStart"}},
        {"a NEW block among the allowed ids adds every other block the user may see, in id order",
         KDUserLevel::Student, {"forwardN", "defineVariable"}, {},
         {"forwardN", "defineVariable", "~onStart", "@sleep", "@secret", "@setVariable"}},
        {"the sprite's show list wins over the allowed ids",
         KDUserLevel::Student, {"forwardN"}, {"@sleep", "~onStart"}, {"@sleep", "~onStart"}},
        {"a teacher gets the full table's blocks in its order, then the rest up to hide level 1",
         KDUserLevel::Teacher, {"forwardN"}, {},
         {"~onStart", "forwardN", "@sleep", "@setVariable", "defineVariable", "@secret"}},
        {"a developer sees every block, hidden ones and those needing sounds or poses too",
         KDUserLevel::Developer, {"forwardN"}, {},
         {"~onStart", "forwardN", "@sleep", "@playSound", "@nextPose", "@secret", "@devOnly", "@hidden",
          "defineVariable", "@setVariable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user.level = c.level;
        // The cases share one sprite, and a show list left from the case before would win over the
        // allowed ids of this one.
        sprite->showBlocks.clear();
        for (const std::string& id : c.showList) sprite->showBlocks.push_back(sprite->findDefinition(id));
        KDBlockPickerLayer* palette = picker(false, static_cast<int32_t>(c.level), c.allowed);
        palette->setCharacter(sprite, false);
        palette->rebuild(false);
        EXPECT_EQ(ids(palette->shownBlocks), c.expected);
        // The palette stays in the scene until TearDown, so it lets go of the sprite before the
        // next case changes the show list.
        palette->setCharacter(nullptr, false);
    }
}

TEST_F(KDBlockPickerLayerTest, TheProjectsAllowedIdsAreTheTextsOfTheArray) {
    // The number 12 is passed over without ending the list, so the text after it is still read.
    KDBlockPickerLayer* palette = picker(false, 0, {"forwardN", 12, "@sleep"});
    EXPECT_EQ(palette->getAllowedIds(), (std::vector<std::string>{"forwardN", "@sleep"}));
    // JSON that is not an array counts as no ids, and it replaces the earlier list instead of
    // leaving it in force.
    palette->setAllowedIds(nlohmann::json::object());
    EXPECT_TRUE(palette->getAllowedIds().empty());
}

TEST_F(KDBlockPickerLayerTest, ATemplateFoundWithAnAtSignTakesTheIdAsItsCallName) {
    KDBlockPickerLayer* palette = picker(false, 0);
    palette->setCharacter(sprite, false);
    // No "sleep" exists in the library, so the search goes on to "@sleep". The block keeps its own
    // definition id, while callName records the id that was asked for.
    KDBlock* found = palette->findTemplate("sleep");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getDefinitionId(), "@sleep");
    EXPECT_EQ(found->callName, "sleep");
    EXPECT_EQ(palette->findTemplate("@nothing"), nullptr);
    EXPECT_EQ(palette->findTemplate("nothing"), nullptr);
}

TEST_F(KDBlockPickerLayerTest, ThePaletteSharesTheSpritesBlocksAndTheChooserWorksOnCopies) {
    KDBlockPickerLayer* palette = picker(false, 0);
    KDBlockPickerLayer* chooser = picker(true, 0);
    palette->setCharacter(sprite, false);
    chooser->setCharacter(sprite, true);
    // Compares pointers: the palette hands out the sprite's own block, so a change to it is a
    // change to the sprite's definition.
    EXPECT_EQ(palette->findTemplate("forwardN"), sprite->findDefinition("forwardN"));
    KDBlock* copy = chooser->findTemplate("forwardN");
    ASSERT_NE(copy, nullptr);
    // The chooser's block is another object with the same definition id, so moving it about in the
    // chooser leaves the sprite's definition where it is.
    EXPECT_NE(copy, sprite->findDefinition("forwardN"));
    EXPECT_EQ(copy->getDefinitionId(), "forwardN");
}

TEST_F(KDBlockPickerLayerTest, TheTabColumnShowsOnlyAboveTwentyCandidatesAndThenListsOneCategory) {
    // A library of n Motion blocks and one Flow block.
    for (int n : {19, 20}) {
        SCOPED_TRACE(n);
        std::string library = "[";
        for (int i = 0; i < n; ++i) {
            library += R"({"attributes":{"blockType":"defineAction","definitionId":"move)" + std::to_string(i) +
                       R"(","group":"Motion"},"input":[{"type":"inLabel","value":"move"}]},)";
        }
        library += R"({"attributes":{"blockType":"defineAction","definitionId":"@wait","group":"Flow"},"input":[]}])";
        KDCharacter* many = spriteWithDefinitions(library);
        KDBlockPickerLayer* palette = picker(false, 0);
        // Category 3 is Motion and 2 is Flow, as the lists below show. The choice has an effect
        // only while the tab column is in use.
        palette->selectedGroup = 3;
        palette->setCharacter(many, false);
        palette->rebuild(false);
        // The Flow block counts too: n = 19 makes 20 candidates and no column, n = 20 makes 21 and
        // the column appears.
        const bool tabs = n + 1 > 20;
        EXPECT_EQ(palette->candidates.size(), size_t(n + 1));
        // An unused column is moved far to the left, not removed, so its tabs can still be found
        // and tapped below. The list starts at 92 beside a visible column and at 0 without one.
        EXPECT_EQ(palette->getTabColumn()->getPositionX(), tabs ? 0.0f : -10200.0f);
        EXPECT_EQ(palette->getBlockList()->getPositionX(), tabs ? 92.0f : 0.0f);
        EXPECT_EQ(palette->shownBlocks.size(), size_t(tabs ? n : n + 1));   // the Flow block waits for its tab
        ASSERT_NE(palette->getTab(2), nullptr);
        // With 20 candidates the tap still changes selectedGroup but filters nothing, so "move0"
        // stays in front. With 21 it leaves the Flow block alone in the list.
        palette->onTabTapped(palette->getTab(2));
        EXPECT_EQ(palette->selectedGroup, 2);
        EXPECT_EQ(ids(palette->shownBlocks).front(), tabs ? "@wait" : "move0");
        // This sprite is released here while the palette lives on until TearDown, so the palette
        // has to drop it first.
        palette->setCharacter(nullptr, false);
        many->release();
    }
}

TEST_F(KDBlockPickerLayerTest, VariableBlocksShareTheNewTabWhichReadsVariableForAStudent) {
    KDBlockPickerLayer* palette = picker(false, 0);
    palette->setCharacter(sprite, false);
    palette->rebuild(false);
    KDButton* tab = palette->getTab(8);
    ASSERT_NE(tab, nullptr);
    // Categories 8 and 9 lead to one and the same button, so its name and the category it selects
    // have to be settled for both.
    EXPECT_EQ(tab, palette->getTab(9));
    EXPECT_EQ(tab->getName(), KDBlock::getGroupName(8));   // only "defineVariable" stands in category 9
    int selected = -1;
    palette->onGroupSelected = [&selected](KDBlock::Group group) { selected = group; };
    palette->onTabTapped(tab);
    // The tab is named after category 8 but selects 9, and the callback receives the same number.
    // Code that reads the selection must not expect 8 from this tab.
    EXPECT_EQ(palette->selectedGroup, 9);
    EXPECT_EQ(selected, 9);

    // Same sprite and no allowed ids again: only the mode differs from the palette above, and it
    // decides the name of the shared tab.
    KDBlockPickerLayer* developer = picker(false, 2);
    developer->setCharacter(sprite, false);
    developer->rebuild(false);
    EXPECT_EQ(developer->getTab(9)->getName(), KDBlock::getGroupName(9));   // the developer keeps "New"
}

TEST_F(KDBlockPickerLayerTest, TheChoosersTrashEmptiesItAndOkAppliesOnce) {
    KDBlockPickerLayer* chooser = picker(true, 0, {"forwardN", "@sleep"});
    chooser->setCharacter(sprite, true);
    // setCharacter alone has filled the show list. The rebuild that follows is what turns it into
    // shown blocks.
    EXPECT_EQ(ids(chooser->showList), (std::vector<std::string>{"forwardN", "@sleep"}));   // the allowed ids
    chooser->rebuild(false);
    EXPECT_EQ(chooser->shownBlocks.size(), 2u);
    ASSERT_NE(chooser->okButton, nullptr);
    EXPECT_FALSE(chooser->okButton->enabled);

    // Emptying refreshes the shown blocks and the OK button itself, with no rebuild by the caller.
    chooser->emptyChoice();
    EXPECT_TRUE(chooser->modified);
    EXPECT_TRUE(chooser->okButton->enabled);
    EXPECT_TRUE(chooser->shownBlocks.empty());   // an emptied chooser shows nothing, not the allowed ids

    int applied = 0;
    chooser->onApply = [&applied] { ++applied; };
    // Applying calls onApply, then leaves the chooser unmodified with OK disabled until another
    // change.
    chooser->applyChoice();
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(chooser->modified);
    EXPECT_FALSE(chooser->okButton->enabled);
}

TEST_F(KDBlockPickerLayerTest, ArrangingStacksTheShownTemplatesTopDownTenApart) {
    KDBlockPickerLayer* chooser = picker(true, 0, {"forwardN", "@sleep", "~onStart"});
    chooser->setCharacter(sprite, true);
    chooser->rebuild(false);
    ASSERT_EQ(chooser->shownBlocks.size(), 3u);
    // The last template dragged to the top: arranging sorts by height on the list and closes the gaps.
    KDBlock* last = chooser->shownBlocks[2];
    // Heights grow upwards and the topmost template stands at -10, so 5 lies above them all and
    // the block sorts to the front.
    last->moveTo(engine::Vec2(10, 5));
    chooser->arrange(nullptr, nullptr, 0, 0);
    EXPECT_EQ(chooser->shownBlocks[0], last);
    // Each template starts 10 below the bottom edge of the one above: after a block 30 high at
    // -10, the next stands at -50.
    float y = -10;
    for (KDBlock* block : chooser->shownBlocks) {
        EXPECT_EQ(block->position, engine::Vec2(10, y));
        y -= block->size.height + 10;
    }
}

}  // namespace

TEST_F(KDBlockPickerLayerTest, TheListTakesThePalettesWidthAndWidensForALongTemplate) {
    // Blocks take the width of their texts.
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    KDBlockMeasurers::install();
    KDBlockPickerLayer* palette = picker(false, 0);
    palette->setCharacter(sprite, false);
    palette->rebuild(false);
    // Without the tab column the list is as wide as the palette, so the block area starts beside the
    // asset tab bar.
    EXPECT_EQ(palette->getPaletteWidth(), 264.0f);
    KDCharacter* wordy = spriteWithDefinitions(
        R"([{"attributes":{"blockType":"defineAction","definitionId":"@long","group":"Motion"},)"
        R"("input":[{"type":"inLabel","value":"when this sprite is tapped and then again and again"}]}])");
    palette->setCharacter(wordy, false);
    palette->rebuild(false);
    ASSERT_EQ(palette->shownBlocks.size(), 1u);
    const KDBlock* longest = palette->shownBlocks.front();
    // 244 is the palette's 264 less the 20 of margins. A template wider than that no longer fits,
    // so the palette grows: one of 300 would make it 320.
    EXPECT_GT(longest->size.width, 244.0f);
    EXPECT_EQ(palette->getPaletteWidth(), longest->size.width + 20) << "the template and its margins fit";
    palette->setCharacter(nullptr, false);
    wordy->release();
}

TEST_F(KDBlockPickerLayerTest, ThePullTabsWidthStaysWithinItsLimitsAndAcrossRebuilds) {
    // A wanted width, the two limits and the width that should result.
    struct Case {
        float requested, minimum, maximum, width;
    };
    // The last case has a maximum below the minimum, and the minimum wins: 500 within 264..200
    // gives 264. A plain std::clamp would be undefined for such limits.
    for (const Case& c : {Case{400, 264, 700, 400}, Case{100, 264, 700, 264}, Case{-50, 264, 700, 264},
                          Case{900, 264, 700, 700}, Case{500, 264, 200, 264}}) {
        EXPECT_EQ(KDBlockPickerLayer::limitPullWidth(c.requested, c.minimum, c.maximum), c.width)
            << c.requested << " within " << c.minimum << ".." << c.maximum;
    }
    KDBlockPickerLayer* palette = picker(false, 0);
    palette->setCharacter(sprite, false);
    palette->rebuild(false);
    // The pulled width reaches the block list as well as the palette, and it goes through the same
    // limits: 2000 further down ends at 700.
    palette->pullToWidth(420, 264, 700);
    EXPECT_EQ(palette->getPaletteWidth(), 420.0f);
    EXPECT_EQ(palette->getBlockList()->getContentSize().width, 420.0f);
    palette->rebuild(false);
    EXPECT_EQ(palette->getPaletteWidth(), 420.0f) << "a rebuild keeps the pulled width";
    palette->pullToWidth(2000, 264, 700);
    EXPECT_EQ(palette->getPaletteWidth(), 700.0f);
}

TEST_F(KDBlockPickerLayerTest, ABlockDroppedOnTheChooserJoinsItsListOnce) {
    KDBlockPickerLayer* chooser = picker(true, 0, nlohmann::json::array({"forwardN"}));
    chooser->setCharacter(sprite, true);
    chooser->rebuild(false);
    ASSERT_EQ(ids(chooser->showList), std::vector<std::string>{"forwardN"});
    // A fresh block that is not one of the sprite's: the chooser goes by its definition id, so the
    // id alone decides whether it can join.
    KDBlock* dragged = KDBlock::create(KDBlockType::ACTION, 2);
    dragged->setDefinitionId("@sleep");
    EXPECT_TRUE(chooser->addToShowList(dragged, nullptr));   // no shown entry below: at the end
    EXPECT_EQ(ids(chooser->showList), (std::vector<std::string>{"forwardN", "@sleep"}));
    EXPECT_TRUE(chooser->modified);
    EXPECT_TRUE(chooser->okButton->enabled);
    EXPECT_FALSE(chooser->addToShowList(dragged, nullptr)) << "a listed template is not added twice";
    dragged->setDefinitionId("@unknown");
    // The sprite defines no template of this id, so there is nothing to list. The refusal leaves
    // the two entries as they were.
    EXPECT_FALSE(chooser->addToShowList(dragged, nullptr));
    EXPECT_EQ(chooser->showList.size(), 2u);
}
