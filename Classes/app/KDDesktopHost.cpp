/*
 * Carries out the start-up requests with SDL, the platform functions and Linux's /proc.
 * createWindow makes its view the current one, and raiseWindow finds the SDL window again through
 * that current view, so it does nothing when there is no such view.
 */
#include "app/KDDesktopHost.h"

#include <SDL.h>

#include <filesystem>

#include "engine/platform/GLViewImpl.h"
#include "platform/PlatformFunctions.h"

std::string KDDesktopHost::baseDirectory() { return PlatformFunctions::baseDirectory(); }

std::string KDDesktopHost::executableDirectory() {
    std::error_code error;
    std::string executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) return "";
    // The last slash is kept: "/opt/app/bin" gives "/opt/app/".
    return executable.substr(0, executable.rfind('/') + 1);
}

void KDDesktopHost::showErrorMessage(const std::string& caption, const std::string& text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}

engine::Size KDDesktopHost::screenSize() {
    // The usable bounds are known once SDL's video part runs; the window starts it anyway.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) SDL_InitSubSystem(SDL_INIT_VIDEO);
    engine::Size size = PlatformFunctions::screenSize();
    // A width or height below one pixel counts as unknown, and 1280 by 720 is given instead.
    if (size.width < 1.0f || size.height < 1.0f) return engine::Size(1280.0f, 720.0f);
    return size;
}

bool KDDesktopHost::createWindow(const std::string& title, const engine::Size& size) {
    engine::GLViewImpl* view =
        engine::GLViewImpl::createWithRect(title, engine::Rect(0.0f, 0.0f, size.width, size.height), 1.0f, true);
    if (view == nullptr) return false;
    engine::GLView::setCurrent(view);
    return true;
}

void KDDesktopHost::raiseWindow() {
    auto* view = dynamic_cast<engine::GLViewImpl*>(engine::GLView::getCurrent());
    SDL_Window* window = view ? view->getWindow() : nullptr;
    if (window == nullptr) return;
    // Restoring comes first, since raising alone does not bring back a minimised window.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
}
