/*
 * Builds characters and blocks in memory and checks that what a character stores agrees with what
 * the listener manager knows. Blocks are made detached and mean nothing until addDefinition or
 * addProgram takes them; the tests then look at the character's maps, ids and counters and at the
 * manager's lists. A library character can lend its blocks to others, so some tests separate what
 * is shared from what belongs to one owner. The manager and the log sink outlive a test, so the
 * fixture resets both.
 */
#include "model/KDCharacter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "foundation/I18N.h"
#include "foundation/KDGlobals.h"
#include "model/KDListenerManager.h"
#include "foundation/KDLog.h"
#include "model/BlockBuilders.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "support/TestPaths.h"

using namespace model_test;

namespace {

class KDCharacterTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        bus->clear();
        cat = KDCharacter::create(10000001, "Cat");
        // create leaves the object to the autorelease pool, and some tests drain that pool
        // halfway. The extra reference keeps cat alive until TearDown releases it.
        cat->retain();
    }
    // Log capture ends last, so lines written while the character and the model go away still land
    // in logLines. It must end here, because the sink holds a pointer to this fixture.
    void TearDown() override {
        if (cat) cat->release();
        ModelTest::TearDown();
        bus->clear();
        stopCapturingLog();
    }
    void captureLog() {
        KDLog_SetEnabled(true);
        engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
        // Clearing after the sink is in place leaves only lines the test itself causes, which a
        // check on logLines.size() relies on.
        logLines.clear();
    }
    void stopCapturingLog() {
        engine::setLogSink(nullptr);
        KDLog_SetEnabled(false);
    }
    bool logged(const std::string& line) const {
        for (const std::string& each : logLines) {
            if (each.find(line) != std::string::npos) return true;
        }
        return false;
    }
    KDBlock* listener(const std::string& kind, std::initializer_list<KDBlock*> parts = {}) {
        KDBlock* top = block(KDBlockType::LISTENER, kind, parts);
        return top;
    }

    KDListenerManager* bus = KDListenerManager::getInstance();
    KDCharacter* cat = nullptr;
    std::vector<std::string> logLines;
};

// ---- names, poses, sounds

TEST_F(KDCharacterTest, DefaultNames) {
    // The number is the id minus 10000000, so 10000012 gives 12. For 10000000 the difference is 0
    // and for 1 it is negative; both get the bare word.
    struct Case { int32_t id; std::string expected; };
    for (const Case& c : {Case{10000001, translate("Sprite") + "1"}, Case{10000012, translate("Sprite") + "12"},
                          Case{10000000, translate("Sprite")}, Case{1, translate("Sprite")}}) {
        KDCharacter* made = KDCharacter::create(c.id, "");
        EXPECT_EQ(made->getName(), c.expected);
        EXPECT_TRUE(made->hasDefaultName());
    }
    KDCharacter* stage = KDCharacter::create(KDCharacter::kStageId, translate("Backdrop"));
    EXPECT_FALSE(stage->hasDefaultName());
    stage->isStage = true;
    EXPECT_TRUE(stage->hasDefaultName());
    EXPECT_FALSE(cat->hasDefaultName());
    EXPECT_TRUE(liveCharacters.count(cat));
    EXPECT_EQ(KDSound::create(10000003, "")->getDefaultName(), translate("Sound") + "3");
    EXPECT_EQ(KDPoseImage::defaultPoseName(10000002), translate("Pose") + "2");
}

TEST_F(KDCharacterTest, AddingAPoseWithAKnownIdReplacesItInPlace) {
    cat->addPose(KDPoseImage::create(10000001, "a", false));
    cat->addPose(KDPoseImage::create(10000002, "b", false));
    cat->addPose(KDPoseImage::create(10000001, "c", false));
    ASSERT_EQ(cat->poses.size(), 2u);
    EXPECT_EQ(cat->poses[0]->getName(), "c");
    EXPECT_EQ(cat->poses[1]->getName(), "b");
    KDSound* sound = KDSound::create(10000001, "meow");
    cat->addSound(sound);
    // After the drain the character's list holds the sole reference. Adding the same sound again
    // must take the new reference before dropping the old one, or the object would be freed in
    // between; the count ends at 1 again.
    KDObject::drainAutoreleasePool();
    cat->addSound(sound);
    ASSERT_EQ(cat->sounds.size(), 1u);
    EXPECT_EQ(sound->getReferenceCount(), 1u);
    EXPECT_EQ(cat->sounds[0]->getName(), "meow");
}

TEST_F(KDCharacterTest, DestroyingACharacterTakesItsInstancesOffTheStage) {
    KDCharacter* dog = KDCharacter::create(10000002, "Dog");
    KDInstance* instance = KDInstance::create(dog);
    dog->addInstance(instance);
    // The handle is read first because the drain destroys dog and its instance. Afterwards the
    // handle and the bare pointer value serve only as lookup keys.
    uint64_t handle = instance->getHandle();
    KDObject::drainAutoreleasePool();
    EXPECT_EQ(KDInstance::findLive(handle), nullptr);
    EXPECT_EQ(liveCharacters.count(dog), 0u);
}

// ---- library sprites

TEST_F(KDCharacterTest, LibraryFilesAreCopiedIntoTheUsersFolder) {
    context.directory = testing_support::scratchDir() + "/model-user";
    EXPECT_EQ(KDCharacter::prepareIncludeFile("lib"), context.directory + "/include/lib.json");
    EXPECT_EQ(KDCharacter::prepareIncludeFile("lib.json"), context.directory + "/include/lib.json");
    EXPECT_TRUE(engine::FileUtils::getInstance()->isDirectoryExist(context.directory + "/include"));
    setInterfaceLanguage(languageCodeJapanese);
    EXPECT_EQ(KDCharacter::prepareIncludeFile("lib"), context.directory + "/include/lib-ja.json");
    setInterfaceLanguage(languageCodeEnglish);
    for (const char* unsafe : {"../lib", "a/b", "a\\b", "..", ""}) {
        EXPECT_EQ(KDCharacter::prepareIncludeFile(unsafe), "") << unsafe;
    }
    // The explicit length of 3 keeps the zero byte and the b; built from a plain literal the
    // string would end after a.
    EXPECT_EQ(KDCharacter::prepareIncludeFile(std::string("a\0b", 3)), "");
    context.directory.clear();
    EXPECT_EQ(KDCharacter::prepareIncludeFile("lib"), "");
}

TEST_F(KDCharacterTest, IncludeFilesComeFromTheProjectFolderFirst) {
    const std::string scratch = testing_support::scratchDir();
    std::string project = scratch + "/model-project";
    std::filesystem::create_directories(project + "/include/sub");
    for (const char* name : {"b.json", "a.json"}) std::ofstream(project + "/include/" + name) << "[]";
    context.directory = scratch + "/model-user2";
    engine::FileUtils::getInstance()->createDirectory(context.directory + "/include");
    std::ofstream(context.directory + "/include/default.json") << "[]";
    // Project files are taken without being named in the list, and sorted: b was written first but
    // a comes first. Of the requested names, missing has no file and ../evil is refused.
    std::vector<std::string> paths =
        KDCharacter::includeFilePaths({"default", "missing", "../evil"}, project + "/include/");
    EXPECT_EQ(paths, (std::vector<std::string>{project + "/include/a.json", project + "/include/b.json",
                                               context.directory + "/include/default.json"}));
}

TEST_F(KDCharacterTest, LibraryBlocksAreSharedByEveryCharacter) {
    KDCharacter* library = KDCharacter::create(KDCharacter::kLibraryId, "default");
    KDBlock* definition = block(KDBlockType::ACTION, "@libBlock", {label("lib")});
    // Marking comes before adding. Definition blocks get hideLevel 2 and program blocks 3, and the
    // mark on the handler is why addProgram leaves its programId at 0.
    KDBlock::walk(definition, KDCharacter::markIncludedDefinitionBlock(true));
    library->addDefinition(definition, true);
    KDBlock* handler = listener("~onStart", {label("start")});
    handler->appendChild(block(KDBlockType::ACTION, "say"));
    KDBlock::walk(handler, KDCharacter::markIncludedProgramBlock(true));
    library->addProgram(handler);
    EXPECT_EQ(definition->hideLevel, 2);

    KDCharacter* dog = KDCharacter::create(10000002, "Dog");
    cat->addIncludedBlocks(library);
    dog->addIncludedBlocks(library);
    EXPECT_EQ(cat->findDefinition("libBlock"), definition);
    EXPECT_EQ(definition->callName, "libBlock");
    // One index of the library for both: neither holds a copy of it.
    EXPECT_TRUE(cat->definitions.empty() && cat->definitionsById.empty());
    EXPECT_EQ(dog->allDefinitions(), std::vector<KDBlock*>{definition});
    KDBlock* own = block(KDBlockType::ACTION, "@libBlock", {label("own")});
    // A character's own definition hides the library's of the same name, for that character alone.
    // Removing it brings the library block back.
    cat->addDefinition(own, true);
    EXPECT_EQ(cat->findDefinition("libBlock"), own);
    EXPECT_GT(own->id, definition->id);
    EXPECT_EQ(dog->findDefinition("libBlock"), definition);
    cat->removeDefinition(own);
    EXPECT_EQ(cat->findDefinition("libBlock"), definition);
    EXPECT_TRUE(dog->programs.count(handler));
    EXPECT_EQ(handler->hideLevel, 3);
    EXPECT_EQ(handler->programId, 0u);
    EXPECT_EQ(handler->children->programId, 0u);
    // One handler block is registered three times, under library, cat and dog; clearing cat below
    // may remove only its own entry.
    EXPECT_EQ(bus->findListenersByName("~onStart").size(), 3u);
    EXPECT_TRUE(bus->findListeners(dog, "~onStart").count(handler));

    cat->clearBlocks(true);
    EXPECT_TRUE(bus->findListeners(cat, "~onStart").empty());
    EXPECT_TRUE(bus->findListeners(dog, "~onStart").count(handler));
    EXPECT_TRUE(bus->findListeners(library, "~onStart").count(handler));
}

TEST_F(KDCharacterTest, ClearBlocksWithAndWithoutTheLibrary) {
    KDBlock* libraryDefinition = block(KDBlockType::ACTION, "@lib");
    libraryDefinition->included = true;
    cat->addDefinition(libraryDefinition, true);
    KDBlock* libraryProgram = listener("~onStart");
    libraryProgram->included = true;
    cat->addProgram(libraryProgram);
    cat->addDefinition(block(KDBlockType::ACTION, "@own"), true);
    cat->addProgram(chain({listener("~onTap"), block(KDBlockType::ACTION, "say", {slot("hi")})}));
    EXPECT_EQ(cat->lastProgramId, 3);

    captureLog();
    // With false, blocks marked included stay. One definition and one program go, and so do the 3
    // program ids: the ~onTap listener, say and the slot. The included program had taken none.
    cat->clearBlocks(false);
    EXPECT_TRUE(logged("clearDefinitions: 1"));
    EXPECT_TRUE(logged("clearPrograms: 1"));
    EXPECT_TRUE(logged("clearProgramIds: 3"));
    EXPECT_EQ(cat->definitions.size(), 1u);
    EXPECT_EQ(cat->programs.size(), 1u);
    EXPECT_EQ(cat->findDefinition("@lib"), libraryDefinition);
    EXPECT_TRUE(cat->blocksByProgramId.empty());

    cat->clearBlocks(true);
    EXPECT_TRUE(cat->definitions.empty() && cat->programs.empty() && cat->definitionsById.empty());
    KDBlock* fresh = keep(block(KDBlockType::ACTION, "new"));
    cat->registerProgramId(fresh);
    EXPECT_EQ(fresh->programId, 1u);
    cat->unregisterProgramId(fresh);
    EXPECT_EQ(fresh->programId, 0u);
}

// ---- programs, definitions and listeners

TEST_F(KDCharacterTest, MessageProgramsListenUnderTheirMessage) {
    KDBlock* onMessage = listener("~onMessage", {label("when"), slot("hello")});
    // The slot's text becomes the event name, so the manager files this program under hello and
    // not under ~onMessage.
    cat->addProgram(onMessage);
    EXPECT_TRUE(bus->findListeners(cat, "hello").count(onMessage));
    EXPECT_TRUE(bus->findListeners(cat, "~onMessage").empty());

    KDBlock* byVariable = listener("~onMessage", {label("when"), variableBlock("name"), slot("x")});
    cat->addProgram(byVariable);
    EXPECT_TRUE(bus->findListeners(cat, "x").empty());
    EXPECT_TRUE(cat->programs.count(byVariable));

    KDBlock* key = listener("~onKeyPressed", {label("key"), slot("@keycode:Space")});
    // Key listeners are filed under the kind, a colon and the slot text, which gives
    // ~onKeyPressed:@keycode:Space. A label before the slot is skipped.
    cat->addProgram(key);
    EXPECT_TRUE(bus->findListeners(cat, "~onKeyPressed:@keycode:Space").count(key));
    KDBlock* release = listener("~onKeyReleased", {slot("@keycode:Any")});
    cat->addProgram(release);
    EXPECT_TRUE(bus->findListeners(cat, "~onKeyReleased:@keycode:Any").count(release));

    cat->removeProgram(onMessage);
    EXPECT_TRUE(bus->findListeners(cat, "hello").empty());
    EXPECT_FALSE(cat->programs.count(onMessage));
}

TEST_F(KDCharacterTest, HitCountersFollowTheirPrograms) {
    KDBlock* first = listener("~onHitStay");
    KDBlock* second = listener("~onHitStay");
    cat->addProgram(first);
    cat->addProgram(second);
    // Adding first again must not count twice: three ~onHitStay adds leave the counter at 2.
    cat->addProgram(first);
    cat->addProgram(listener("~onHitEnter"));
    EXPECT_EQ(cat->hitStayListenerCount, 2);
    EXPECT_EQ(cat->hitEnterListenerCount, 1);
    KDObject::drainAutoreleasePool();
    EXPECT_EQ(first->getReferenceCount(), 2u);   // the program set and the program id
    cat->removeProgram(first);
    EXPECT_EQ(cat->hitStayListenerCount, 1);
    EXPECT_EQ(bus->findListeners(cat, "~onHitStay").size(), 1u);
}

TEST_F(KDCharacterTest, UserProgramsGetIdsForEveryBlockButLabels) {
    KDBlock* function = block(KDBlockType::FUNCTION, "plus");
    function->appendChild(slot("1"));
    KDBlock* loop = block(KDBlockType::LOOP, "loop", {label("repeat"), slot("3")});
    loop->appendChild(block(KDBlockType::ACTION, "say", {function}));
    KDBlock* top = chain({listener("~onStart", {label("start")}), loop});
    cat->addProgram(top);
    // Six ids: the listener, loop, its slot 3, say, plus and the slot 1. The labels start and
    // repeat get none, so their programId stays 0.
    EXPECT_EQ(cat->blocksByProgramId.size(), 6u);
    EXPECT_EQ(top->inputs->programId, 0u);
    EXPECT_NE(function->children->programId, 0u);
    EXPECT_EQ(cat->blocksByProgramId.at(top->programId), top);
}

TEST_F(KDCharacterTest, TheFirstBodyOfAUserBlockIsFoundAndSurvivesALaterCopy) {
    KDBlock* body = block(KDBlockType::DEFINE, "jump");
    KDBlock* copy = block(KDBlockType::DEFINE, "jump");
    // The first body added keeps the name. Removing the copy must compare blocks, not just names,
    // or it would drop the entry that still belongs to body.
    cat->addProgram(body);
    cat->addProgram(copy);
    EXPECT_EQ(cat->findFunctionBody("jump"), body);
    cat->removeProgram(copy);
    EXPECT_EQ(cat->findFunctionBody("jump"), body);
    cat->removeProgram(body);
    EXPECT_EQ(cat->findFunctionBody("jump"), nullptr);
}

TEST_F(KDCharacterTest, FindDefinitionFallsBackToTheBuiltInName) {
    KDBlock* stop = block(KDBlockType::ACTION, "@stopProcessor");
    cat->addDefinition(stop, true);
    // @stopProcessor gets the id 0 and uses up no number, so the next definition starts at 1.
    EXPECT_EQ(stop->id, 0);
    KDBlock* other = block(KDBlockType::ACTION, "@other");
    cat->addDefinition(other, true);
    EXPECT_EQ(other->id, 1);
    // No definition has this bare name, so the lookup tries it with @ in front and stores the bare
    // name in callName. An exact match, as with the full name below, leaves callName alone.
    EXPECT_EQ(cat->findDefinition("stopProcessor"), stop);
    EXPECT_EQ(stop->callName, "stopProcessor");
    stop->callName.clear();
    EXPECT_EQ(cat->findDefinition("@stopProcessor"), stop);
    EXPECT_EQ(stop->callName, "");
    EXPECT_EQ(cat->findDefinition("@@stopProcessor"), nullptr);

    KDBlock* newer = block(KDBlockType::ACTION, "@other");
    cat->addDefinition(newer, false);
    cat->removeDefinition(other);
    EXPECT_EQ(cat->findDefinition("@other"), newer);
}

TEST_F(KDCharacterTest, VariableDefinitionsByNameAndLevel) {
    KDBlock* own = variableBlock("score");
    cat->addDefinition(own, true);
    KDBlock* library = variableBlock("lives");
    library->hideLevel = 2;
    cat->addDefinition(library, true);
    // The search returns the block's variable, not the block. At level 0 a definition with
    // hideLevel 2 is out of reach; at level 2 it is found.
    EXPECT_EQ(cat->findVariableDefinition("score", 0), own->variable);
    EXPECT_EQ(cat->findVariableDefinition("lives", 0), nullptr);
    EXPECT_EQ(cat->findVariableDefinition("lives", 2), library->variable);
}

// ---- counts and limits

TEST_F(KDCharacterTest, CountsGoUpAndDownWithTheirLogLines) {
    captureLog();
    KDBlock* program = keep(chain({block(KDBlockType::ACTION, "say", {label("say"), slot("hi")}),
                                   block(KDBlockType::ACTION, "say")}));
    KDBlock::walk(program, cat->incrementBlockCountVisitor());
    EXPECT_EQ(cat->blockCounts["say"], 2);
    EXPECT_TRUE(logged("+blockCounts[say]=2"));
    EXPECT_EQ(logLines.size(), 2u);
    KDBlock::walk(program, cat->decrementBlockCount());
    KDBlock::walk(program, cat->decrementBlockCount());
    // Going below zero is allowed: 2, then 0, then -2. The sign that starts the log line gives the
    // direction, the number after = the new total.
    EXPECT_EQ(cat->blockCounts["say"], -2);
    EXPECT_TRUE(logged("-blockCounts[say]=-2"));
    cat->incrementBlockCount("move");
    EXPECT_TRUE(logged("+blockCounts[move]=1"));
}

TEST_F(KDCharacterTest, ProgramSizeCountsInsideHandlersOnly) {
    KDBlock* handler = listener("~onStart");
    KDBlock* loop = block(KDBlockType::LOOP, "loop");
    loop->appendChild(chain({block(KDBlockType::ACTION, "a"), block(KDBlockType::ACTION, "b")}));
    handler->insertAfter(loop);
    cat->addProgram(handler);
    cat->addProgram(listener("~onTap"));
    cat->addProgram(chain({block(KDBlockType::ACTION, "loose"), block(KDBlockType::ACTION, "x")}));
    KDBlock* hidden = listener("~onStart");
    hidden->insertAfter(block(KDBlockType::ACTION, "y"));
    hidden->hideLevel = 3;
    cat->addProgram(hidden);
    // The 3 are loop, a and b. The listeners themselves don't count, nor do loose and x, which
    // follow no handler, nor y, whose handler has hideLevel 3.
    EXPECT_EQ(cat->countProgramBlocks(), 3);
}

TEST_F(KDCharacterTest, ExceededLimits) {
    KDBlock* a = block(KDBlockType::ACTION, "A", {label("move")});
    KDBlock* b = block(KDBlockType::ACTION, "B", {label("say"), slot("", "text")});
    cat->addDefinition(a, true);
    cat->addDefinition(b, true);
    cat->maxBlocks = {{"A", 2}, {"B", 5}, {"C", 0}};
    cat->blockCounts = {{"A", 2}, {"B", 6}, {"C", 4}};
    // A is at its limit, 2 of 2, which is still allowed. B has 6 against 5 and is reported with
    // the limit, not the count. Its key is made from its inputs: the label text, then the slot's
    // name in brackets, each followed by a space. C, with limit 0 and no definition, isn't
    // reported.
    EXPECT_EQ(cat->findExceededLimits(), (std::map<std::string, int32_t>{{"say [text] ", 5}}));
    cat->blockCounts = {{"A", 2}};
    EXPECT_TRUE(cat->findExceededLimits().empty());
}

}  // namespace
