// What KDUser gives the choosing and preparing of a user: which names can be folders, and a user whose
// signed-in state ends leaves no timer of its stores behind.
#include "services/KDUser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/Settings.h"
#include "services/KDKpiManager.h"
#include "services/KDUsageManager.h"
#include "support/TestAppContext.h"
#include "support/TestPaths.h"

namespace {

TEST(KDUserPreparation, OnlyNamesThatStandAsFolderNamesAreUsable) {
    struct Case {
        std::string name;
        bool usable;
    };
    for (const Case& c : {Case{"Ken", true}, Case{"ゆうき", true}, Case{"a b", true}, Case{"....etc", true},
                          Case{"", false}, Case{".", false}, Case{"..", false}, Case{"a/b", false},
                          Case{"/", false}, Case{"a\\b", false}, Case{std::string("a\0b", 3), false},
                          Case{"a:b", false}, Case{"a\nb", false}, Case{"_", true},
                          Case{std::string(255, 'a'), true}, Case{std::string(256, 'a'), false}}) {
        EXPECT_EQ(KDUser::isUsableName(c.name), c.usable) << c.name;
    }
}

TEST(KDUserPreparation, EndingTheSignedInStateStopsTheStoresTimers) {
    engine::HeadlessDirector::setUp();
    const std::string scratch = testing_support::scratchDir();
    Settings::destroyInstance();
    {
        TestAppContext app;
        app.setUsersDirectory(scratch + "/users");
        app.setUserDataDirectory(scratch + "/userdata");
        KDUser* user = app.getUser("Ken");
        KDUsageManager* usage = user->getUsageManager();
        KDKpiManager* log = user->getKpiManager();
        ASSERT_NE(usage, nullptr);
        ASSERT_NE(log, nullptr);
        engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
        usage->beginTime();
        // The upload timer as the welcome screens start it; a pending upload keeps the queue alive.
        scheduler->schedule([](float) {}, log, 60.0f, false, "KPIManager");
        log->retain();
        ASSERT_TRUE(scheduler->isScheduled("UsageManager", usage));
        user->resetLoginState();
        EXPECT_FALSE(scheduler->isScheduled("KPIManager", log));
        EXPECT_EQ(user->kpiManager, nullptr);
        log->release();
    }
    engine::HeadlessDirector::reset();
    Settings::destroyInstance();
}

}  // namespace
