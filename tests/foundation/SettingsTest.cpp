/*
 * Runs Settings against scratch folders to check how its values are layered: the shipped settings,
 * the user's overrides on top, then environment variables for one run. The tests write files, load
 * an instance with getInstance() or restart(), and compare its fields or the exact text that
 * save() writes. Later groups cover the content catalogue, built from contents.json plus home
 * tabs, and parental control, whose entries count only with a matching token inside their time
 * window. The instance, documents folder, device id, language and log switch are shared by the
 * whole process, so the fixture resets them, and files must be in place before the load that
 * should see them.
 */
#include "foundation/Settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "foundation/KDTextUtils.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"

namespace {

using testing_support::writeFile;

std::string readText(const std::string& path) {
    return KDFileUtils::getStringFromFile(path);
}

// A documents folder and a resource folder of the test's own; every test starts without an instance.
class SettingsTest : public ::testing::Test {
protected:
    // The old instance goes before the documents folder is set, because setting the folder makes a
    // live instance read its files.
    void SetUp() override {
        std::string dir = testing_support::scratchDir();
        documents = dir + "/Documents/";
        resources = dir + "/resources/";
        std::filesystem::create_directories(documents);
        std::filesystem::create_directories(resources + "custom");
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(resources);
        Settings::destroyInstance();
        Settings::setDocumentsDirectory(documents);
    }
    // The instance is destroyed first, so that clearing the folder and device id acts on no live
    // object. The language and log switch are reset because single tests change them and later
    // tests expect English and no logging.
    void TearDown() override {
        Settings::destroyInstance();
        Settings::setDocumentsDirectory("");
        Settings::setDeviceId("");
        engine::FileUtils::destroyInstance();
        setInterfaceLanguage(languageCodeEnglish);
        KDLog_SetEnabled(false);
    }

    void shipSettings(const std::string& text) { writeFile(resources + "custom/settings.json", text); }
    void shipContents(const std::string& text) { writeFile(resources + "custom/contents.json", text); }
    // The folder already ends in a slash; the doubled slash still names the same file.
    void writeMySettings(const std::string& text) { writeFile(documents + "/my-settings.json", text); }
    std::string mySettings() { return readText(documents + "/my-settings.json"); }
    // The settings as the next run of the program would find them.
    Settings* restart() {
        // Pointers from an earlier getInstance() belong to the destroyed instance, so callers must
        // go on with the returned one.
        Settings::destroyInstance();
        return Settings::getInstance();
    }

    std::string documents;
    std::string resources;
};

std::vector<std::string> namesOf(const std::vector<Settings::Content>& entries) {
    // Catalogue order is kept, so comparing these lists checks the order of the entries too.
    std::vector<std::string> names;
    for (const Settings::Content& entry : entries) names.push_back(entry.name);
    return names;
}

}  // namespace

TEST_F(SettingsTest, ShippedFileIsCopiedUnlessTheDocumentsCopyIsLocked) {
    shipSettings(R"({"webUrl": "https://shipped.example"})");
    EXPECT_EQ(Settings::getInstance()->webUrl, "https://shipped.example");
    EXPECT_EQ(readText(documents + "/settings.json"), R"({"webUrl": "https://shipped.example"})");

    // Without a lock file, an edit to the documents copy lasts only until the next start, when the
    // shipped text replaces it.
    writeFile(documents + "/settings.json", R"({"webUrl": "https://local.example"})");
    EXPECT_EQ(restart()->webUrl, "https://shipped.example");

    writeFile(documents + "/settings.json", R"({"webUrl": "https://local.example"})");
    // An empty lock file is enough, since its presence is what counts. The shipped text is changed
    // as well, to show that neither the value nor the file follows it any more.
    writeFile(documents + "/settings.json.lock", "");
    shipSettings(R"({"webUrl": "https://changed.example"})");
    EXPECT_EQ(restart()->webUrl, "https://local.example");
    EXPECT_EQ(readText(documents + "/settings.json"), R"({"webUrl": "https://local.example"})");
}

TEST_F(SettingsTest, MissingResourceKeepsTheDocumentsCopyAndNoFileGivesDefaults) {
    EXPECT_EQ(Settings::getInstance()->connectTimeout, 30);
    EXPECT_EQ(Settings::getInstance()->appId, "com.kodakuvo");
    // Falling back to defaults must not leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(documents + "/settings.json"));

    writeFile(documents + "/settings.json", R"({"connectTimeout": 12})");
    EXPECT_EQ(restart()->connectTimeout, 12);
}

TEST_F(SettingsTest, NoFileIsTouchedWhileTheDocumentsFolderIsUnknown) {
    shipSettings(R"({"proxy": "shipped:8080"})");
    // SetUp has already set a folder, so the instance is dropped and the folder cleared before a
    // new one is made.
    Settings::destroyInstance();
    Settings::setDocumentsDirectory("");
    Settings* settings = Settings::getInstance();
    EXPECT_EQ(settings->proxy, "");
    settings->setProxy("other:1");
    settings->save();
    // Joining an empty folder with "/settings.json" would name a file at the root of the disk, so
    // these paths must stay unused.
    EXPECT_FALSE(std::filesystem::exists("/settings.json"));
    EXPECT_FALSE(std::filesystem::exists("/my-settings.json"));
    EXPECT_FALSE(std::filesystem::exists("/contents.json"));

    // Once the folder is known the files are read, and what was set in the meantime is overridden.
    Settings::setDocumentsDirectory(documents);
    // Setting the folder reloads the live instance, so the same pointer now shows "shipped:8080"
    // in place of "other:1".
    EXPECT_EQ(settings->proxy, "shipped:8080");
    EXPECT_EQ(settings->shippedApiBaseUrl, settings->apiBaseUrl);
}

TEST_F(SettingsTest, ReadsKeysInEitherFormAndIgnoresOtherShapes) {
    shipSettings(R"({"teacherMode": "2", "connectTimeout": "12abc", "cacheMbytes": "lots", "cacheDays": [3],
                     "webUrl": {"x": 1}, "supportMail": "help@kodara.example", "volumeBGM": "0.25",
                     "volumeSE": 0.5, "useCloud": 0, "fontName": "", "allowTieUp": false,
                     "unlockSequence": "4444333322221111"})");
    Settings* settings = Settings::getInstance();
    // Numbers given as text are read up to the first character that does not fit: "2" gives 2,
    // "12abc" gives 12 and "lots" gives 0. An array or object is ignored, so cacheDays keeps its
    // default 14 and webUrl stays empty. The boolean false reads as 0 for a number.
    EXPECT_EQ(settings->teacherMode, 2);
    EXPECT_EQ(settings->connectTimeout, 12);
    EXPECT_EQ(settings->cacheMbytes, 0);
    EXPECT_EQ(settings->cacheDays, 14);
    EXPECT_EQ(settings->webUrl, "");
    EXPECT_EQ(settings->supportMail, "help@kodara.example");
    EXPECT_FLOAT_EQ(settings->volumeBGM, 0.25f);
    EXPECT_FLOAT_EQ(settings->volumeSE, 0.5f);
    EXPECT_EQ(settings->useCloud, 0);
    EXPECT_EQ(settings->allowTieUp, 0);
    EXPECT_EQ(settings->unlockSequence, "4444333322221111");
}

TEST_F(SettingsTest, BrokenFilesLeaveTheValuesReadBefore) {
    shipSettings(R"({"connectTimeout": 40})");
    // Text that does not parse must leave the shipped 40 in place instead of resetting it to the
    // default 30.
    writeMySettings("{not json");
    EXPECT_EQ(Settings::getInstance()->connectTimeout, 40);
    // This one parses, but its top level is an array, so the 50 inside it is not looked at.
    writeMySettings(R"([{"connectTimeout": 50}])");
    EXPECT_EQ(restart()->connectTimeout, 40);
}

TEST_F(SettingsTest, ApiBaseUrlLosesOneFinalSlash) {
    shipSettings(R"({"apiBaseUrl": "https://api.kodara.example/"})");
    Settings* settings = Settings::getInstance();
    EXPECT_EQ(settings->apiBaseUrl, "https://api.kodara.example");
    EXPECT_EQ(settings->shippedApiBaseUrl, "https://api.kodara.example");
    // Just one slash is removed, so "//" at the end leaves "/".
    shipSettings(R"({"apiBaseUrl": "https://api.kodara.example//"})");
    EXPECT_EQ(restart()->apiBaseUrl, "https://api.kodara.example/");
    EXPECT_EQ(stripTrailingSlash(""), "");
    EXPECT_EQ(stripTrailingSlash("/"), "");
}

TEST_F(SettingsTest, OverridesWinAndOnlyChangedKeysAreWritten) {
    shipSettings(R"({"connectTimeout": "60", "appId": "com.kodakuvo"})");
    writeMySettings(R"({"connectTimeout": 45})");
    Settings* settings = Settings::getInstance();
    // Three values compete here: the default 30, the shipped 60 and the override 45, which wins.
    EXPECT_EQ(settings->connectTimeout, 45);
    // 30 is the built-in default, so save() leaves the key out and drops the old 45. The next
    // start then finds nothing above the shipped "60" and yields 60, not 30.
    settings->connectTimeout = 30;
    settings->save();
    // allowTieUp and useCloud are written even when untouched. Comparing the whole text also shows
    // that no other key slipped in.
    EXPECT_EQ(mySettings(), R"({"allowTieUp":1,"useCloud":1})");
    EXPECT_EQ(restart()->connectTimeout, 60);
}

TEST_F(SettingsTest, SaveWritesEachKeyByItsRule) {
    shipSettings(R"({"apiBaseUrl": "https://api.kodara.example", "contestUrl": "https://contest.kodara.example"})");
    Settings* settings = Settings::getInstance();
    // Addresses that still equal the shipped ones are not written as overrides.
    settings->save();
    EXPECT_EQ(mySettings(), R"({"allowTieUp":1,"useCloud":1})");

    // The final slash is saved as it was set and goes away only on loading, as the restart below
    // shows.
    settings->apiBaseUrl = "https://staging.kodara.example/";
    // An emptied address produces no key in the saved text.
    settings->contestUrl = "";
    settings->classroomUrl = "https://classroom.kodara.example";
    settings->appId = "com.kodakuvo.partner";
    // With -1 the otherwise constant allowTieUp key is left out.
    settings->allowTieUp = -1;
    settings->proxy = "proxy:3128";
    settings->cacheMbytes = 10;
    settings->cacheDays = 1;
    settings->presignedPost = true;
    settings->volumeBGM = 0.5f;
    settings->volumeSE = 0.7f;   // "%.17g": 0.69999998807907104, not the shortest 0.699999988079071
    settings->fontName = "M+ 1p";
    settings->logSwitch = 0;
    // These last three fields have no key in the saved text, so teacherMode is back at 0 after the
    // restart.
    settings->teacherMode = 2;
    settings->webUrl = "https://web.kodara.example";
    settings->supportMail = "a@kodara.example";
    settings->save();
    // Keys are sorted by character code, which puts "KDLog" before the lower-case names. The
    // boolean presignedPost is saved as the text "1".
    EXPECT_EQ(mySettings(),
              R"({"KDLog":0,"apiBaseUrl":"https://staging.kodara.example/","appId":"com.kodakuvo.partner",)"
              R"("cacheDays":1,"cacheMbytes":10,"classroomUrl":"https://classroom.kodara.example",)"
              R"("fontName":"M+ 1p","presignedPost":"1","proxy":"proxy:3128","useCloud":1,"volumeBGM":0.5,)"
              R"("volumeSE":0.69999998807907104})");
    // A save must not leave a temporary file next to the settings.
    for (const std::string& name : KDFileUtils::listDirectory(documents)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;

    Settings* next = restart();
    // Compared without tolerance: 17 significant digits are enough to get exactly the same float
    // back.
    EXPECT_EQ(next->volumeSE, 0.7f);
    EXPECT_EQ(next->apiBaseUrl, "https://staging.kodara.example");
    // The shipped address stays available although the user's own address overrides it.
    EXPECT_EQ(next->shippedApiBaseUrl, "https://api.kodara.example");
    EXPECT_TRUE(next->presignedPost);
    EXPECT_EQ(next->teacherMode, 0);
}

TEST_F(SettingsTest, TheEnvironmentNamesTheServerAndItsCertificatesForTheRunOnly) {
    shipSettings(R"({"apiBaseUrl": "https://api.kodara.example"})");
    writeMySettings(R"({"apiBaseUrl": "https://staging.kodara.example", "trustedCertificates": "/etc/kodara/ca.pem"})");
    EXPECT_EQ(Settings::getInstance()->trustedCertificates, "/etc/kodara/ca.pem");

    // The final slash here shows that an address from the environment is stripped just like one
    // from a file.
    setenv("KODARA_API_BASE_URL", "https://127.0.0.1:8443/", 1);
    setenv("KODARA_TRUSTED_CERTIFICATES", "/tmp/test-ca.pem", 1);
    Settings* settings = restart();
    // The variables are read during the load, so they can be removed at once. Doing it before the
    // checks keeps them out of other tests.
    unsetenv("KODARA_API_BASE_URL");
    unsetenv("KODARA_TRUSTED_CERTIFICATES");
    EXPECT_EQ(settings->apiBaseUrl, "https://127.0.0.1:8443");
    EXPECT_EQ(settings->trustedCertificates, "/tmp/test-ca.pem");
    EXPECT_EQ(settings->shippedApiBaseUrl, "https://api.kodara.example");
    settings->proxy = "proxy:3128";
    settings->save();
    // Saving must not make the run's values permanent: the file keeps the address and certificate
    // path it had, and gains only the proxy.
    EXPECT_EQ(mySettings(), R"({"allowTieUp":1,"apiBaseUrl":"https://staging.kodara.example","proxy":"proxy:3128",)"
                            R"("trustedCertificates":"/etc/kodara/ca.pem","useCloud":1})");

    // A value the user sets while the environment's stands is saved.
    settings->apiBaseUrl = "https://other.kodara.example";
    // The address now differs from the one the environment gave, so it counts as the user's choice
    // and replaces the staging address in the file.
    settings->save();
    EXPECT_EQ(restart()->apiBaseUrl, "https://other.kodara.example");
}

TEST_F(SettingsTest, PresignedPostIsOnlyTheTextOne) {
    // The value is turned into text and compared with "1". The boolean true becomes "1" and
    // passes, while the text "true" stays "true" and fails.
    const std::pair<const char*, bool> cases[] = {
        {R"("true")", false}, {"true", true}, {R"("1")", true}, {"1", true}, {"0", false}, {R"("yes")", false},
    };
    for (const auto& c : cases) {
        shipSettings(std::string(R"({"presignedPost": )") + c.first + "}");
        EXPECT_EQ(restart()->presignedPost, c.second) << c.first;
    }
}

TEST_F(SettingsTest, LogSwitchFollowsTheLastFileThatHasIt) {
    std::vector<std::string> lines;
    // The sink holds a reference to the local list, so it must be removed before the test ends.
    // That happens ahead of the ASSERT, which could leave the function early.
    engine::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
    shipSettings(R"({"KDLog": "1"})");
    writeMySettings(R"({"KDLog": "0"})");
    Settings* settings = Settings::getInstance();
    engine::setLogSink(nullptr);
    EXPECT_FALSE(KDLog_IsEnabled());
    EXPECT_EQ(settings->logSwitch, 0);
    ASSERT_GE(lines.size(), 2u);
    // Each file that has the key applies it as it is read: first the shipped "1", then the user's
    // "0", which stands at the end.
    EXPECT_NE(lines[0].find("KDLog_SetEnabled(true)"), std::string::npos);
    EXPECT_NE(lines[1].find("KDLog_SetEnabled(false)"), std::string::npos);
}

TEST_F(SettingsTest, SettersSaveOnlyChanges) {
    shipSettings(R"({"proxy": "p:1"})");
    Settings* settings = Settings::getInstance();
    // Both values equal the current ones, so no file may appear.
    settings->setProxy("p:1");
    settings->setFontName("");
    EXPECT_FALSE(std::filesystem::exists(documents + "/my-settings.json"));
    // A real change is written by the setter itself, with no call to save().
    settings->setProxy("p:2");
    EXPECT_EQ(mySettings(), R"({"allowTieUp":1,"proxy":"p:2","useCloud":1})");
    settings->setFontName("Noto Sans");
    EXPECT_EQ(mySettings(), R"({"allowTieUp":1,"fontName":"Noto Sans","proxy":"p:2","useCloud":1})");
}

TEST_F(SettingsTest, ServerTestsLookAtTheHttpPrefix) {
    Settings* settings = Settings::getInstance();
    struct Case {
        const char* url;
        bool passes;
    };
    for (const Case& c : {Case{"https://a", true}, Case{"http", true}, Case{"httpfoo", true}, Case{"htt", false},
                          Case{"HTTP://a", false}, Case{"", false}, Case{"ftp://a", false}}) {
        SCOPED_TRACE(c.url);
        settings->useCloud = 1;
        // One address in all five fields lets each case drive all five tests at once.
        settings->apiBaseUrl = settings->webUrl = settings->contestUrl = settings->classroomUrl = c.url;
        settings->shippedApiBaseUrl = c.url;
        EXPECT_EQ(settings->isServerEnabled(), c.passes);
        EXPECT_EQ(settings->hasWebUrl(), c.passes);
        EXPECT_EQ(settings->hasContestUrl(), c.passes);
        EXPECT_EQ(settings->hasClassroomUrl(), c.passes);
        EXPECT_EQ(settings->hasShippedApiUrl(), c.passes);
        // Switching the cloud off disables the four tests of current addresses, but
        // hasShippedApiUrl() looks at the address alone.
        settings->useCloud = 0;
        EXPECT_FALSE(settings->isServerEnabled());
        EXPECT_FALSE(settings->hasWebUrl());
        EXPECT_FALSE(settings->hasContestUrl());
        EXPECT_FALSE(settings->hasClassroomUrl());
        EXPECT_EQ(settings->hasShippedApiUrl(), c.passes);
    }
}

TEST_F(SettingsTest, PartnerEditionBySuffix) {
    Settings* settings = Settings::getInstance();
    EXPECT_FALSE(settings->isPartnerEdition());
    // The suffix includes its dot: ".oem" alone matches, while "oem" does not, and "partners" goes
    // on past ".partner".
    for (const char* appId : {"com.kodakuvo.partner", "com.kodakuvo.oem", ".oem"}) {
        settings->appId = appId;
        EXPECT_TRUE(settings->isPartnerEdition()) << appId;
    }
    for (const char* appId : {"oem", "com.kodakuvo.partners", ""}) {
        settings->appId = appId;
        EXPECT_FALSE(settings->isPartnerEdition()) << appId;
    }
}

TEST_F(SettingsTest, ShippedResourcesLoad) {
    // Loads the real resources of the source tree, so an edit to those files can fail here.
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources");
    Settings* settings = restart();
    EXPECT_TRUE(settings->hasShippedApiUrl());
    EXPECT_EQ(settings->appId, "com.kodakuvo");
    EXPECT_EQ(settings->logSwitch, 0);
    EXPECT_FALSE(settings->presignedPost);
    // The map's operator[] would insert an empty entry for a missing key, so presence is checked
    // first.
    ASSERT_NE(settings->contentMap.count(projectsKind), 0u);
    EXPECT_EQ(settings->contentMap[projectsKind].type, Settings::MINE);
    EXPECT_TRUE(settings->hasMineContent());
    settings->save();
    // KDLog is saved here because the shipped file sets it; the same save without that key writes
    // only the other two.
    EXPECT_EQ(mySettings(), R"({"KDLog":0,"allowTieUp":1,"useCloud":1})");
}

// ---- content catalogue

TEST_F(SettingsTest, EmptyCatalogueHoldsTheTabsThatApply) {
    // With no entries of its own, the catalogue shows just the tabs that the addresses switch on:
    // three for the API and one for the classroom, in that order.
    shipContents("[]");
    struct Case {
        const char* settings;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"{}", {}},
        {R"({"apiBaseUrl": "https://api.kodara.example"})", {"works", "featured", "favorites"}},
        {R"({"classroomUrl": "https://classroom.kodara.example"})", {"assignments"}},
        {R"({"apiBaseUrl": "https://a", "classroomUrl": "https://c"})", {"works", "featured", "favorites", "assignments"}},
    };
    for (const Case& c : cases) {
        shipSettings(c.settings);
        Settings* settings = restart();
        EXPECT_EQ(namesOf(settings->contents), c.names) << c.settings;
        EXPECT_EQ(settings->contentMap.size(), c.names.size());
    }
    // The instance of the last case is still alive. It has both addresses, so index 3 is the
    // assignments tab.
    EXPECT_EQ(Settings::getInstance()->homeTabs[0].title, "Recent");
    EXPECT_EQ(Settings::getInstance()->homeTabs[3].description, "Turn in my assignments!");
    EXPECT_EQ(Settings::getInstance()->homeTabs[3].type, Settings::MINE);
    EXPECT_EQ(Settings::getInstance()->homeTabs[1].type, Settings::SHARED);
    EXPECT_EQ(Settings::getInstance()->homeTabs[2].lesson, 0);
    EXPECT_TRUE(Settings::getInstance()->hasMineContent());
}

TEST_F(SettingsTest, CatalogueEntriesAndTheirPackages) {
    // An entry needs a name, a non-empty title in the current language and an "unzip" array, which
    // may be empty. Of these nine only "course1" and "lower" meet all three; a flat text title
    // such as "quest" has does not count.
    shipContents(R"([
      {"name": "course1", "type": "COURSE", "title": {"en": "Course", "ja": "コース"},
       "description": {"en": "Learn"}, "color": "blue", "days": "7", "stars": 12,
       "unzip": [{"id": "101", "zip": "course1.zip", "json": "c.json", "lesson": 2, "version": "3",
                  "collaboration": true, "start_at": "1700000000000", "end_at": 1800000000},
                 {"id": 102, "zip": "b.zip"},
                 {"zip": "no-id.zip"}, "not an object", {"id": 5, "zip": ["x"]}]},
      {"name": "lower", "type": "course", "title": {"en": "x"}, "unzip": [], "description": {"ja": "only ja"}},
      {"name": "jaonly", "type": "SAMPLE", "title": {"ja": "サンプル"}, "unzip": []},
      {"name": "notitle", "type": "SAMPLE", "title": {"en": ""}, "unzip": []},
      {"name": "nozip", "type": "SAMPLE", "title": {"en": "t"}},
      {"name": "badzip", "type": "SAMPLE", "title": {"en": "t"}, "unzip": {}},
      {"type": "SAMPLE", "title": {"en": "t"}, "unzip": []},
      "just text",
      {"name": "quest", "type": "QUEST_ADVANCED", "title": "flat", "unzip": []}
    ])");
    Settings* settings = Settings::getInstance();
    ASSERT_EQ(namesOf(settings->contents), (std::vector<std::string>{"course1", "lower"}));
    const Settings::Content& course = settings->contents[0];
    EXPECT_EQ(course.type, Settings::COURSE);
    EXPECT_EQ(course.title, "Course");
    EXPECT_EQ(course.description, "Learn");
    EXPECT_EQ(course.color, "blue");
    // Counts may come as text or as numbers: "7" and 12 both work.
    EXPECT_EQ(course.days, 7);
    EXPECT_EQ(course.stars, 12);
    // The entry has no lesson key and still gets 1, whereas a package without the key gets 0.
    EXPECT_EQ(course.lesson, 1);
    // Two of the five packages remain. The one without an id, the plain text and the one whose zip
    // is an array are skipped without losing the entry.
    ASSERT_EQ(course.packages.size(), 2u);
    const Settings::ContentPackage& first = course.packages[0];
    EXPECT_EQ(first.id, 101);
    // The "custom/" folder is put in front of the zip name but not of the json name.
    EXPECT_EQ(first.zip, "custom/course1.zip");
    EXPECT_EQ(first.json, "c.json");
    EXPECT_EQ(first.lesson, 2);
    EXPECT_EQ(first.version, "3");
    EXPECT_TRUE(first.collaboration);
    // This value is far above 2147483647, so the field must hold 64 bits. Both times are taken as
    // given, with no change of unit.
    EXPECT_EQ(first.start_at, 1700000000000LL);
    EXPECT_EQ(first.end_at, 1800000000LL);
    const Settings::ContentPackage& second = course.packages[1];
    EXPECT_EQ(second.zip, "custom/b.zip");
    EXPECT_EQ(second.json, "");
    EXPECT_EQ(second.lesson, 0);
    EXPECT_FALSE(second.collaboration);
    EXPECT_EQ(second.start_at, 0);
    // Kind names are case-sensitive: "course" is unknown and falls back to MINE.
    EXPECT_EQ(settings->contents[1].type, Settings::MINE);
    // A description missing in the current language becomes empty, while a missing title drops the
    // entry.
    EXPECT_EQ(settings->contents[1].description, "");

    setInterfaceLanguage(languageCodeJapanese);
    // Rebuilds the list in the new language without a restart: "lower" has no Japanese title and
    // goes, "jaonly" comes in. The references course, first and second point into the old list and
    // must not be used after this call.
    settings->loadContents();
    EXPECT_EQ(namesOf(settings->contents), (std::vector<std::string>{"course1", "jaonly"}));
    EXPECT_EQ(settings->contents[0].title, "コース");
    EXPECT_EQ(settings->contents[0].description, "");
}

TEST_F(SettingsTest, CollaborationIsTrueUnlessTheTextIsZero) {
    // The value is read as text and only "0" means false, so "yes" and even the empty text give
    // true. The boolean false reads as "0". A missing key or an array leaves the default false.
    const std::pair<const char*, bool> cases[] = {
        {R"(, "collaboration": false)", false}, {R"(, "collaboration": "0")", false}, {R"(, "collaboration": 0)", false},
        {R"(, "collaboration": true)", true},   {R"(, "collaboration": "1")", true},  {R"(, "collaboration": "yes")", true},
        {R"(, "collaboration": "")", true},     {"", false},                          {R"(, "collaboration": [0])", false},
    };
    for (const auto& c : cases) {
        shipContents(std::string(R"([{"name": "n", "type": "SAMPLE", "title": {"en": "t"}, "unzip": [{"id": 1, "zip": "z")") +
                     c.first + "}]}]");
        Settings* settings = restart();
        ASSERT_EQ(settings->contents.size(), 1u) << c.first;
        ASSERT_EQ(settings->contents[0].packages.size(), 1u) << c.first;
        EXPECT_EQ(settings->contents[0].packages[0].collaboration, c.second) << c.first;
    }
}

TEST_F(SettingsTest, DependentsAreFilledInTheMapOnly) {
    shipContents(R"([
      {"name": "base", "type": "COURSE", "title": {"en": "Base"}, "unzip": []},
      {"name": "next", "type": "COURSE", "title": {"en": "Next"}, "unzip": [],
       "dependencies": [{"name": "base", "stars": "3"}, {"name": "ghost", "stars": "1"}, {"name": "base"}, "x"]},
      {"name": "other", "type": "COURSE", "title": {"en": "Other"}, "unzip": [],
       "dependencies": [{"name": "base", "stars": 5}]}
    ])");
    Settings* settings = Settings::getInstance();
    ASSERT_EQ(settings->contents.size(), 3u);
    // Two of the four links are kept: the one without stars and the plain text are dropped.
    // "ghost" stays although no entry has that name.
    ASSERT_EQ(settings->contents[1].dependencies.size(), 2u);
    EXPECT_EQ(settings->contents[1].dependencies[0].stars, 3);
    EXPECT_EQ(settings->contents[1].dependencies[1].name, "ghost");
    // Links are turned round: "next" and "other" both depend on "base", so it lists both, in
    // catalogue order.
    EXPECT_EQ(settings->contentMap["base"].dependents, (std::vector<std::string>{"next", "other"}));
    // The list and the map hold separate copies, so code that needs dependents has to read the
    // map.
    EXPECT_TRUE(settings->contents[0].dependents.empty());
    // Following a link to an unknown name must not create an entry for it.
    EXPECT_EQ(settings->contentMap.count("ghost"), 0u);
    EXPECT_FALSE(settings->hasMineContent());
}

TEST_F(SettingsTest, LaterEntryWithTheSameNameWinsInTheMap) {
    shipContents(R"([{"name": "a", "type": "COURSE", "title": {"en": "First"}, "unzip": []},
                     {"name": "a", "type": "SAMPLE", "title": {"en": "Second"}, "unzip": []}])");
    Settings* settings = Settings::getInstance();
    // The list keeps both entries, while the map has one slot per name and the later entry takes
    // it.
    EXPECT_EQ(settings->contents.size(), 2u);
    EXPECT_EQ(settings->contentMap["a"].title, "Second");
}

TEST_F(SettingsTest, UnreadableCataloguesGiveOnlyTheTabs) {
    // The classroom address yields one tab, so the expected list is not empty and shows that
    // loading went on after the bad catalogue.
    shipSettings(R"({"classroomUrl": "https://c"})");
    for (const char* text : {"{not json", R"({"name": "a"})", "", "null"}) {
        shipContents(text);
        EXPECT_EQ(namesOf(restart()->contents), std::vector<std::string>{"assignments"}) << text;
    }
}

TEST(SettingsContent, KindsAndProjectIds) {
    // The numbers are the values of the kinds. An unknown name gives 0, the same as MINE, so the
    // result alone cannot tell the two apart.
    const std::pair<const char*, int> kinds[] = {
        {"MINE", 0}, {"COURSE", 1}, {"SAMPLE", 2}, {"SCHOOL", 3}, {"COLLABORATION", 4}, {"SHARED", 5},
        {"QUEST", 6}, {"QUEST_BASIC", 7}, {"QUEST_ADVANCED", 8}, {"course", 0}, {"", 0}, {"OTHER", 0},
    };
    for (const auto& k : kinds) EXPECT_EQ(contentKindFromName(k.first), k.second) << k.first;

    // Ids from 20000000 to 29999999, both ends included, are not server projects; their neighbours
    // on either side are.
    EXPECT_FALSE(Settings::isServerProjectId(20000000));
    EXPECT_FALSE(Settings::isServerProjectId(29999999));
    EXPECT_TRUE(Settings::isServerProjectId(19999999));
    EXPECT_TRUE(Settings::isServerProjectId(30000000));

    Settings::Content shared;
    shared.type = Settings::SHARED;
    EXPECT_FALSE(Settings::isNotSharedContent(shared));
    shared.type = Settings::QUEST;
    EXPECT_TRUE(Settings::isNotSharedContent(shared));
}

// ---- parental control

namespace {

const char deviceId[] = "0A1B2C3D4E5F";

// A reply's entry with the token the server would compute for this device.
nlohmann::json signedEntry(const std::map<std::string, std::string>& fields) {
    nlohmann::json entry = nlohmann::json::object();
    for (const auto& field : fields) entry[field.first] = field.second;
    std::string message = std::string(deviceId);
    // The order of the keys is part of the signed message. An absent field still adds its colon:
    // with only t1 = 1000 and t2 = 2000 the message is the device id followed by
    // ":1000:2000:::::". Other fields, such as name, are left out of it.
    for (const char* key : {"t1", "t2", "time_over_in_sec", "allow_sharing", "allow_tie_up", "level", "app_id"}) {
        auto it = fields.find(key);
        message += ":" + (it == fields.end() ? std::string() : it->second);
    }
    entry["token"] = sha256HexOfText(message);
    return entry;
}

}  // namespace

TEST_F(SettingsTest, ParentalControlAppliesAVerifiedEntry) {
    Settings::setDeviceId(deviceId);
    Settings* settings = Settings::getInstance();
    // Stands in for the clock and lies inside the window from 1000 to 2000.
    settings->mockTime = 1500;
    nlohmann::json entry = signedEntry({{"t1", "1000"}, {"t2", "2000"}, {"time_over_in_sec", "3600"},
                                        {"allow_sharing", "0"}, {"level", "0"}, {"app_id", "com.kodakuvo.school"},
                                        {"allow_change_font", "1"}, {"name", "Class 3"}});
    // The result tells whether the record changed, not whether the entry is valid: the same entry
    // applied again returns false although it stays in force.
    EXPECT_TRUE(settings->applyParentalControl(entry));
    const Settings::ParentalControl& record = settings->parentalControl;
    EXPECT_TRUE(record.enabled);
    EXPECT_EQ(record.time_over_in_sec, 3600);
    EXPECT_EQ(record.allow_sharing, 0);
    // An absent field reads -1, which keeps "not set" apart from an explicit 0 such as
    // allow_sharing has here.
    EXPECT_EQ(record.allow_tie_up, -1);
    EXPECT_EQ(record.level, 0);
    EXPECT_EQ(record.app_id, "com.kodakuvo.school");
    EXPECT_TRUE(record.allow_change_font);
    EXPECT_EQ(record.name, "Class 3");

    EXPECT_FALSE(settings->applyParentalControl(entry));
    // Still in force once the window has passed, until the next apply.
    settings->mockTime = 5000;
    EXPECT_TRUE(settings->parentalControl.enabled);
    // The window ended at 2000, so this apply resets the whole record to its defaults, and that
    // reset counts as a change.
    EXPECT_TRUE(settings->applyParentalControl(entry));
    EXPECT_FALSE(settings->parentalControl.enabled);
    EXPECT_EQ(settings->parentalControl, Settings::ParentalControl());
}

TEST_F(SettingsTest, ParentalControlWindowIsInclusive) {
    Settings::setDeviceId(deviceId);
    Settings* settings = Settings::getInstance();
    nlohmann::json entry = signedEntry({{"t1", "1000"}, {"t2", "2000"}});
    EXPECT_FALSE(settings->verifyParentalControl(entry, 999));
    EXPECT_TRUE(settings->verifyParentalControl(entry, 1000));
    EXPECT_TRUE(settings->verifyParentalControl(entry, 2000));
    EXPECT_FALSE(settings->verifyParentalControl(entry, 2001));

    // Without a mock time the clock decides: this window lies in the past.
    settings->mockTime = 0;
    // The entry fails, but nothing was in force before, so there is no change to report.
    EXPECT_FALSE(settings->applyParentalControl(entry));
    nlohmann::json current = signedEntry({{"t1", "0"}, {"t2", "99999999999"}});
    EXPECT_TRUE(settings->applyParentalControl(current));
}

TEST_F(SettingsTest, ParentalControlTokenCoversItsFieldsAndDevice) {
    Settings::setDeviceId(deviceId);
    Settings* settings = Settings::getInstance();
    nlohmann::json entry = signedEntry({{"t1", "1000"}, {"t2", "2000"}, {"allow_tie_up", "1"}});
    nlohmann::json outside = entry;
    outside["name"] = "Renamed";
    outside["allow_change_font"] = "1";
    // Neither field is part of the signed message, so both can differ without upsetting the token.
    EXPECT_TRUE(settings->verifyParentalControl(outside, 1500));

    for (const char* key : {"t1", "t2", "allow_tie_up", "level", "app_id", "time_over_in_sec", "allow_sharing"}) {
        nlohmann::json changed = entry;
        // The new t1 of 1001 still leaves 1500 inside the window, so that case fails by the token
        // alone. Keys the entry did not have, such as level, break it too once they are added.
        changed[key] = "1001";
        EXPECT_FALSE(settings->verifyParentalControl(changed, 1500)) << key;
    }
    nlohmann::json upper = entry;
    std::string token = upper["token"].get<std::string>();
    // The token is compared with case. The cast is needed because toupper is undefined for
    // negative char values.
    for (char& c : token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper["token"] = token;
    EXPECT_FALSE(settings->verifyParentalControl(upper, 1500));

    for (const char* key : {"t1", "t2", "token"}) {
        nlohmann::json missing = entry;
        missing.erase(key);
        EXPECT_FALSE(settings->verifyParentalControl(missing, 1500)) << key;
        nlohmann::json number = entry;
        // These three must be present and be text. 1500 as a number is refused even though it
        // would fit the window.
        number[key] = 1500;
        EXPECT_FALSE(settings->verifyParentalControl(number, 1500)) << key;
    }
    // The device id is read when an entry is checked, so an entry signed for one device fails as
    // soon as the id differs.
    Settings::setDeviceId("FFFFFFFFFFFF");
    EXPECT_FALSE(settings->verifyParentalControl(entry, 1500));
}

TEST_F(SettingsTest, ParentalControlClearsOnEmptyOrFailingEntries) {
    Settings::setDeviceId(deviceId);
    Settings* settings = Settings::getInstance();
    settings->mockTime = 1500;
    EXPECT_FALSE(settings->applyParentalControl(nlohmann::json::object()));
    // A window and a token are enough to enable control; the restrictions not named stay at -1 or
    // false.
    EXPECT_TRUE(settings->applyParentalControl(signedEntry({{"t1", "1000"}, {"t2", "2000"}})));
    EXPECT_EQ(settings->parentalControl.level, -1);
    EXPECT_EQ(settings->parentalControl.allow_sharing, -1);
    EXPECT_FALSE(settings->parentalControl.allow_change_font);
    // An empty object lifts the control in force and reports the change. The null value further
    // down finds nothing left to lift and returns false.
    EXPECT_TRUE(settings->applyParentalControl(nlohmann::json::object()));
    EXPECT_FALSE(settings->parentalControl.enabled);
    EXPECT_FALSE(settings->applyParentalControl(nlohmann::json()));

    nlohmann::json wrong = signedEntry({{"t1", "1000"}, {"t2", "2000"}, {"level", "3"}});
    // The token was computed for level "3", so the entry no longer verifies and the record stays
    // at its defaults.
    wrong["level"] = "4";
    EXPECT_FALSE(settings->applyParentalControl(wrong));
    EXPECT_EQ(settings->parentalControl, Settings::ParentalControl());
}
