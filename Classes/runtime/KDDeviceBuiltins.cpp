/*
 * Gives block scripts the device's functions: pictures, movies, barcodes, motion, battery and
 * screen brightness. Much of it goes through the program helper of the open editor; without one,
 * those operations do nothing or answer 0 or false. Operations that take time mark the script
 * waiting first and then give the helper a completion or hold made for that script, while plain
 * readings return their value at once. Several names can share one function, which tells them
 * apart by the name it is called with, and the table at the end ties names to functions.
 */
#include "runtime/KDDeviceBuiltins.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "runtime/KDTimerManager.h"
#include "foundation/KDValue.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDBuiltinArguments.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProgramHelper.h"

// Read anew at each "@battery" call, so a changed folder counts from the next call on.
std::string KDDeviceBuiltins::powerSupplyFolder = "/sys/class/power_supply";

namespace {

using Arguments = std::vector<KDValue*>;
using Frame = KDProcessorStackState;

constexpr int32_t kCameraForbidden = 2;
// Lies outside 0 to 100, so it cannot be mistaken for a charge.
constexpr int kNoBatteryReading = 255;

const auto& textAt = KDBuiltinArguments::textAt;
const auto& numberAt = KDBuiltinArguments::numberAt;

KDValue* number(double value) { return KDBuiltinArguments::number(value); }

// The helper of the open editor, with the script marked waiting; null (and no wait) without an editor.
KDProgramHelper* waitOnHelper(KDProcessor* script) {
    // The helper is looked up before the wait is set, since without one nothing would end the
    // wait. Callers start the helper's work only after this returns, so a completion that runs
    // during that work finds the script already waiting.
    KDProgramHelper* helper = KDProgramHelper::current();
    if (helper) script->setWaiting(true);
    return helper;
}

// Cuts only the end of its own copy: "Battery\n" becomes "Battery", while leading blanks stay.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

KDValue* captureImage(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (KDProgramHelper* helper = waitOnHelper(script)) helper->captureImage(helper->resumeCompletion(script));
    return nullptr;
}

// The drawing happens on the next main-thread turn; the script waits until then.
KDValue* writeImage(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    if (!waitOnHelper(script)) return nullptr;
    KDProgramHelper::ScriptHold held = KDProgramHelper::holdScript(script);
    // Copied because the drawing runs after this call has returned, when the argument list may
    // have changed.
    const std::string text = textAt(arguments, 0);
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([held, text] {
        // The helper is asked for again, as the editor may have closed since the call. The wait
        // ends below even when nothing was drawn, but a script that has finished or stopped
        // meanwhile is left alone.
        if (KDProgramHelper* helper = KDProgramHelper::current()) helper->writeImage(text);
        if (held->isLive() && !held->stopped) held->setWaiting(false);
    });
    return nullptr;
}

KDValue* saveImage(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    if (KDProgramHelper* helper = waitOnHelper(script)) {
        helper->saveImage(textAt(arguments, 0), helper->alertCompletion(script));
    }
    return nullptr;
}

// Sets no wait and gives no value, so a script that calls one of the names bound to it goes
// straight on.
KDValue* doNothing(KDProcessor*, const std::string&, Arguments&, Frame*) { return nullptr; }

KDValue* openPicture(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    KDProgramHelper* helper = waitOnHelper(script);
    if (!helper) return nullptr;
    // Checked for picking an image as well as for taking a photo. The script is already waiting
    // here, which is why the alert is given a hold on it.
    if (helper->cameraPermission() == kCameraForbidden) {
        helper->showFailureAlert(KDProgramHelper::holdScript(script), translate("Permission denied"));
        return nullptr;
    }
    const double width = numberAt(arguments, 0);
    const double height = numberAt(arguments, 1);
    if (name == "@capturePhoto") {
        helper->capturePhoto(width, height, helper->variableCompletion(script, "capturedPhoto", false));
    } else {
        helper->pickImage(width, height, helper->variableCompletion(script, "pickedImage", false));
    }
    return nullptr;
}

KDValue* captureMovie(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (KDProgramHelper* helper = waitOnHelper(script)) {
        helper->captureMovie(helper->variableCompletion(script, "capturedMovie", false));
    }
    return nullptr;
}

KDValue* pickMovie(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (KDProgramHelper* helper = waitOnHelper(script)) {
        helper->pickMovie(helper->variableCompletion(script, "pickedMovie", false));
    }
    return nullptr;
}

KDValue* scanBarcode(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (KDProgramHelper* helper = waitOnHelper(script)) {
        helper->scanBarcode(helper->variableCompletion(script, "barcode", true));
    }
    return nullptr;
}

// One text, or the texts of a list in order; nothing else is a movie.
std::vector<std::string> movieList(const Arguments& arguments) {
    std::vector<std::string> movies;
    const KDValue* value = KDBuiltinArguments::valueAt(arguments, 0);
    if (!value) return movies;
    if (value->getType() == KDValue::TEXT) {
        movies.push_back(value->getText());
    } else if (value->getType() == KDValue::JSON && value->getJson().is_array()) {
        // Elements that are not strings are skipped: ["a", 3, "b"] gives "a" and "b".
        for (const nlohmann::json& element : value->getJson()) {
            if (element.is_string()) movies.push_back(element.get<std::string>());
        }
    }
    return movies;
}

KDValue* playMovie(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    if (KDProgramHelper* helper = waitOnHelper(script)) {
        helper->playMovies(movieList(arguments), helper->resumeCompletion(script));
    }
    return nullptr;
}

KDValue* movieFlag(KDProcessor*, const std::string& name, Arguments&, Frame*) {
    KDProgramHelper* helper = KDProgramHelper::current();
    bool flag = false;
    if (helper) flag = name == "@isPlayingMovies" ? helper->isPlayingMovies() : helper->hasPlayedMovies();
    return KDBuiltinArguments::boolean(flag);
}

KDValue* startAccelerometer(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    if (KDProgramHelper* helper = KDProgramHelper::current()) {
        helper->startAccelerometer(static_cast<float>(numberAt(arguments, 0)));
    }
    return nullptr;
}

KDValue* accelerationComponent(KDProcessor*, const std::string& name, Arguments&, Frame*) {
    KDProgramHelper* helper = KDProgramHelper::current();
    if (!helper) return number(0);
    // Any name other than the X and Y ones reads index 2. Unlike the tilt operations, this does
    // not start the accelerometer.
    const int axis = name == "@accelerationX" ? 0 : name == "@accelerationY" ? 1 : 2;
    return number(helper->acceleration[axis]);
}

KDValue* tilt(KDProcessor*, const std::string& name, Arguments&, Frame*) {
    KDProgramHelper* helper = KDProgramHelper::current();
    if (!helper) return number(0);
    // The first tilt reading starts the accelerometer; one that is already active keeps the
    // setting it was started with.
    if (!helper->accelerometerActive) helper->startAccelerometer(0.0f);
    return number(name == "@tiltAngle" ? helper->tiltAngle : helper->tiltScalar);
}

KDValue* battery(KDProcessor*, const std::string&, Arguments&, Frame*) {
    const int percent = KDDeviceBuiltins::batteryPercent(KDDeviceBuiltins::powerSupplyFolder);
    // Gives a fraction: 57 becomes 0.57. An empty battery and a missing reading (255) both give 0.
    return number(percent >= 1 && percent <= 100 ? percent / 100.0 : 0.0);
}

KDValue* orientation(KDProcessor*, const std::string&, Arguments&, Frame*) { return number(0); }

// The platform answers at once, so the script goes on in the same frame.
KDValue* brightness(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    KDValue* value = KDValue::create();
    value->retain();
    // The callback shares this hold, so the value stays alive until both the callback and this
    // call have let go of it.
    std::shared_ptr<KDValue> kept(value, [](KDValue* held) { held->release(); });
    KDProgramHelper::ScriptHold held = KDProgramHelper::holdScript(script);
    // Must come before the request: the callback clears the mark during the call, and setting it
    // afterwards would leave the script waiting with nothing to wake it.
    script->setWaiting(true);
    PlatformFunctions::getDisplayBrightness([kept, held](float level) {
        kept->setNumber(false, level);
        if (held->isLive()) held->setWaiting(false);
    });
    return value;
}

KDValue* setBrightness(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    KDProgramHelper* helper = KDProgramHelper::current();
    if (!helper) return nullptr;
    helper->setProgramBrightness(static_cast<float>(numberAt(arguments, 0)));
    KDTimerManager* timers = KDTimerManager::getInstance();
    // No completion is involved here; the timer manager is given the next frame as the end of the
    // wait, so a call in frame 120 names frame 121.
    timers->waitUntilFrame(script, timers->getFrame() + 1);
    return nullptr;
}

}  // namespace

// The first supply of type "Battery" with a usable capacity decides, and unreadable or unfit ones
// are passed over. With "AC" of type "Mains" and "BAT0" holding "Battery" and "87", the result is
// 87.
int KDDeviceBuiltins::batteryPercent(const std::string& folder) {
    for (const std::string& supply : PlatformFunctions::listDirectory(folder)) {
        std::string type;
        std::string capacity;
        if (!KDFileUtils::readFile(folder + "/" + supply + "/type", type) || trimmed(type) != "Battery") continue;
        if (!KDFileUtils::readFile(folder + "/" + supply + "/capacity", capacity)) continue;
        capacity = trimmed(capacity);
        // One to three digits are required before the conversion, so std::stoi cannot throw: an
        // empty text, "-5" and "1000" all move on to the next supply.
        if (capacity.empty() || capacity.size() > 3 ||
            capacity.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const int percent = std::stoi(capacity);
        // Three digits still allow 101 to 999; such a supply is skipped, while 0 is returned as a
        // real reading.
        if (percent <= 100) return percent;
    }
    return kNoBatteryReading;
}

const std::map<std::string, KDBuiltinTable::Builtin>& KDDeviceBuiltins::all() {
    // Built on the first call and shared afterwards. A name added to a shared function needs its
    // own branch there, or it takes the last one: in openPicture, for instance, it would pick an
    // image.
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {
        {"@captureImage", captureImage},
        {"@writeImage", writeImage},
        {"@saveImage", saveImage},
        {"@loadImage", doNothing},
        {"@scanBarcode", scanBarcode},
        {"@startAccelerometer", startAccelerometer},
        {"@accelerationX", accelerationComponent},
        {"@accelerationY", accelerationComponent},
        {"@accelerationZ", accelerationComponent},
        {"@tiltAngle", tilt},
        {"@tiltScalar", tilt},
        {"@battery", battery},
        {"@orientation", orientation},
        {"@brightness", brightness},
        {"@setBrightness", setBrightness},
        {"@captureMovie", captureMovie},
        {"@pickMovie", pickMovie},
        {"@capturePhoto", openPicture},
        {"@pickImage", openPicture},
        {"@downloadAndPlayMovie", doNothing},
        {"@playMovie", playMovie},
        {"@isPlayingMovies", movieFlag},
        {"@hasPlayedMovies", movieFlag},
    };
    return operations;
}
