// KDAppHost: what the application object's start-up needs of the desktop: where the program lies, the
// error message box, the screen and the window. The desktop host reaches SDL; tests give their own.
// Main thread.
#pragma once
#include <string>

#include "engine/base/Size.h"

class KDAppHost {
public:
    virtual ~KDAppHost() = default;

    // The installation folder and the executable's own folder, each ending in "/".
    virtual std::string baseDirectory() = 0;
    virtual std::string executableDirectory() = 0;
    // A modal message box with one OK button and no owner window.
    virtual void showErrorMessage(const std::string& caption, const std::string& text) = 0;
    // The usable area of the screen in pixels.
    virtual engine::Size screenSize() = 0;
    // Opens the resizable window and makes its view the current one; false when that fails.
    virtual bool createWindow(const std::string& title, const engine::Size& size) = 0;
    // Brings the window to the front, restored when it was minimised.
    virtual void raiseWindow() = 0;
};
