// KDDesktopHost: the application host of the real program: the executable's folders, SDL's message box
// and the SDL window (GLViewImpl). Main thread.
#pragma once
#include "app/KDAppHost.h"

class KDDesktopHost : public KDAppHost {
public:
    std::string baseDirectory() override;
    std::string executableDirectory() override;
    void showErrorMessage(const std::string& caption, const std::string& text) override;
    engine::Size screenSize() override;
    bool createWindow(const std::string& title, const engine::Size& size) override;
    void raiseWindow() override;
};
