/*
 * Carries out script operations on texts, colours, the clock, the frame rate and facts about the
 * project and user. all() pairs each operation name with a function of one common signature, so a
 * new operation needs a function here and a line in that map. The functions read their arguments
 * by position through the KDBuiltinArguments helpers and return a value, or null when there is
 * nothing to answer. Some results are made on the calling frame and others as values of their own.
 * Nothing is remembered here between calls: setFps acts on KDTimerManager and pressKey on the
 * queue of KDScriptRunner.
 */
#include "runtime/KDTextBuiltins.h"

#include <cctype>
#include <cmath>
#include <ctime>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDKeyTables.h"
#include "foundation/KDRandom.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDTimeUtils.h"
#include "runtime/KDTimerManager.h"
#include "foundation/KDValue.h"
#include "foundation/Settings.h"
#include "model/KDModelContext.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDBuiltinArguments.h"
#include "runtime/KDProgramHost.h"
#include "runtime/KDScriptRunner.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectRef.h"

namespace {

using Arguments = std::vector<KDValue*>;
using Frame = KDProcessorStackState;

const auto& textAt = KDBuiltinArguments::textAt;
const auto& numberAt = KDBuiltinArguments::numberAt;

// The number as the frame's own result: no value waits for the end of the frame to be released.
KDValue* number(Frame* frame, double value) { return KDBuiltinArguments::number(frame, value); }
KDValue* text(const std::string& value) { return KDBuiltinArguments::text(value); }
KDValue* text(Frame* frame, const std::string& value) { return KDBuiltinArguments::text(frame, value); }


// Truncated toward zero to 32 bits, saturated; NaN and a missing argument give 0.
int32_t intAt(const Arguments& arguments, size_t position) {
    const KDValue* value = KDBuiltinArguments::valueAt(arguments, position);
    return value ? value->getInt() : 0;
}

// The lowest byte of the number taken as an unsigned 32-bit integer (negative and NaN give 0, values
// beyond the range the largest one).
uint8_t colorByte(double value) {
    // Written as a negated comparison so that NaN, which fails every comparison, leaves here too
    // and never reaches the cast below, which is undefined for it.
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return 0xff;
    // The fraction is cut off and higher bits are dropped, not clamped: 255.9 gives 255, while 300
    // gives 300 - 256 = 44.
    return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xffu);
}

// Both bounds pass through intAt first, so fractions are cut before the draw: 1.9 and 6.9 ask for
// a number between 1 and 6.
KDValue* randomNumber(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    return number(frame, randomInt(intAt(arguments, 0), intAt(arguments, 1)));
}

// The field named by a text of its own, else by the key of a choice input.
std::string dateField(const Arguments& arguments) {
    static const std::set<std::string> fields = {"y", "m", "d", "w", "H", "M", "S"};
    const std::string& field = textAt(arguments, 0);
    // The visible text wins over the key, so a plain "y" is taken without looking at the JSON.
    // Text that matches neither way is returned unchanged, and dateNumber then falls back to
    // seconds.
    if (fields.count(field)) return field;
    const KDValue* value = KDBuiltinArguments::valueAt(arguments, 0);
    if (value && value->getJson().is_string()) return value->getJson().get<std::string>();
    return field;
}

// Gives one part of the local date and time, or the whole clock in seconds when the field is
// unknown or the conversion to local time fails.
KDValue* dateNumber(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    const int64_t seconds = currentTimeSeconds();
    const std::string field = dateField(arguments);
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // The length test keeps a longer word such as "month" from being read by its first letter
    // alone, and keeps field[0] below from looking into an empty text.
    if (field.size() != 1 || !localtime_r(&time, &local)) return number(frame, static_cast<double>(seconds));
    switch (field[0]) {
        // The C library counts years from 1900 and months from 0, so a tm_year of 124 answers 2024
        // and a tm_mon of 0 answers 1.
        case 'y': return number(frame, local.tm_year + 1900);
        case 'm': return number(frame, local.tm_mon + 1);
        case 'd': return number(frame, local.tm_mday);
        // Days of the week run from 0 for Sunday to 6 for Saturday, as the C library gives them.
        case 'w': return number(frame, local.tm_wday);
        case 'H': return number(frame, local.tm_hour);
        case 'M': return number(frame, local.tm_min);
        case 'S': return number(frame, local.tm_sec);
        default: return number(frame, static_cast<double>(seconds));
    }
}

KDValue* timeSeconds(KDProcessor*, const std::string&, Arguments&, Frame* frame) {
    return number(frame, static_cast<double>(currentTimeSeconds()));
}

KDValue* timeMillis(KDProcessor*, const std::string&, Arguments&, Frame* frame) {
    return number(frame, static_cast<double>(currentTimeMillis()));
}

KDValue* setFps(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    float rate = static_cast<float>(numberAt(arguments, 0));
    // NaN is replaced here because the manager's own setFps would turn it into kMinFps; a script
    // that passes NaN gets the highest rate instead. Other values are clamped by the manager.
    KDTimerManager::getInstance()->setFps(std::isnan(rate) ? KDTimerManager::kMaxFps : rate);
    return nullptr;
}

KDValue* fps(KDProcessor*, const std::string&, Arguments&, Frame* frame) {
    // This is the manager's smoothed estimate, not the rate last asked for with setFps.
    return number(frame, KDTimerManager::getInstance()->getFps());
}

KDValue* encodeColor(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    engine::Color3B color(colorByte(numberAt(arguments, 0)), colorByte(numberAt(arguments, 1)),
                          colorByte(numberAt(arguments, 2)));
    return KDValue::create()->setColor(color);
}

KDValue* skillLevel(KDProcessor*, const std::string&, Arguments&, Frame* frame) {
    int32_t level = Settings::getInstance()->parentalControl.level;
    // A parental control level of 1 or more overrides the user's lesson number; 0 or less means
    // that the lesson number answers.
    return number(frame, level >= 1 ? level : KDModelContext::get().userLessonNo());
}

KDValue* centimetresToPixels(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    const double centimetres = numberAt(arguments, 0);
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    float dpi = KDProgramHost::get().displayDpi();
    // Without a view, or with a density or scale that is not positive, the length comes back
    // unconverted, which also keeps the division below from dividing by zero.
    if (!view || !(dpi > 0) || !(view->getScaleX() > 0)) return number(frame, centimetres);
    // An inch is 2.54 cm, and dividing by the view scale turns screen pixels into the view's own
    // units: 5.08 cm at 96 dpi and scale 2 gives 96 / 2 * 2 = 96.
    return number(frame, dpi / view->getScaleX() * (centimetres / 2.54));
}

KDValue* isSharedWork(KDProcessor*, const std::string&, Arguments&, Frame*) {
    return KDBuiltinArguments::boolean(KDProgramHost::get().projectId() > KDProjectRef::SHARED_ID_BASE);
}

// The three encoders below differ only in their prefix. The result is a reference text that names
// what to show; no image is made here.
KDValue* encodeWithPrefix(const char* prefix, const Arguments& arguments) { return text(prefix + textAt(arguments, 0)); }

KDValue* encodeQrcode(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    return encodeWithPrefix(kQrcodeRefPrefix, arguments);
}

KDValue* encodeBarcode(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    return encodeWithPrefix(kBarcodeRefPrefix, arguments);
}

KDValue* encodeTag(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    return encodeWithPrefix(kTagRefPrefix, arguments);
}

KDValue* textLength(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    // Counts UTF-8 characters, not bytes, so "é" stored as one code point has length 1 though it
    // takes two bytes.
    return number(frame, static_cast<double>(utf8Length(textAt(arguments, 0))));
}

KDValue* charArray(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    return KDValue::create()->setJson(splitUtf8Chars(textAt(arguments, 0)));
}

KDValue* substring(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    return text(frame, utf8Substring(textAt(arguments, 0), intAt(arguments, 1), intAt(arguments, 2)));
}

KDValue* lowerCase(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    std::string result = textAt(arguments, 0);
    // Works on the copy made above, so the argument keeps its own text.
    return text(frame, toLowerInPlace(result));
}

KDValue* upperCase(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    std::string result = textAt(arguments, 0);
    for (char& byte : result) {
        // Only the letters a to z change. The bytes of a multi-byte UTF-8 character lie outside
        // that range, so accented and other letters pass through whole.
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    }
    return text(frame, result);
}

// Turns a key name into a key code and queues it for the scripts. A single character is looked up
// in lower case, so "A" and "a" press the same key; a longer name loses the key code prefix if it
// has one and is otherwise looked up as it stands.
KDValue* pressKey(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    std::string name = textAt(arguments, 0);
    if (name.size() == 1) {
        name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    } else if (startsWith(name, kKeycodeRefPrefix)) {
        name = name.substr(std::char_traits<char>::length(kKeycodeRefPrefix));
    }
    auto key = keyNameCodes().find(name);
    // A name missing from the table, or listed with code 0, queues nothing.
    if (key == keyNameCodes().end() || key->second == 0) return nullptr;
    KDScriptRunner::queueKeyPress(key->second);
    return nullptr;
}

KDValue* projectTitle(KDProcessor*, const std::string&, Arguments&, Frame* frame) {
    return text(frame, KDProgramHost::get().projectTitle());
}

KDValue* nickname(KDProcessor*, const std::string&, Arguments&, Frame* frame) {
    return text(frame, KDSession::get().getUsername());
}

// The facts the HTTP layer sends with every request. "os" keeps the value the server knows the
// application by; "platform" names the system the program really runs on.
KDValue* platform(KDProcessor*, const std::string&, Arguments&, Frame*) {
    const KDUser* user = KDSession::get().getCurrentUser();
    nlohmann::json facts = {
        {"app", user ? user->getAppId() : std::string()},
        {"device", KDAppContext::get().getDeviceId()},
        {"app_ver", PlatformFunctions::appVersion()},
        {"build", PlatformFunctions::buildHash()},
        {"model_name", PlatformFunctions::deviceModel()},
        {"os", "win32"},
        {"os_ver", PlatformFunctions::osVersion()},
        {"platform", "linux"},
    };
    return KDValue::create()->setJson(facts);
}

}  // namespace

// The map is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::map<std::string, KDBuiltinTable::Builtin>& KDTextBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {
        {"@random", randomNumber},
        {"@date", dateNumber},
        {"@time", timeSeconds},
        {"@timeInMillis", timeMillis},
        {"@setFps", setFps},
        {"@fps", fps},
        {"@encodeColor", encodeColor},
        {"@skillLevel", skillLevel},
        {"@cm2px", centimetresToPixels},
        {"@isSharedWork", isSharedWork},
        {"@encodeQRcode", encodeQrcode},
        {"@encodeBarcode", encodeBarcode},
        {"@encodeTag", encodeTag},
        {"@strlen", textLength},
        {"@toCharArray", charArray},
        {"@substr", substring},
        {"@toLowerCase", lowerCase},
        {"@toUpperCase", upperCase},
        {"@pressKey", pressKey},
        {"@projectTitle", projectTitle},
        {"@nickname", nickname},
        {"@platform", platform},
    };
    return operations;
}


// Enters randomInt itself, the function randomNumber also calls, so both routes draw in the same
// way. A change to one route's bounds must be made in the other as well.
const std::map<std::string, KDBuiltinTable::NumberForms>& KDTextBuiltins::numberForms() {
    static const std::map<std::string, KDBuiltinTable::NumberForms> forms = {
        {"@random", {nullptr, nullptr, nullptr, randomInt}},
    };
    return forms;
}
