/*
 * Checks how a user's settings travel between the JSON file and the object, how values kept per
 * server and overriding settings are resolved, and what happens to the user's database stores when
 * the signed-in state ends. The fixture points a fresh application context at a scratch folder,
 * and its helpers write a settings file, load a user from it and read the saved text back. Loading
 * happens once, when a user is made, so a file or application setting must be in place before
 * that. The store tests run one table of stores through creation, damage and refused writes.
 */
#include "platform/KDMovieListeners.h"
#include "services/KDUser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/Settings.h"
#include "services/KDHttpClient.h"
#include "services/KDKpiManager.h"
#include "services/KDNoticeManager.h"
#include "services/KDProductDatabase.h"
#include "services/KDUsageManager.h"
#include "services/KDUserBlockReportManager.h"
#include "support/FileFixtures.h"
#include "support/LogCapture.h"
#include "support/TestAppContext.h"
#include "support/TestPaths.h"

namespace {

using testing_support::writeFile;

constexpr const char* kServer = "https://api.kodara.test";

// An application context with its users and shared data folders in the test's scratch folder, and
// fresh application settings that name an API server.
class KDUserTest : public ::testing::Test {
protected:
    // The old settings instance is destroyed first, so nothing set by an earlier test remains; the
    // pointer kept here stays valid until TearDown destroys the new one.
    void SetUp() override {
        scratch = testing_support::scratchDir();
        Settings::destroyInstance();
        settings = Settings::getInstance();
        settings->apiBaseUrl = kServer;
        app = std::make_unique<TestAppContext>();
        app->setUsersDirectory(scratch + "/users");
        app->setUserDataDirectory(scratch + "/userdata");
    }

    void TearDown() override {
        // Users are released while the application context and the settings still exist. The HTTP
        // client is a singleton that setAppId changes, so its id and headers are cleared for the
        // next test.
        for (KDUser* user : made) user->release();
        app.reset();
        KDHttpClient* client = KDHttpClient::getInstance();
        client->appId.clear();
        client->clearDefaultHeaders();
        Settings::destroyInstance();
    }

    // A user as the application object makes one: constructed, then loaded.
    KDUser* user(const std::string& name = "taro") {
        // The fixture owns the reference from new and releases it in TearDown, so tests must not
        // release these users. The local hides the member of the same name, hence this->made
        // below.
        auto* made = new KDUser(name);
        // Loading counts as successful even with no file, with text that is no JSON object, or
        // with a name that cannot be a folder; tests for those cases come through here too.
        EXPECT_TRUE(made->loadSettings());
        this->made.push_back(made);
        return made;
    }

    std::string settingsPath(const std::string& name = "taro") const {
        return scratch + "/users/" + name + "/userdata/settings.json";
    }
    // Replaces taro's file and then makes another object from it; users made earlier keep the
    // values they loaded.
    KDUser* userWithFile(const std::string& text) {
        writeFile(settingsPath(), text);
        return user();
    }
    std::string savedText() const { return KDFileUtils::getStringFromFile(settingsPath()); }

    std::string scratch;
    Settings* settings = nullptr;
    std::unique_ptr<TestAppContext> app;
    // Holds one reference per user made through user().
    std::vector<KDUser*> made;
};

// The initial values of fields that a settings file can set. The app id is left out because it
// comes from the application settings and is checked separately.
void expectDefaults(const KDUser* user) {
    EXPECT_EQ(user->nickname, user->name);
    EXPECT_EQ(user->timeOverInSec, 0);
    EXPECT_TRUE(user->allowSharing);
    // -1 stands for no choice by the user, which leaves the decision to the application's setting;
    // see the tie-up test.
    EXPECT_EQ(user->allowTieUp, -1);
    EXPECT_FALSE(user->useCustomizedCamera);
    EXPECT_EQ(user->homeAccessCount, 0);
    EXPECT_EQ(user->lessonNo, 1);
    EXPECT_TRUE(user->autoPopupRecommend);
    EXPECT_FALSE(user->showVAList);
    EXPECT_FALSE(user->makeLocalVariable);
    EXPECT_EQ(user->perPageAssignments, 100);
    EXPECT_EQ(user->perPageMyWorks, 100);
    EXPECT_EQ(user->perPageQuest, 10);
    EXPECT_EQ(*user->serverValues, nlohmann::json::object());
}

}  // namespace

// ---- Folders ----

TEST_F(KDUserTest, SettingsLiveInTheUsersDataFolderOrTheSharedOneForTheAnonymousUser) {
    EXPECT_EQ(user("taro")->getSettingsPath(), settingsPath("taro"));
    EXPECT_EQ(user("taro")->getUserDataDirectory(), scratch + "/users/taro/userdata");
    EXPECT_EQ(user("")->getSettingsPath(), scratch + "/userdata/settings.json");
}

// Such a name gets an empty settings path and a failing save, yet the object is usable and has the
// application's app id.
TEST_F(KDUserTest, ANameThatCannotBeAFolderHasNoSettingsFile) {
    for (const char* name : {"..", "a/b", "."}) {
        KDUser* odd = user(name);
        EXPECT_EQ(odd->getSettingsPath(), "") << name;
        EXPECT_FALSE(odd->saveSettings()) << name;
        EXPECT_EQ(odd->appId, settings->appId) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch + "/users/settings.json"));
    EXPECT_FALSE(std::filesystem::exists(scratch + "/settings.json"));
}

// ---- Loading ----

TEST_F(KDUserTest, ANewUserHasTheInitialValuesAndTheApplicationsAppId) {
    // Set before the user is made, since the id is taken over while loading.
    settings->appId = "com.kodakuvo.school";
    KDUser* taro = user();
    EXPECT_EQ(taro->name, "taro");
    expectDefaults(taro);
    EXPECT_EQ(taro->appId, "com.kodakuvo.school");
    EXPECT_EQ(taro->level, 0);
    EXPECT_FALSE(taro->signedIn);
    EXPECT_EQ(taro->maxUploadMbytes, 20);
    EXPECT_DOUBLE_EQ(taro->remixShareThreshold, 0.5);
    // Loading must not create the file; it appears with the first save.
    EXPECT_FALSE(std::filesystem::exists(settingsPath()));
}

TEST_F(KDUserTest, TheApplicationObjectLoadsTheSettingsOfTheUsersItMakes) {
    writeFile(settingsPath(), R"({"lessonNo": "4"})");
    KDUser* taro = app->getUser("taro");
    ASSERT_NE(taro, nullptr);
    EXPECT_EQ(taro->lessonNo, 4);
    EXPECT_EQ(taro->getSettingsPath(), settingsPath());
}

TEST_F(KDUserTest, AFileThatIsNoObjectLeavesTheInitialValuesButTheAppIdIsTheApplications) {
    settings->appId = "com.kodakuvo.school";
    // The first two texts do not parse, and the lessonNo in the cut-off one must not leak through.
    // The other three are valid JSON but not objects.
    for (const char* text : {"", "{\"lessonNo\": 4", "[1, 2]", "\"text\"", "null"}) {
        writeFile(settingsPath(), text);
        KDUser* taro = user();
        expectDefaults(taro);
        EXPECT_EQ(taro->appId, "com.kodakuvo.school") << text;
    }
}

TEST_F(KDUserTest, ScalarsAreReadFromTextsWhateverKindAnOlderVersionWrote) {
    KDUser* taro = userWithFile(R"({"timeOverInSec": "600", "allowSharing": "0", "allowTieUp": 1,
        "useCustomizedCamera": true, "autoPopupRecommend": 0, "homeAccessCount": "  +12x", "lessonNo": "1.5",
        "showVAList": "1", "makeLocalVariable": 1, "appId": "com.school", "perPageAssignments": 20,
        "perPageMyWorks": "-3", "perPageQuest": "abc", "nickname": "Taro T."})");
    EXPECT_EQ(taro->timeOverInSec, 600);
    EXPECT_FALSE(taro->allowSharing);
    EXPECT_EQ(taro->allowTieUp, 1);
    EXPECT_TRUE(taro->useCustomizedCamera);
    EXPECT_FALSE(taro->autoPopupRecommend);
    // Number texts are read from the front: leading blanks and a plus sign are accepted and
    // reading stops at the first other character, so "  +12x" gives 12 and "1.5" gives 1.
    EXPECT_EQ(taro->homeAccessCount, 12);
    EXPECT_EQ(taro->lessonNo, 1);
    EXPECT_TRUE(taro->showVAList);
    EXPECT_TRUE(taro->makeLocalVariable);
    EXPECT_EQ(taro->appId, "com.school");
    EXPECT_EQ(taro->perPageAssignments, 20);
    // There is no range check, so -3 is kept. Text without a number gives 0, not the initial 10,
    // because the key is present and is a text.
    EXPECT_EQ(taro->perPageMyWorks, -3);
    EXPECT_EQ(taro->perPageQuest, 0);
    EXPECT_EQ(taro->nickname, "Taro T.");

    EXPECT_EQ(userWithFile(R"({"timeOverInSec": 600, "allowSharing": true})")->timeOverInSec, 600);
    EXPECT_TRUE(userWithFile(R"({"allowSharing": 1})")->allowSharing);
    EXPECT_FALSE(userWithFile(R"({"allowSharing": "yes"})")->allowSharing);
    // A number too large for the field stops at the largest 32-bit value instead of wrapping
    // around.
    EXPECT_EQ(userWithFile(R"({"lessonNo": "99999999999"})")->lessonNo, INT32_MAX);
}

TEST_F(KDUserTest, AKeyOfAnotherKindLeavesItsFieldUnchanged) {
    // Arrays and objects where a scalar belongs are skipped one by one, unlike an unreadable text
    // such as "abc", which sets 0. An empty appId text is also ignored, so a user is not left
    // without an id.
    KDUser* taro = userWithFile(R"({"timeOverInSec": [600], "allowSharing": {"v": "0"}, "allowTieUp": [],
        "lessonNo": {}, "showVAList": ["1"], "appId": ["x"], "serverValues": "none", "ids": [1],
        "perPageQuest": [5], "nickname": {"ja": "たろう"}})");
    expectDefaults(taro);
    EXPECT_EQ(taro->appId, settings->appId);
    EXPECT_EQ(userWithFile(R"({"appId": ""})")->appId, settings->appId);
}

TEST_F(KDUserTest, IdsOfAnOlderVersionSurviveOnlyWithoutServerValues) {
    // ids maps a server straight to a user id, the older form of the id inside serverValues. Texts
    // and numbers are carried over; the array under U is not.
    KDUser* alone = userWithFile(R"({"ids": {"S": "42", "T": 7, "U": ["9"]}})");
    EXPECT_EQ(alone->getServerUserId("S"), "42");
    EXPECT_EQ(alone->getServerUserId("T"), "7");  // a number arrives as text
    EXPECT_EQ(alone->getServerUserId("U"), "");

    // The mere presence of serverValues, even as an empty object, makes the loader drop ids, so an
    // outdated id cannot come back once the newer form has been written.
    KDUser* both = userWithFile(R"({"ids": {"S": "42"}, "serverValues": {}})");
    EXPECT_EQ(both->getServerUserId("S"), "");

    KDUser* replaced = userWithFile(R"({"ids": {"S": "42"}, "serverValues": {"S": {"id": "43", "reportToken": "r"}}})");
    EXPECT_EQ(replaced->getServerUserId("S"), "43");
    EXPECT_EQ(replaced->getServerValue("reportToken", "S"), "r");
}

// ---- Saving ----

TEST_F(KDUserTest, SavingTheInitialValuesWritesTheKeysThatAreAlwaysKept) {
    // The page sizes, useCustomizedCamera and appId are missing because they still have their
    // initial values. Flags are written as "1" or "0", and the untouched numbers here as numbers,
    // though a changed lessonNo is saved as text; the loader takes both kinds.
    ASSERT_TRUE(user()->saveSettings());
    EXPECT_EQ(savedText(), R"({"allowSharing":"1","allowTieUp":-1,"autoPopupRecommend":"1","homeAccessCount":0,)"
                           R"("lessonNo":1,"makeLocalVariable":"0","nickname":"taro","serverValues":{},)"
                           R"("showVAList":"0","timeOverInSec":0})");
}

TEST_F(KDUserTest, SavedSettingsLoadBackIntoANewUserObject) {
    KDUser* taro = user();
    taro->nickname = "Taro \"T\"";
    taro->timeOverInSec = 5400;
    taro->allowSharing = false;
    taro->allowTieUp = 0;
    taro->useCustomizedCamera = true;
    taro->homeAccessCount = 3;
    taro->lessonNo = 12;
    taro->autoPopupRecommend = false;
    taro->showVAList = true;
    taro->makeLocalVariable = true;
    taro->appId = "com.school";
    taro->perPageAssignments = 50;
    taro->perPageMyWorks = 25;
    taro->perPageQuest = 30;
    taro->setServerUserId("42");
    taro->setServerValue("reportToken", "rt", "https://other.test");
    // The level and the token belong to the signed-in state and must stay out of the file. The
    // token is searched for in the raw text, so it is found under whatever key it might be
    // written.
    taro->level = 1;
    taro->appToken = "secret";
    ASSERT_TRUE(taro->saveSettings());

    nlohmann::json saved = parseJson(savedText());
    EXPECT_EQ(saved["appId"], "com.school");
    EXPECT_EQ(saved["useCustomizedCamera"], "1");
    EXPECT_EQ(saved["perPageQuest"], "30");
    EXPECT_FALSE(saved.contains("level"));
    EXPECT_EQ(savedText().find("secret"), std::string::npos);

    // A second object has nothing but the file to read from, so each value below has made the trip
    // through it.
    KDUser* again = user();
    EXPECT_EQ(again->nickname, "Taro \"T\"");
    EXPECT_EQ(again->timeOverInSec, 5400);
    EXPECT_FALSE(again->allowSharing);
    EXPECT_EQ(again->allowTieUp, 0);
    EXPECT_TRUE(again->useCustomizedCamera);
    EXPECT_EQ(again->homeAccessCount, 3);
    EXPECT_EQ(again->lessonNo, 12);
    EXPECT_FALSE(again->autoPopupRecommend);
    EXPECT_TRUE(again->showVAList);
    EXPECT_TRUE(again->makeLocalVariable);
    EXPECT_EQ(again->appId, "com.school");
    EXPECT_EQ(again->perPageAssignments, 50);
    EXPECT_EQ(again->perPageMyWorks, 25);
    EXPECT_EQ(again->perPageQuest, 30);
    EXPECT_EQ(again->getServerUserId(), "42");
    EXPECT_EQ(again->getServerValue("reportToken", "https://other.test"), "rt");
    EXPECT_EQ(again->level, 0);
}

TEST_F(KDUserTest, TheAppIdIsSavedOnlyWhenItDiffersFromTheApplications) {
    KDUser* taro = user();
    taro->appId = settings->appId;
    ASSERT_TRUE(taro->saveSettings());
    // Leaving out the matching id lets the user follow the application if its id changes later.
    EXPECT_FALSE(parseJson(savedText()).contains("appId"));

    // Saved while the application had another id, it stays the user's own.
    settings->appId = "com.kodakuvo.partner";
    // The user still holds com.kodakuvo while the application now has com.kodakuvo.partner; the
    // two differ, so the id is written and the next user loads its own value.
    ASSERT_TRUE(taro->saveSettings());
    EXPECT_EQ(user()->appId, "com.kodakuvo");
}

TEST_F(KDUserTest, SavingReplacesTheWholeFile) {
    // The blanks make the old file longer than the new one, so a save that wrote over the start
    // without cutting the rest would leave text behind the new object. The folder listing below
    // also rules out a leftover temporary file.
    writeFile(settingsPath(), std::string(4096, ' ') + R"({"lessonNo": "7"})");
    KDUser* taro = user();
    EXPECT_EQ(taro->lessonNo, 7);
    taro->lessonNo = 8;
    ASSERT_TRUE(taro->saveSettings());
    EXPECT_EQ(parseJson(savedText())["lessonNo"], "8");
    EXPECT_EQ(KDFileUtils::listDirectory(scratch + "/users/taro/userdata"), std::vector<std::string>{"settings.json"});
}

TEST_F(KDUserTest, AFailedSaveKeepsTheValuesInMemory) {
    // A folder where the user data folder belongs: nothing can be written below it.
    writeFile(scratch + "/users/taro", "not a folder");
    // Loading still succeeds, with initial values, although the folder cannot exist; the failure
    // shows first in the save.
    KDUser* taro = user();
    taro->lessonNo = 5;
    EXPECT_FALSE(taro->saveSettings());
    EXPECT_EQ(taro->lessonNo, 5);
}

TEST_F(KDUserTest, SettersSaveOnlyWhenTheValueChanges) {
    KDUser* taro = user();
    struct Case {
        const char* what;
        std::function<void()> change;
        bool saves;
    };
    // The cases share one user and must run in this order: "off again" relies on the initial
    // false, and the repeated date on the case before it. A server value changes in memory without
    // a save, while the analysis date, itself kept as a server value, is saved by its own setter.
    const Case cases[] = {
        {"server value", [taro] { taro->setServerValue("reportToken", "r"); }, false},
        {"empty app id", [taro] { taro->setAppId(""); }, false},
        {"showVAList off again", [taro] { taro->setShowVAList(false); }, false},
        {"showVAList on", [taro] { taro->setShowVAList(true); }, true},
        {"makeLocalVariable off again", [taro] { taro->setMakeLocalVariable(false); }, false},
        {"makeLocalVariable on", [taro] { taro->setMakeLocalVariable(true); }, true},
        {"analysis date", [taro] { taro->setAnalysisLastUpdated("20261215"); }, true},
        {"same analysis date", [taro] { taro->setAnalysisLastUpdated("20261215"); }, false},
    };
    for (const Case& c : cases) {
        // With the file removed before each change, its existence afterwards tells whether that
        // change saved.
        std::filesystem::remove(settingsPath());
        c.change();
        EXPECT_EQ(std::filesystem::exists(settingsPath()), c.saves) << c.what;
    }
    EXPECT_TRUE(taro->showVAList);
    EXPECT_TRUE(taro->makeLocalVariable);
    EXPECT_EQ(taro->getServerValue("analysisLastUpdated"), "20261215");
}

// ---- Per-server values ----

TEST_F(KDUserTest, ServerValuesAreKeptPerServerAndTheEmptyServerIsTheApiServer) {
    KDUser* taro = user();
    // The result says whether the value changed. Leaving out the server means the configured API
    // server, so the third call, which names it, finds the same 42 and returns false.
    EXPECT_TRUE(taro->setServerValue("id", "42"));
    EXPECT_FALSE(taro->setServerValue("id", "42"));
    EXPECT_FALSE(taro->setServerValue("id", "42", kServer));
    EXPECT_TRUE(taro->setServerValue("id", "43", "https://other.test"));
    EXPECT_EQ(taro->getServerUserId(), "42");
    EXPECT_EQ(taro->getServerUserId(kServer), "42");
    EXPECT_EQ(taro->getServerUserId("https://other.test"), "43");
    EXPECT_EQ(taro->getServerValue("reportToken"), "");
    EXPECT_EQ(taro->getServerValue("id", "https://unknown.test"), "");
    taro->setServerUserId("44");
    EXPECT_EQ(taro->getServerValue("id"), "44");
}

TEST_F(KDUserTest, AServerEntryThatIsNoObjectIsReplacedAndValuesThatAreNoTextReadAsEmpty) {
    // The API server's entry is a text instead of an object, and the other server's id is an
    // array. Both read as empty rather than failing.
    KDUser* taro = userWithFile(R"({"serverValues": {"https://api.kodara.test": "42",
        "https://other.test": {"id": ["43"], "reportToken": "r"}}})");
    EXPECT_EQ(taro->getServerUserId(), "");
    EXPECT_EQ(taro->getServerUserId("https://other.test"), "");
    EXPECT_TRUE(taro->setServerValue("id", "42"));
    // Writing to the malformed entry replaces it with a fresh object. In the other entry just the
    // id is replaced, and the reportToken beside it survives.
    EXPECT_EQ((*taro->serverValues)[kServer], nlohmann::json({{"id", "42"}}));
    EXPECT_TRUE(taro->setServerValue("id", "43", "https://other.test"));
    EXPECT_EQ(taro->getServerValue("reportToken", "https://other.test"), "r");
}

// ---- Derived queries ----

TEST_F(KDUserTest, TheEffectiveAppIdPrefersTheParentalRecordThenTheServers) {
    // The sources are filled from the weakest to the strongest, so each step shows the new one
    // winning: the user's own id, then serverAppId, then the parental record.
    KDUser* taro = user();
    EXPECT_EQ(taro->getAppId(), settings->appId);
    taro->serverAppId = "com.server";
    EXPECT_EQ(taro->getAppId(), "com.server");
    settings->parentalControl.app_id = "com.parental";
    EXPECT_EQ(taro->getAppId(), "com.parental");
}

TEST_F(KDUserTest, SettingTheAppIdSavesItAndTellsTheHttpClient) {
    KDUser* taro = user();
    taro->setAppId("com.school");
    EXPECT_EQ(taro->appId, "com.school");
    EXPECT_EQ(KDHttpClient::getInstance()->appId, "com.school");
    // rfind with position 0 matches at the very start alone, so this checks that the cookie header
    // begins with the app id pair.
    EXPECT_EQ(KDHttpClient::getInstance()->getDefaultHeaders().at(KDHttpClient::kCookieHeader).rfind("app=com.school&", 0),
              0u);
    EXPECT_EQ(user()->appId, "com.school");
}

TEST_F(KDUserTest, TheDailyLimitTextInWholeMinutes) {
    struct Case {
        int32_t parental;
        int32_t own;
        const char* text;
    };
    // A parental value of 0 or more decides and a negative one falls through to the user's own: 0
    // with 600 is Unlimited, but -5 with 600 gives 600 / 60 = 10. The test for no limit looks at
    // the seconds before dividing, so 59 gives "0" while 0 gives "Unlimited".
    for (const Case& c : {Case{-1, 59, "0"}, Case{-1, 90, "1"}, Case{-1, 3600, "60"}, Case{-1, 0, "Unlimited"},
                          Case{-1, -30, "Unlimited"}, Case{120, 0, "2"}, Case{0, 600, "Unlimited"},
                          Case{-5, 600, "10"}}) {
        settings->parentalControl.time_over_in_sec = c.parental;
        KDUser* taro = user();
        taro->timeOverInSec = c.own;
        EXPECT_EQ(taro->getTimeOverText(), c.text) << c.parental << " " << c.own;
    }
}

TEST_F(KDUserTest, TieUpFollowsTheParentalRecordThenTheUserThenTheApplication) {
    struct Case {
        int32_t parental;
        int32_t own;
        int32_t application;
        bool allowed;
    };
    // -1 passes the question on, from the parental record to the user to the application. A
    // parental 0 beats a user's 1, and any nonzero choice such as 2 counts as allowed.
    for (const Case& c : {Case{-1, -1, 0, false}, Case{-1, -1, 1, true}, Case{-1, 0, 1, false}, Case{-1, 2, 0, true},
                          Case{0, 1, 1, false}, Case{1, 0, 0, true}}) {
        settings->parentalControl.allow_tie_up = c.parental;
        settings->allowTieUp = c.application;
        KDUser* taro = user();
        taro->allowTieUp = c.own;
        EXPECT_EQ(taro->isTieUpAllowed(), c.allowed) << c.parental << " " << c.own << " " << c.application;
    }
}

TEST_F(KDUserTest, StartedMoviesScrollPositionsAndLevel) {
    KDUser* taro = user();
    taro->onMovieStarted("intro");
    taro->onMovieStarted("intro");
    // The end of the movies does not empty the set of started ones; resetLoginState does that.
    // Starting the same movie twice leaves one entry.
    taro->onMoviesFinished();
    EXPECT_EQ(taro->startedMovies, std::set<std::string>{"intro"});

    taro->scrollPositions = {{"projects", 120.0f}, {"samples", 4.0f}};
    taro->clearScrollPosition("projects");
    taro->clearScrollPosition("missing");
    EXPECT_EQ(taro->scrollPositions, (std::map<std::string, float>{{"samples", 4.0f}}));

    EXPECT_TRUE(taro->isStudent());
    taro->level = 1;
    EXPECT_FALSE(taro->isStudent());
}

// ---- Stores and the end of the signed-in state ----

TEST_F(KDUserTest, ResettingTheLoginStateEndsTheSignedInStoresAndKeepsProductsAndAttachments) {
    engine::HeadlessDirector::setUp();
    KDUser* taro = user();
    KDUserBlockReportManager* blocked = taro->getUserBlockReportManager();
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(taro->getUserBlockReportManager(), blocked);
    EXPECT_TRUE(KDFileUtils::isFileExist(scratch + "/users/taro/userdata/user_block_report.db"));
    blocked->blockUser("tok", "Aki");
    KDProductDatabase* products = taro->getProductDatabase();
    ASSERT_NE(products, nullptr);
    // The mocked clock is moved by 90 seconds between beginTime and the reset, giving the usage
    // store a period of known length.
    settings->mockTime = 1700000000;
    KDUsageManager* usage = taro->getUsageManager();
    ASSERT_NE(usage, nullptr);
    usage->beginTime();
    settings->mockTime = 1700000090;
    taro->signedIn = true;
    taro->level = 1;
    taro->serverLevel = 1;
    taro->scrollPositions["projects"] = 3.0f;
    taro->questScrollPositions[2] = 1.0f;
    taro->onMovieStarted("intro");

    // The user drops its usage and block stores here, so the pointers usage and blocked must not
    // be used afterwards. The product store stays open and keeps its address.
    taro->resetLoginState();
    EXPECT_EQ(taro->usageManager, nullptr);
    EXPECT_EQ(taro->userBlockReportManager, nullptr);
    EXPECT_EQ(taro->kpiManager, nullptr);
    EXPECT_EQ(taro->projectManager, nullptr);
    EXPECT_EQ(taro->productDatabase, products);
    EXPECT_FALSE(taro->signedIn);
    EXPECT_EQ(taro->level, 0);
    EXPECT_EQ(taro->serverLevel, 0);
    EXPECT_TRUE(taro->scrollPositions.empty());
    EXPECT_TRUE(taro->questScrollPositions.empty());
    EXPECT_TRUE(taro->startedMovies.empty());

    // The period was ended and written; fresh stores open on the same files.
    KDUsageManager* again = taro->getUsageManager();
    ASSERT_NE(again, nullptr);
    again->beginTime();
    // 1700000090 - 1700000000 = 90: the reset ended the open period and wrote it, and the new
    // store read it back from the file.
    EXPECT_EQ(again->todaySeconds, 90);
    again->endTime();
    ASSERT_NE(taro->getUserBlockReportManager(), nullptr);
    EXPECT_TRUE(taro->getUserBlockReportManager()->isBlockedUser("tok"));
    engine::HeadlessDirector::reset();
}

TEST_F(KDUserTest, FinishingASignOutCallsItsCompletionOnceAndResets) {
    KDUser* taro = user();
    taro->signedIn = true;
    // Without a completion set, finishing a sign-out still resets the state.
    taro->finishSignOut();
    EXPECT_FALSE(taro->signedIn);

    int calls = 0;
    taro->signedIn = true;
    taro->signOutCallback = [&calls, taro] {
        ++calls;
        EXPECT_TRUE(taro->signedIn);   // the completion runs before the reset
    };
    taro->finishSignOut();
    EXPECT_EQ(calls, 1);
    // The completion is cleared after its call, so a later sign-out cannot run it again.
    EXPECT_FALSE(taro->signOutCallback);
    EXPECT_FALSE(taro->signedIn);
}

TEST_F(KDUserTest, AUserThatGoesLeavesTheMovieListeners) {
    // Made without the fixture's helper so that the release below drops the last reference. If a
    // destroyed user stayed registered, the listeners would be left with a dangling pointer.
    auto* taro = new KDUser("taro");
    KDMovieListeners::get().addMovieDelegate(taro);
    ASSERT_TRUE(KDMovieListeners::get().hasMovieDelegate(taro));
    taro->release();
    EXPECT_FALSE(KDMovieListeners::get().hasMovieDelegate(taro));
}

// ---- Every store of the user: files of the owner only, damaged and refusing files ----

namespace {

// One store the user makes on first use: its file, its getter, and a write that reports whether it went.
struct StoreCase {
    const char* file;
    std::function<KDDatabase*(KDUser*)> get;
    // Casts the base pointer down to the concrete store, so it may be given only what get of the
    // same case returned.
    std::function<bool(KDDatabase*)> write;
};

std::vector<StoreCase> storeCases() {
    return {
        {"usage.db", [](KDUser* user) -> KDDatabase* { return user->getUsageManager(); },
         [](KDDatabase* store) { return static_cast<KDUsageManager*>(store)->insertTeacherToken("code"); }},
        {"kpi.db", [](KDUser* user) -> KDDatabase* { return user->getKpiManager(); },
         [](KDDatabase* store) { return static_cast<KDKpiManager*>(store)->logEvent({{"action", "set_star"}}); }},
        {"notices.db", [](KDUser* user) -> KDDatabase* { return user->getNoticeManager(); },
         [](KDDatabase* store) { return static_cast<KDNoticeManager*>(store)->saveNotice({{"id", "1"}}); }},
        {"products.db", [](KDUser* user) -> KDDatabase* { return user->getProductDatabase(); },
         [](KDDatabase* store) {
             KDProductDatabase::Product product;
             product.barcode = "4901234567894";
             return static_cast<KDProductDatabase*>(store)->storeProduct(product);
         }},
        {"user_block_report.db", [](KDUser* user) -> KDDatabase* { return user->getUserBlockReportManager(); },
         [](KDDatabase* store) {
             // blockUser gives no result to go by here, so success is judged by asking for the
             // author again.
             auto* blocked = static_cast<KDUserBlockReportManager*>(store);
             blocked->blockUser("tok", "Aki");
             return blocked->isBlockedUser("tok");
         }},
    };
}

int modeOf(const std::string& path) {
    // The mask drops the file type and keeps the permission bits, so the result can be compared
    // with 0600; a file that cannot be examined gives -1, which no mode equals.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 0777) : -1;
}

}  // namespace

TEST_F(KDUserTest, EveryStoreFileAndTheSettingsFileAreMadeForTheOwnerOnly) {
    engine::HeadlessDirector::setUp();
    settings->useCloud = 1;
    KDUser* taro = user();
    const std::string folder = scratch + "/users/taro/userdata/";
    for (const StoreCase& store : storeCases()) {
        KDDatabase* opened = store.get(taro);
        ASSERT_NE(opened, nullptr) << store.file;
        // The mode is checked after a write, when the store has been both created and used.
        EXPECT_TRUE(store.write(opened)) << store.file;
        EXPECT_EQ(modeOf(folder + store.file), 0600) << store.file;
    }
    ASSERT_TRUE(taro->saveSettings());
    EXPECT_EQ(modeOf(settingsPath()), 0600);
    ASSERT_TRUE(taro->saveSettings());   // the rewrite keeps the mode
    EXPECT_EQ(modeOf(settingsPath()), 0600);
    taro->resetLoginState();
    engine::HeadlessDirector::reset();
}

TEST_F(KDUserTest, ADamagedStoreFileIsReportedAndTheUserGoesOnWithoutThatStore) {
    engine::HeadlessDirector::setUp();
    KDUser* taro = user();
    const std::string folder = scratch + "/users/taro/userdata/";
    for (const StoreCase& store : storeCases()) {
        // The damaged file has to be in place before the getter is first called, because the
        // getter opens the store.
        writeFile(folder + store.file, std::string(2048, 'x'));
        LogCapture log;
        EXPECT_EQ(store.get(taro), nullptr) << store.file;
        EXPECT_TRUE(log.contains("err=26")) << store.file;   // not a database
        EXPECT_TRUE(log.contains("migration failed")) << store.file;
        // A failed open is not remembered, which is what lets the user pick up a repaired file
        // later without being made anew.
        EXPECT_EQ(store.get(taro), nullptr) << store.file;   // tried again, still damaged
    }
    // The user still works: the settings are written and the login state ends.
    EXPECT_TRUE(taro->saveSettings());
    taro->resetLoginState();
    // A file put right is taken by the next call.
    for (const StoreCase& store : storeCases()) {
        // Removing the damaged file is enough: the getter then creates a new store.
        std::filesystem::remove(folder + store.file);
        EXPECT_NE(store.get(taro), nullptr) << store.file;
    }
    taro->resetLoginState();
    engine::HeadlessDirector::reset();
}

TEST_F(KDUserTest, AStoreWhoseFileRefusesWritesReportsEachWriteAsFailed) {
    engine::HeadlessDirector::setUp();
    settings->useCloud = 1;
    KDUser* taro = user();
    for (const StoreCase& store : storeCases()) {
        KDDatabase* opened = store.get(taro);
        ASSERT_NE(opened, nullptr) << store.file;
        // What a read-only file gives a writer (the tests may run as root, whom file modes do not stop).
        ASSERT_TRUE(KDDatabase::exec("test", opened->db, "PRAGMA query_only = ON"));
        LogCapture log;
        EXPECT_FALSE(store.write(opened)) << store.file;
        EXPECT_TRUE(log.contains("err=8")) << store.file;   // read-only
    }
    // Reads still answer.
    EXPECT_EQ(taro->getNoticeManager()->countUnread("en"), 0);
    EXPECT_FALSE(taro->getUsageManager()->hasTeacherToken("code"));
    taro->resetLoginState();
    engine::HeadlessDirector::reset();
}

TEST_F(KDUserTest, TheNoticeStoreIsKeptUntilTheLoginStateEnds) {
    KDUser* taro = user();
    KDNoticeManager* notices = taro->getNoticeManager();
    ASSERT_NE(notices, nullptr);
    EXPECT_EQ(taro->getNoticeManager(), notices);
    // The time is given as text and read back as the number 99. After the reset it can only come
    // from the file, as the store object is gone.
    ASSERT_TRUE(notices->saveNotice({{"id", "3"}, {"updated_at", "99"}}));
    taro->resetLoginState();
    EXPECT_EQ(taro->noticeManager, nullptr);
    KDNoticeManager* again = taro->getNoticeManager();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getLastNoticed(), 99);
}
