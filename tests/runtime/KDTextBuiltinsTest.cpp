// Text, encoder, clock, frame-rate, key-press and query built-ins: UTF-8 counting and cutting, the
// reference texts, dates under the mock time and the process's time zone, the frame rate and its
// restoration, the key press delivered at the next step loop, and the host's facts.
#include "runtime/KDTextBuiltins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "engine/platform/GLViewOffscreen.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/KDVariable.h"
#include "foundation/Settings.h"
#include "runtime/KDProgramHost.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

// 2024-01-07 00:00:00 UTC, a Sunday.
constexpr int64_t kSundayMidnightUtc = 1704585600;

// Plain public fields back the answers and are read at each call, so a test changes what the
// built-ins see by assigning to the installed host, as with host.id and host.dpi below.
struct FakeHost : KDProgramHost {
    bool hasEditor() const override { return true; }
    std::string projectTitle() const override { return title; }
    int32_t projectId() const override { return id; }
    float displayDpi() const override { return dpi; }

    std::string title = "My Game";
    int32_t id = 0;
    float dpi = 96;
};

// The application's side: the current user "hana" of the application "app-7" on the device "DEVICE".
struct FakeApplication : KDAppContext, KDSession {
    // The reference that comes with new belongs to this object and is given back in the
    // destructor; getCurrentUser hands out the pointer without adding one.
    FakeApplication() : user(new KDUser("hana")) {
        user->appId = "app-7";
        deviceId = "DEVICE";
    }
    ~FakeApplication() override { user->release(); }
    void install() {
        KDAppContext::install(this);
        KDSession::install(this);
    }
    // Has to bear a second call: the host test uninstalls the application itself, and TearDown
    // then does so again.
    void uninstall() {
        KDAppContext::uninstall();
        KDSession::uninstall();
    }
    std::string getUsername() const override { return "hana"; }
    KDUser* getCurrentUser() override { return user; }

    KDUser* user;
};

class KDTextBuiltinsTest : public ScriptFixture {
protected:
    // The zone is copied into a string because the pointer from getenv may stop being valid once
    // setenv changes the variable. hadZone keeps an unset TZ apart from one set to an empty text,
    // which TearDown must restore differently.
    void SetUp() override {
        ScriptFixture::SetUp();
        const char* zone = std::getenv("TZ");
        hadZone = zone != nullptr;
        if (zone) savedZone = zone;
        KDProgramHost::install(&host);
        application.install();
    }

    // The host and the application are members of the fixture, so both are taken out of the global
    // slots before they are destroyed. Mock time, time zone and view are process-wide too and
    // would otherwise leak into the next test.
    void TearDown() override {
        KDProgramHost::install(nullptr);
        application.uninstall();
        Settings::getInstance()->mockTime = 0;
        if (hadZone) setenv("TZ", savedZone.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        engine::Director::getInstance()->setOpenGLView(nullptr);
        ScriptFixture::TearDown();
    }

    // setenv only changes the environment; tzset makes the C library read it again, so that local
    // times computed afterwards use the new zone.
    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

    static KDValue* text(const std::string& value) { return KDValue::create()->setString(value); }
    static KDValue* number(double value) { return KDValue::create()->setNumber(false, value); }

    // The built-in's result as the caller sees it (null reads as the empty text).
    static const KDValue* invoke(const std::string& name, std::vector<KDValue*> arguments) {
        const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find(name);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. An unknown name is therefore reported here and then comes back as null,
        // like a built-in without a result.
        EXPECT_NE(builtin, nullptr) << name;
        // No script and no fourth argument are passed, so this helper suits built-ins that can
        // answer from their arguments and the global state.
        return builtin ? (*builtin)(nullptr, name, arguments, nullptr) : nullptr;
    }
    static std::string textOf(const std::string& name, std::vector<KDValue*> arguments) {
        const KDValue* result = invoke(name, std::move(arguments));
        return result ? result->getText() : "";
    }
    // A missing result becomes NaN, which compares unequal to every number, so it cannot pass for
    // an expected value. textOf has no such marker, which is why tests that care about null call
    // invoke and check the pointer.
    static double numberOf(const std::string& name, std::vector<KDValue*> arguments) {
        const KDValue* result = invoke(name, std::move(arguments));
        return result ? result->getNumber() : std::nan("");
    }

    FakeHost host;
    FakeApplication application;
    bool hadZone = false;
    std::string savedZone;
};

TEST_F(KDTextBuiltinsTest, CountsAndCutsCharactersByTheirLeadBytes) {
    // The literal is split before the last letter because b is a hexadecimal digit and would be
    // read as part of the escape \x80. The text has 1 + 3 + 4 + 1 = 9 bytes but four characters.
    const std::string mixed = "a\xE3\x81\x82\xF0\x9F\x98\x80" "b";   // a, あ, 😀, b
    EXPECT_EQ(numberOf("@strlen", {text(mixed)}), 4);
    EXPECT_EQ(numberOf("@strlen", {text("")}), 0);
    // The lead byte E3 is counted although its last byte is absent; 81 is a continuation byte and
    // adds nothing, so the count is 2 + 1 = 3.
    EXPECT_EQ(numberOf("@strlen", {text("ab\xE3\x81")}), 3);   // a character cut by the end of the text
    EXPECT_EQ(numberOf("@strlen", {number(12.5)}), 4);          // a number is counted through its text

    struct Case { double start; double count; const char* expected; };
    // Positions start at 0 and fractions are dropped, so 1.9 and 1.9 mean one character from
    // position 1. A start of -5 is taken as 0, a count of -1 takes the rest, a start beyond the
    // end gives an empty text, and a count of 1e12 stops at the end.
    for (const Case& c : {Case{1, 2, "\xE3\x81\x82\xF0\x9F\x98\x80"}, Case{-5, 1, "a"},
                          Case{2, -1, "\xF0\x9F\x98\x80" "b"}, Case{10, 1, ""}, Case{0, 0, ""},
                          Case{1.9, 1.9, "\xE3\x81\x82"}, Case{0, 1e12, "a\xE3\x81\x82\xF0\x9F\x98\x80" "b"}}) {
        EXPECT_EQ(textOf("@substr", {text(mixed), number(c.start), number(c.count)}), c.expected)
            << c.start << " " << c.count;
    }
    EXPECT_EQ(textOf("@substr", {text("hello"), text("x"), text("2")}), "he");   // a text without a number is 0

    const KDValue* chars = invoke("@toCharArray", {text(mixed)});
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(chars->getJson(), nlohmann::json({"a", "\xE3\x81\x82", "\xF0\x9F\x98\x80", "b"}));
    const KDValue* none = invoke("@toCharArray", {text("")});
    ASSERT_NE(none, nullptr);
    // Checked apart from emptiness because a JSON null also reports itself as empty; the caller
    // must get a real list.
    EXPECT_TRUE(none->getJson().is_array());
    EXPECT_TRUE(none->getJson().empty());
}

TEST_F(KDTextBuiltinsTest, ChangesTheCaseOfAsciiLettersOnly) {
    EXPECT_EQ(textOf("@toUpperCase", {text("abcZ1\xE3\x81\x82")}), "ABCZ1\xE3\x81\x82");
    // The bytes C3 84 must pass through untouched. Lowering byte by byte under Latin-1 rules would
    // turn C3 into E3 and break the character.
    EXPECT_EQ(textOf("@toLowerCase", {text("ABCz1\xC3\x84")}), "abcz1\xC3\x84");   // Ä stays
}

TEST_F(KDTextBuiltinsTest, EncodesReferenceTexts) {
    struct Case { double r, g, b; const char* expected; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values above 255 keep their low byte: 256 is 0x100 and gives 00, 300 is 0x12c and gives 2c.
    // Negative values and NaN give 00, and 15.9 is cut to 0f. 1e12 gives ff, the low byte of the
    // largest 32-bit integer, whereas its own low byte would be 00.
    for (const Case& c : {Case{255, 128, 0, "@color:ff8000"}, Case{256, -1, 300, "@color:00002c"},
                          Case{1e12, 15.9, nan, "@color:ff0f00"}}) {
        KDValue* red = KDValue::create();
        red->setNumber(false, c.r);
        const KDValue* color = invoke("@encodeColor", {red, number(c.g), std::isnan(c.b) ? text("nan") : number(c.b)});
        ASSERT_NE(color, nullptr);
        EXPECT_EQ(color->getText(), c.expected);
        EXPECT_EQ(color->getRefKind(), KDValue::REF_COLOR);
    }
    // Texts are read as numbers first: x and the empty text count as 0, and 16 is written as
    // hexadecimal 10.
    EXPECT_EQ(textOf("@encodeColor", {text("x"), text(""), text("16")}), "@color:000010");

    const KDValue* qr = invoke("@encodeQRcode", {text("")});
    ASSERT_NE(qr, nullptr);
    // An empty content still yields a reference, made of the prefix alone, and its kind is
    // recognised.
    EXPECT_EQ(qr->getText(), "@qrcode:");
    EXPECT_EQ(qr->getRefKind(), KDValue::REF_QRCODE);
    const KDValue* barcode = invoke("@encodeBarcode", {text("4901234567894")});
    ASSERT_NE(barcode, nullptr);
    EXPECT_EQ(barcode->getText(), "@barcode:4901234567894");
    EXPECT_EQ(barcode->getRefKind(), KDValue::REF_BARCODE);
    const KDValue* tag = invoke("@encodeTag", {text("enemy")});
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->getText(), "@tag:enemy");
    EXPECT_EQ(tag->getRefKind(), KDValue::REF_TAG);
}

TEST_F(KDTextBuiltinsTest, DrawsWholeNumbersBetweenTruncatedBounds) {
    // Indexed by the drawn value itself, so slot 0 stays unused.
    bool seen[7] = {};
    for (int i = 0; i < 300; ++i) {
        // The larger bound comes first on purpose: the order of the two bounds must not matter.
        double value = numberOf("@random", {number(6), number(1)});
        ASSERT_EQ(value, std::trunc(value));
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 6);
        seen[static_cast<int>(value)] = true;
        ASSERT_EQ(numberOf("@random", {number(1.9), number(1.2)}), 1);
        // Both bounds are cut towards zero to -2; rounding down would give -3 and let two values
        // through.
        ASSERT_EQ(numberOf("@random", {number(-2.7), number(-2.1)}), -2);
    }
    // With an even draw, the chance that 300 throws miss some face is about 6 x (5/6)^300, near
    // 1e-23, so this does not fail by bad luck.
    for (int face = 1; face <= 6; ++face) EXPECT_TRUE(seen[face]) << face;
    EXPECT_EQ(numberOf("@random", {number(5), number(5)}), 5);
    EXPECT_EQ(numberOf("@random", {text("dice"), text("")}), 0);
    double wide = numberOf("@random", {number(-1e30), number(1e30)});   // saturated, not undefined
    EXPECT_GE(wide, -2147483648.0);
    EXPECT_LE(wide, 2147483647.0);
}

TEST_F(KDTextBuiltinsTest, DatesFollowTheMockTimeInTheProcessTimeZone) {
    Settings::getInstance()->mockTime = kSundayMidnightUtc + 5 * 60 + 7;   // 00:05:07
    struct Case { const char* zone; const char* field; double expected; };
    // POSIX zone texts count westwards, so JST-9 lies nine hours ahead of UTC and EST5 five hours
    // behind. 00:05 on Sunday the 7th is thus 19:05 on Saturday the 6th in EST5, which moves day,
    // weekday and hour together. Months start at 1 and weekdays at 0 for Sunday.
    for (const Case& c : {Case{"UTC", "y", 2024}, Case{"UTC", "m", 1}, Case{"UTC", "d", 7}, Case{"UTC", "w", 0},
                          Case{"UTC", "H", 0}, Case{"UTC", "M", 5}, Case{"UTC", "S", 7},
                          Case{"JST-9", "H", 9}, Case{"JST-9", "w", 0},
                          Case{"EST5", "d", 6}, Case{"EST5", "w", 6}, Case{"EST5", "H", 19}, Case{"EST5", "y", 2024}}) {
        useZone(c.zone);
        EXPECT_EQ(numberOf("@date", {text(c.field)}), c.expected) << c.zone << " " << c.field;
    }
    useZone("UTC");
    EXPECT_EQ(numberOf("@date", {KDValue::create()->setJsonText("\"m\"")}), 1);   // the key of a choice input
    // A choice as a document or the palette gives it: a text value showing the label, holding the key.
    KDValue* year = KDValue::create();
    year->setInputType(KDInputType::SELECT);
    year->setChoices({{"y", "year"}, {"m", "month"}});
    year->setString("y");
    // The case proves something only while the shown text differs from the key; this makes sure of
    // it before the key is used as the field.
    ASSERT_EQ(year->getText(), "year");
    EXPECT_EQ(numberOf("@date", {year}), 2024);
    // A field that names no part of the date yields the full time in seconds; 307 is 5 x 60 + 7,
    // the offset set at the top.
    EXPECT_EQ(numberOf("@date", {text("x")}), kSundayMidnightUtc + 307);
    EXPECT_EQ(numberOf("@date", {text("")}), kSundayMidnightUtc + 307);
    EXPECT_EQ(numberOf("@time", {}), kSundayMidnightUtc + 307);

    // The milliseconds come from the real clock, mock time or not.
    int64_t before = currentTimeMillis();
    double millis = numberOf("@timeInMillis", {});
    int64_t after = currentTimeMillis();
    EXPECT_GE(millis, static_cast<double>(before));
    EXPECT_LE(millis, static_cast<double>(after));
    EXPECT_EQ(millis, std::trunc(millis));

    Settings::getInstance()->mockTime = 0;
    int64_t now = std::time(nullptr);
    double seconds = numberOf("@time", {});
    EXPECT_GE(seconds, static_cast<double>(now));
    // Leaves room for the clock to move on to a new second between the two readings.
    EXPECT_LE(seconds, static_cast<double>(now + 2));
}

TEST_F(KDTextBuiltinsTest, SetFpsClampsTheFrameIntervalUntilTheProgramsStop) {
    engine::Director* director = engine::Director::getInstance();
    // The interval belongs to the shared director, so the starting point is asserted first; a rate
    // left over from elsewhere would spoil the comparisons below.
    ASSERT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    EXPECT_FLOAT_EQ(numberOf("@fps", {}), 60);
    struct Case { KDValue* rate; float interval; };
    // Rates are held between 4 and 60, hence intervals between 1/4 and 1/60. A text without a
    // number counts as 0 and ends at the slowest rate, while the text nan ends at the fastest.
    for (const Case& c : {Case{number(100), 1.0f / 60}, Case{number(1), 1.0f / 4}, Case{number(30), 1.0f / 30},
                          Case{text("slow"), 1.0f / 4}, Case{text("nan"), 1.0f / 60}, Case{number(-5), 1.0f / 4}}) {
        EXPECT_EQ(invoke("@setFps", {c.rate}), nullptr);
        EXPECT_FLOAT_EQ(director->getAnimationInterval(), c.interval) << c.rate->getText();
    }
    invoke("@setFps", {number(10)});
    ASSERT_FLOAT_EQ(director->getAnimationInterval(), 0.1f);
    KDTimerManager::getInstance()->restoreFrameRate();   // what stopping the programs does
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    EXPECT_EQ(KDTimerManager::getInstance()->getRequestedFps(), 0);
}

TEST_F(KDTextBuiltinsTest, PressKeyIsTypedOnTheStageAtTheNextStepLoop) {
    KDCharacter* cat = sprite("[" + program("~go", call("@record", R"("$_pressedKey")")) + "]");
    stage->running = true;
    KDListenerManager* bus = KDListenerManager::getInstance();
    for (int32_t code : {59, 124, 83}) bus->addKeyPressedListener(cat, makeKeycodeRef(code), handlerOf(cat, "~go"));

    struct Case { const char* key; const char* pressed; };
    // The first three keys type one character, and A arrives as a lower-case a. The rest,
    // including the empty text, expect an empty string, whose first char is zero; the checks below
    // use that to expect no queued press and no handler run.
    for (const Case& c : {Case{"A", "a"}, Case{"@keycode:Space", " "}, Case{"7", "7"}, Case{"Any", ""},
                          Case{"F1", ""}, Case{"@keycode:F1", ""}, Case{"", ""}}) {
        recorded.clear();
        EXPECT_EQ(invoke("@pressKey", {text(c.key)}), nullptr);
        EXPECT_EQ(KDScriptRunner::queuedKeyPressCount(), c.pressed[0] ? 1u : 0u) << c.key;
        // The call itself must not run the handler: until the frame is run, the press only sits in
        // the queue.
        EXPECT_TRUE(recorded.empty()) << c.key;
        runFrame();   // the step loop types the key, then the key handler runs
        EXPECT_EQ(recorded, c.pressed[0] ? std::vector<std::string>{c.pressed} : std::vector<std::string>{})
            << c.key;
        EXPECT_EQ(KDScriptRunner::queuedKeyPressCount(), 0u);
    }
}

TEST_F(KDTextBuiltinsTest, AnswersFromTheHost) {
    EXPECT_EQ(textOf("@projectTitle", {}), "My Game");
    EXPECT_EQ(textOf("@nickname", {}), "hana");
    // The boundary is tested from both sides: 30000000 is not yet a shared work, 30000001 is.
    for (auto [id, shared] : {std::pair{0, 0}, std::pair{30000000, 0}, std::pair{30000001, 1}}) {
        host.id = id;
        EXPECT_EQ(numberOf("@isSharedWork", {}), shared) << id;
    }

    const KDValue* facts = invoke("@platform", {});
    ASSERT_NE(facts, nullptr);
    const nlohmann::json& json = facts->getJson();
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json.value("app", ""), "app-7");
    EXPECT_EQ(json.value("device", ""), "DEVICE");
    EXPECT_EQ(json.value("os", ""), "win32");
    EXPECT_EQ(json.value("platform", ""), "linux");
    EXPECT_EQ(json.value("app_ver", ""), PlatformFunctions::appVersion());
    EXPECT_EQ(json.value("os_ver", ""), PlatformFunctions::osVersion());
    // Only their presence is checked, as no expected value is fixed for these two.
    for (const char* key : {"build", "model_name"}) EXPECT_TRUE(json.contains(key)) << key;

    KDProgramHost::install(nullptr);
    application.uninstall();
    EXPECT_EQ(textOf("@nickname", {}), "");
    EXPECT_EQ(numberOf("@isSharedWork", {}), 0);
}

TEST_F(KDTextBuiltinsTest, CentimetresBecomeStageUnitsOnlyWithADisplay) {
    EXPECT_EQ(numberOf("@cm2px", {number(2.54)}), 2.54);   // no view yet
    engine::GLViewOffscreen* view = engine::GLViewOffscreen::create(engine::Size(800, 431));
    ASSERT_NE(view, nullptr);
    engine::Director::getInstance()->setOpenGLView(view);
    view->setDesignResolutionSize(800, 431, engine::ResolutionPolicy::SHOW_ALL);
    // 2.54 cm is one inch, so 96 pixels at 96 DPI; design and view have the same size, which makes
    // a pixel one stage unit.
    EXPECT_FLOAT_EQ(numberOf("@cm2px", {number(2.54)}), 96);
    view->setDesignResolutionSize(400, 215.5f, engine::ResolutionPolicy::SHOW_ALL);   // two pixels a point
    // 5.08 cm is two inches or 192 pixels, and with 800 / 400 = 2 pixels a unit that is 96 again.
    EXPECT_FLOAT_EQ(numberOf("@cm2px", {number(5.08)}), 96);
    // Without a usable DPI there is nothing to convert with, and the number comes back unchanged.
    host.dpi = 0;
    EXPECT_EQ(numberOf("@cm2px", {number(3)}), 3);
    KDProgramHost::install(nullptr);   // the engine knows no DPI of the dummy display
    EXPECT_EQ(numberOf("@cm2px", {number(3)}), 3);
}

TEST_F(KDTextBuiltinsTest, SkillLevelPrefersTheParentalControlLevel) {
    // The settings are shared by the whole process, so the entire block is copied and put back at
    // the end. The checks in between are EXPECTs, which do not leave the test early and so let the
    // restoring line run.
    Settings::ParentalControl saved = Settings::getInstance()->parentalControl;
    Settings::getInstance()->parentalControl.level = 3;
    EXPECT_EQ(numberOf("@skillLevel", {}), 3);
    // Level 0 stands for no level set, and the answer falls back to the user's lesson number.
    Settings::getInstance()->parentalControl.level = 0;
    EXPECT_EQ(numberOf("@skillLevel", {}), KDModelContext::get().userLessonNo());
    Settings::getInstance()->parentalControl = saved;
}

}  // namespace
