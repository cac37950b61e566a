// Application: the program's application object and its main loop. The program derives from it and
// makes one instance in main(); run() calls applicationDidFinishLaunching() once (which creates the
// window, makes it the current GLView and starts the first scene; false ends the program), then runs
// frames until the view ends: each frame the director steps while its animation runs (the window's
// events are still read while it is stopped, e.g. minimised), then the loop waits for the rest of the
// director's animation interval. After two frames in a row in which nothing was to do (the director
// idle, the view showing nothing new and taking no input) it draws nothing more and sleeps until an
// event, a post for the main thread or the next timer. The window calls the background/foreground handlers when it is
// minimised and restored. Main thread only.
#pragma once
#include <functional>

namespace engine {

enum class LanguageType {
    ENGLISH = 0,
    CHINESE,
    FRENCH,
    ITALIAN,
    GERMAN,
    SPANISH,
    DUTCH,
    RUSSIAN,
    KOREAN,
    JAPANESE,
    HUNGARIAN,
    PORTUGUESE,
    ARABIC,
    NORWEGIAN,
    POLISH,
    TURKISH,
    UKRAINIAN,
    ROMANIAN,
    BULGARIAN,
};

class Application {
public:
    // How the loop reads time and waits; tests give a clock whose waiting only moves it on.
    struct FrameClock {
        std::function<double()> now;                   // seconds
        std::function<void(double seconds)> waitFor;
    };

    static Application* getInstance();                 // the one instance, or null

    Application();
    virtual ~Application();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // 0 when the program ran and its view ended, 1 when start-up failed or made no view.
    int run();
    void setFrameClock(FrameClock clock) { _clock = std::move(clock); }

    // The system's language from the locale environment (LC_ALL, LC_MESSAGES, LANG).
    LanguageType getCurrentLanguage() const;

private:
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    FrameClock _clock;
};

}  // namespace engine
