/*
 * Checks what a project's record keeps and what it derives: names by language, the defaults of a
 * new record, and answers about lessons, submissions and references. KDProjectRef::create leaves
 * each record to the autorelease pool, so the tests hold plain pointers and the fixture empties
 * the pool after each of them. A name given without a language goes under the interface language,
 * a global that the fixture sets back to English. The selector, path and collaboration flag follow
 * from a Settings::Content record handed over by pointer.
 */
#include "store/KDProjectRef.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/base/AutoreleasePool.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDReferenceText.h"

namespace {

class ProjectRefTest : public ::testing::Test {
protected:
    // The language is shared by the whole program: one test switches it to Japanese, and without
    // the reset here a later test that expects its names under "en" would fail.
    void TearDown() override {
        engine::AutoreleasePool::getInstance()->clear();
        setInterfaceLanguage(languageCodeEnglish);
    }

    static Settings::Content content(const std::string& name, int32_t type) {
        Settings::Content record;
        record.name = name;
        record.type = type;
        return record;
    }
};

TEST_F(ProjectRefTest, KeepsNamesByLanguageInCodeOrder) {
    KDProjectRef* project = KDProjectRef::create(20000001, "Cat");
    EXPECT_EQ(project->getName(), "Cat");
    EXPECT_EQ(project->getLocalizedNames().dump(), R"({"en":"Cat"})");

    // Asking for a language that has no name gives "" and leaves an empty entry behind.
    EXPECT_EQ(project->getName("ja"), "");
    EXPECT_EQ(project->getLocalizedNames().dump(), R"({"en":"Cat","ja":""})");

    // Fills the empty entry that the lookup above left, so "ja" still appears once and the English
    // name is not touched.
    project->setName("Neko", "ja");
    EXPECT_EQ(project->getLocalizedNames().dump(), R"({"en":"Cat","ja":"Neko"})");
    EXPECT_EQ(project->getName(), "Cat");
    project->setName("Dog");
    EXPECT_EQ(project->getName("en"), "Dog");
}

TEST_F(ProjectRefTest, TheApplicationLanguageDecidesWhereAnUnnamedLanguageGoes) {
    // Has to come before create, which files the name under the language in force at that moment.
    setInterfaceLanguage(languageCodeJapanese);
    EXPECT_EQ(KDProjectRef::applicationLanguageCode(), "ja");
    KDProjectRef* project = KDProjectRef::create(7, "Neko");
    EXPECT_EQ(project->getLocalizedNames().dump(), R"({"ja":"Neko"})");
    EXPECT_EQ(project->getName("en"), "");
}

TEST_F(ProjectRefTest, StartsWithTheListDefaults) {
    KDProjectRef* project = KDProjectRef::create(3);
    EXPECT_EQ(project->index, -1);
    EXPECT_EQ(project->reviewStatus, -1);
    EXPECT_EQ(project->reviewReason, -1);
    EXPECT_EQ(project->originalProjectId, 0);
    EXPECT_FALSE(project->editable);
    EXPECT_EQ(project->content, nullptr);
    EXPECT_EQ(project->getSelectorName(), "projects");
}

TEST_F(ProjectRefTest, TheContentGivesTheSelectorPathAndCollaboration) {
    KDProjectRef* project = KDProjectRef::create(42, "x");
    EXPECT_EQ(project->getContentPath(), "/contents/projects/42");

    Settings::Content works = content("works", Settings::SHARED);
    Settings::Content together = content("together", Settings::COLLABORATION);
    project->setContent(&works);
    EXPECT_EQ(project->getContentPath(), "/contents/works/42");
    EXPECT_FALSE(project->collaboration);

    project->setContent(&together);
    EXPECT_TRUE(project->collaboration);
    project->setContent(nullptr);   // no record leaves the flag alone
    EXPECT_TRUE(project->collaboration);
    // After a null record the two part ways: the flag keeps its last value, while the selector
    // falls back to "projects".
    EXPECT_EQ(project->getSelectorName(), "projects");
    project->setContent(&works);
    EXPECT_FALSE(project->collaboration);
}

TEST_F(ProjectRefTest, OnlyUnlockedOwnWorksFromTheLessonTemplatesComeFromALesson) {
    Settings::Content mine = content("projects", Settings::MINE);
    Settings::Content course = content("course1", Settings::COURSE);
    struct Case {
        int32_t originalId;
        const Settings::Content* record;
        bool lock;
        bool fromLesson;
    };
    // 10000300 and 10000399 are the outermost ids that count, with 10000299 and 10000400 just
    // outside; 10000301 is refused although it lies between them. The last three rows each break
    // one other condition: a locked work, a record of a course, and no record at all.
    for (const Case& c : {Case{10000300, &mine, false, true}, Case{10000399, &mine, false, true},
                          Case{10000301, &mine, false, false}, Case{10000400, &mine, false, false},
                          Case{10000299, &mine, false, false}, Case{10000300, &mine, true, false},
                          Case{10000350, &course, false, false}, Case{10000350, nullptr, false, false}}) {
        KDProjectRef* project = KDProjectRef::create(20000001, "x");
        project->originalProjectId = c.originalId;
        project->lock = c.lock;
        project->setContent(c.record);
        EXPECT_EQ(project->isFromLesson(), c.fromLesson) << c.originalId << " lock " << c.lock;
    }
}

TEST_F(ProjectRefTest, SubmissionStatesNeedBothIdsAndMatchExactly) {
    struct Case {
        const char* assignment;
        const char* submission;
        const char* state;
        bool reclaim, turnedIn, returned;
    };
    // With both ids present, one state at most answers true, and CREATED and RECLAIMED_BY_STUDENT
    // both allow a reclaim. An empty assignment or submission id turns all three answers off. The
    // match is on the whole text, so a trailing space or lower case matches nothing.
    for (const Case& c : {Case{"a", "s", "CREATED", true, false, false},
                          Case{"a", "s", "RECLAIMED_BY_STUDENT", true, false, false},
                          Case{"a", "s", "TURNED_IN", false, true, false},
                          Case{"a", "s", "RETURNED", false, false, true},
                          Case{"a", "", "CREATED", false, false, false},
                          Case{"", "s", "TURNED_IN", false, false, false},
                          Case{"a", "s", "CREATED ", false, false, false},
                          Case{"a", "s", "returned", false, false, false}}) {
        KDProjectRef* project = KDProjectRef::create(1);
        project->assignmentId = c.assignment;
        project->submissionId = c.submission;
        project->submissionState = c.state;
        EXPECT_EQ(project->canReclaim(), c.reclaim) << c.state;
        EXPECT_EQ(project->isTurnedIn(), c.turnedIn) << c.state;
        EXPECT_EQ(project->isReturned(), c.returned) << c.state;
    }
}

TEST_F(ProjectRefTest, IsCreatedAutoreleased) {
    KDProjectRef* project = KDProjectRef::create(1);
    EXPECT_TRUE(engine::AutoreleasePool::getInstance()->contains(project));
    // This second reference outlives the pool's: clearing the pool takes the count from 2 to 1,
    // and the release at the end has to balance this call.
    project->retain();
    engine::AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(project->getReferenceCount(), 1u);
    project->release();
}

TEST_F(ProjectRefTest, ProjectReferencesCarryTheSharedId) {
    KDProjectRef* project = KDProjectRef::create(20000005);
    EXPECT_EQ(makeProjectRef(*project), "@project:20000005");
    project->sharedProjectId = 30000012;
    EXPECT_EQ(makeProjectRef(*project), "@project:20000005:30000012");
    // Parsing gives back the project's own id, the first number, even when a shared id follows it.
    EXPECT_EQ(parseProjectRef(makeProjectRef(*project)), 20000005);
}

}  // namespace
