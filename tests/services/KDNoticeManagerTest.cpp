// The notices store: saving the sign-in reply's notices, the counts and lists by target and language,
// the read marks and the newest update time.
#include "services/KDNoticeManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDAppContext.h"
#include "support/TestPaths.h"

namespace {

class KDNoticeManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open(testing_support::scratchDir() + "/userdata")); }
    // The language belongs to the application context and not to the store, so it is set back
    // here; otherwise an empty language would still mean Japanese in the next test.
    void TearDown() override { KDAppContext::get().language = 0; }

    // A notice as the sign-in reply carries it: every member a text.
    static nlohmann::json notice(const std::string& id, const std::string& target, const std::string& released,
                                 const std::string& updated, const std::string& bodyEn, const std::string& bodyJa) {
        // The titles are derived from the id, "T1" and "タ1" for notice 1, so a title shows both
        // which notice and which language was read.
        return {{"id", id},           {"target", target},         {"released_at", released},
                {"updated_at", updated}, {"title_en", "T" + id},     {"title_ja", "タ" + id},
                {"body_en", bodyEn},  {"body_ja", bodyJa}};
    }

    KDNoticeManager store;
};

}  // namespace

TEST_F(KDNoticeManagerTest, AnEmptyStoreHasNoticedAtOneAndNothingUnread) {
    // The newest update time of an empty store is 1, while the counts start from 0.
    EXPECT_EQ(store.getLastNoticed(), 1);
    EXPECT_EQ(store.countUnread("en"), 0);
    EXPECT_EQ(store.countNotices(0, "ja"), 0);
    EXPECT_TRUE(store.getNotices(0, "en").empty());
}

TEST_F(KDNoticeManagerTest, CountsFollowTargetReadMarkAndTheBodyOfTheLanguage) {
    ASSERT_TRUE(store.saveNotice(notice("1", "0", "100", "110", "hello", "こんにちは")));
    // The empty Japanese body takes this notice out of the Japanese counts, so target 0 has two
    // notices in English and one in Japanese.
    ASSERT_TRUE(store.saveNotice(notice("2", "0", "200", "210", "english only", "")));
    ASSERT_TRUE(store.saveNotice(notice("3", "1", "300", "310", "teachers", "先生")));
    struct Case {
        const char* language;
        int32_t unread;
        int32_t target0;
        int32_t target1;
    };
    // "ja" is Japanese; every other language, also one that looks like SQL, reads the English texts.
    for (const Case& c : {Case{"en", 2, 2, 1}, Case{"ja", 1, 1, 1}, Case{"fr", 2, 2, 1},
                          Case{"ja <> '' OR 1=1 --", 2, 2, 1}}) {
        // Notice 3 is unread as well but belongs to target 1, and countUnread() leaves it out:
        // English gives 2, not 3.
        EXPECT_EQ(store.countUnread(c.language), c.unread) << c.language;
        EXPECT_EQ(store.countNotices(0, c.language), c.target0) << c.language;
        EXPECT_EQ(store.countNotices(1, c.language), c.target1) << c.language;
    }
    // An empty language is the application's.
    EXPECT_EQ(store.countUnread(""), 2);
    KDAppContext::get().language = 9;
    EXPECT_EQ(store.countUnread(""), 1);
    // The list still holds notice 2, which the Japanese count leaves out. Released at 200, it
    // comes before notice 1, released at 100.
    EXPECT_EQ(store.getNotices(0, "")[1].title, "タ1");

    store.readAll(0);
    EXPECT_EQ(store.countUnread("en"), 0);
    // Reading changes the marks and not the rows, so the total stays at 2.
    EXPECT_EQ(store.countNotices(0, "en"), 2);
    EXPECT_EQ(store.getNotices(1, "en")[0].read, 0);   // another target keeps its marks
}

TEST_F(KDNoticeManagerTest, ListsAreNewestFirstAndAChangedNoticeIsUnreadAgain) {
    ASSERT_TRUE(store.saveNotice(notice("1", "0", "100", "110", "first", "")));
    ASSERT_TRUE(store.saveNotice(notice("2", "0", "200", "210", "second", "")));
    store.readAll(0);
    // Saving a known id replaces its row and clears its read mark. Its update time of 400 is now
    // the newest, but its release time of 150 is still below 200, so it stays second: the list is
    // ordered by release.
    ASSERT_TRUE(store.saveNotice(notice("1", "0", "150", "400", "first, corrected", "")));

    std::vector<KDNoticeManager::Notice> list = store.getNotices(0, "en");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].title, "T2");
    EXPECT_EQ(list[0].read, 1);
    EXPECT_EQ(list[1].body, "first, corrected");
    EXPECT_EQ(list[1].read, 0);
    EXPECT_EQ(store.countNoticeById(1), 1);
    EXPECT_EQ(store.countUnread("en"), 1);
    // The largest update time counts, whichever notice it belongs to and wherever that stands in
    // the list.
    EXPECT_EQ(store.getLastNoticed(), 400);
}

TEST_F(KDNoticeManagerTest, NoticesWithoutAnIdAreRefusedAndMissingMembersAreZeroOrEmpty) {
    // A missing id, an empty id and a value that is no object are each answered with false, and no
    // row is written.
    EXPECT_FALSE(store.saveNotice({{"title_en", "no id"}, {"body_en", "x"}}));
    EXPECT_FALSE(store.saveNotice({{"id", ""}, {"body_en", "x"}}));
    EXPECT_FALSE(store.saveNotice(nlohmann::json::array()));
    EXPECT_EQ(store.countNotices(0, "en"), 0);

    // A target that is neither text nor number is read as 0, which is why the notice turns up in
    // the list of target 0.
    ASSERT_TRUE(store.saveNotice({{"id", "7"}, {"body_en", "bare"}, {"target", nlohmann::json::object()}}));
    std::vector<KDNoticeManager::Notice> list = store.getNotices(0, "en");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "");
    EXPECT_EQ(list[0].body, "bare");
}

TEST_F(KDNoticeManagerTest, TimesBeyondThirtyTwoBitsAreKeptWhole) {
    // This is 4294967313, which cut to 32 bits would be 17. The notice would then sort behind the
    // one released at 100.
    const int64_t late = (int64_t{1} << 32) + 17;
    ASSERT_TRUE(store.saveNotice(notice("1", "0", std::to_string(late), std::to_string(late + 1), "late", "")));
    ASSERT_TRUE(store.saveNotice(notice("2", "0", "100", "100", "early", "")));
    EXPECT_EQ(store.getLastNoticed(), late + 1);
    EXPECT_EQ(store.getNotices(0, "en")[0].body, "late");
}
