#include "engine/platform/Application.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/GLView.h"

namespace engine {
namespace {

Application* instance = nullptr;

// Longest step the director is given after a stall, so actions do not jump far ahead.
constexpr double MAX_FRAME_STEP = 0.25;
// Frames in a row with nothing to do before the loop sleeps: a change made after one frame was drawn
// (by the frame's last callbacks) shows in the next, which then is not idle.
constexpr int IDLE_FRAMES_BEFORE_SLEEP = 2;

Application::FrameClock systemClock() {
    return {[] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            },
            [](double seconds) {
                if (seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            }};
}

}  // namespace

Application* Application::getInstance() { return instance; }

Application::Application() : _clock(systemClock()) {
    if (instance == nullptr) instance = this;
}

Application::~Application() {
    if (instance == this) instance = nullptr;
}

int Application::run() {
    if (!applicationDidFinishLaunching()) return 1;
    GLView* view = GLView::getCurrent();
    if (view == nullptr) {
        log("Application::run: start-up made no view");
        return 1;
    }
    view->retain();
    Director* director = Director::getInstance();
    double last = _clock.now();
    int idleFrames = 0;
    while (!view->windowShouldClose()) {
        double frameStart = _clock.now();
        if (director->isAnimating()) {
            double dt = std::clamp(frameStart - last, 0.0, MAX_FRAME_STEP);
            director->stepFrame(float(dt));
        } else {
            view->pollEvents();
        }
        last = frameStart;
        double interval = director->getAnimationInterval();
        const bool idle = director->isAnimating() && director->isIdle() && view->isIdle();
        idleFrames = idle ? idleFrames + 1 : 0;
        if (idleFrames < IDLE_FRAMES_BEFORE_SLEEP) {
            _clock.waitFor(interval - (_clock.now() - frameStart));
            continue;
        }
        // Nothing to draw, nothing moving: sleep until an event, the next timer or the end of the
        // running actions' waits. The next frame is stepped as the one after this (actions it starts
        // begin at their start); the time slept beyond one interval goes to the timers and the running
        // actions, so they fire and move on when they are due.
        const double due = std::max(interval, director->secondsUntilWork());
        view->waitForEvents(due - (_clock.now() - frameStart), _clock.waitFor);
        const double woke = _clock.now();
        director->elapseIdleTime(woke - frameStart - interval);
        last = woke - interval;
    }
    if (GLView::getCurrent() == view) GLView::setCurrent(nullptr);
    Director::destroyInstance();
    view->release();
    return 0;
}

LanguageType Application::getCurrentLanguage() const {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    struct Entry {
        const char* prefix;
        LanguageType language;
    };
    static const Entry LANGUAGES[] = {
        {"zh", LanguageType::CHINESE},    {"fr", LanguageType::FRENCH},     {"it", LanguageType::ITALIAN},
        {"de", LanguageType::GERMAN},     {"es", LanguageType::SPANISH},    {"nl", LanguageType::DUTCH},
        {"ru", LanguageType::RUSSIAN},    {"ko", LanguageType::KOREAN},     {"ja", LanguageType::JAPANESE},
        {"hu", LanguageType::HUNGARIAN},  {"pt", LanguageType::PORTUGUESE}, {"ar", LanguageType::ARABIC},
        {"nb", LanguageType::NORWEGIAN},  {"pl", LanguageType::POLISH},     {"tr", LanguageType::TURKISH},
        {"uk", LanguageType::UKRAINIAN},  {"ro", LanguageType::ROMANIAN},   {"bg", LanguageType::BULGARIAN},
    };
    for (const Entry& entry : LANGUAGES) {
        if (locale.compare(0, 2, entry.prefix) == 0) return entry.language;
    }
    return LanguageType::ENGLISH;
}

}  // namespace engine
