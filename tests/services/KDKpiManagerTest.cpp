#include "services/KDKpiManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/Settings.h"
#include "support/TestPaths.h"

namespace {

class KpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::destroyInstance();
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = "http://127.0.0.1:9";
        settings->mockTime = now;
        folder = testing_support::scratchDir() + "/userdata";
        manager = new KDKpiManager();
        ASSERT_TRUE(manager->open(folder));
    }
    void TearDown() override {
        if (manager) manager->release();
        Settings::destroyInstance();
    }

    // The queued rows, oldest first: (id, json).
    std::vector<std::pair<int, std::string>> rows() {
        std::vector<std::pair<int, std::string>> found;
        KDDatabase::exec("test", manager->db, "SELECT id, json FROM logs ORDER BY id", nullptr,
                         [&found](sqlite3_stmt* statement) {
                             found.emplace_back(sqlite3_column_int(statement, 0),
                                                reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
                             return false;
                         });
        return found;
    }

    const int64_t now = 1700000000;
    std::string folder;
    KDKpiManager* manager = nullptr;
};

}  // namespace

TEST_F(KpiTest, LogEventQueuesOneCompactEventWithTheFieldsAndTheTime) {
    EXPECT_TRUE(std::filesystem::exists(folder + "/kpi.db"));
    EXPECT_TRUE(manager->logEvent({{"action", "set_font"}, {"font", "Noto Sans"}}));
    // The caller's own time stays; quotes and SQL in a value are stored as they are.
    EXPECT_TRUE(
        manager->logEvent({{"action", "edit_font"}, {"time_unix", "42"}, {"font", "x'); DROP TABLE logs; --\""}}));

    auto queued = rows();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].second, R"({"action":"set_font","font":"Noto Sans","time_unix":"1700000000"})");
    EXPECT_EQ(queued[1].second, R"({"action":"edit_font","font":"x'); DROP TABLE logs; --\"","time_unix":"42"})");
    EXPECT_LT(queued[0].first, queued[1].first);
}

TEST_F(KpiTest, EventsAreDroppedWhileServerUseIsOff) {
    struct Case {
        int32_t useCloud;
        const char* apiBaseUrl;
    };
    for (const Case& off : {Case{0, "http://127.0.0.1:9"}, Case{1, ""}, Case{1, "ftp://127.0.0.1"}}) {
        Settings::getInstance()->useCloud = off.useCloud;
        Settings::getInstance()->apiBaseUrl = off.apiBaseUrl;
        EXPECT_FALSE(manager->logEvent({{"action", "open_project"}})) << off.useCloud << " " << off.apiBaseUrl;
    }
    EXPECT_TRUE(rows().empty());
}

TEST_F(KpiTest, TheQueueOutlivesTheManagerAndEnqueueTakesObjectsAsTheyAre) {
    nlohmann::json usage = {{"action", "usage"}, {"date", "20231114"}};
    EXPECT_TRUE(manager->enqueueLog(usage));
    manager->release();
    manager = new KDKpiManager();
    ASSERT_TRUE(manager->open(folder));
    auto queued = rows();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].second, R"({"action":"usage","date":"20231114"})");
}

TEST(KpiOpenTest, AFolderThatCannotHoldTheFileFailsToOpen) {
    std::string blocked = testing_support::scratchDir() + "/file";
    { std::ofstream(blocked) << "x"; }
    auto* manager = new KDKpiManager();
    EXPECT_FALSE(manager->open(blocked));
    manager->release();
}
