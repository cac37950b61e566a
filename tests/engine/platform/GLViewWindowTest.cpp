// The one test that opens a real window: it starts its own X server (Xvfb) on a display number the
// server picks, draws a frame into an SDL window there and reads it back; the window shows only with
// its first frame presented.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/2d/LayerColor.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/Renderer.h"
#include "support/HeadlessTest.h"

extern char** environ;

using namespace engine;

namespace {

std::string findExecutable(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        std::string candidate = paths.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

class GLViewWindowTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        std::string xvfb = findExecutable("Xvfb");
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed; the real-window test is skipped";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "640x480x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int spawned = posix_spawn(&_server, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            _server = 0;
            FAIL() << "Xvfb does not start";
        }
        // The server writes its display number once it accepts clients.
        std::string display;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
        close(fds[0]);
        ASSERT_FALSE(display.empty()) << "Xvfb ended before it was ready";
        _display = ":" + display;
    }
    void TearDown() override {
        GLView::setCurrent(nullptr);
        if (_server > 0) {
            kill(_server, SIGTERM);
            waitpid(_server, nullptr, 0);
        }
        HeadlessTest::TearDown();
    }

    pid_t _server = 0;
    std::string _display;
};

// Runs in a child process so that what the X11 and GL libraries keep for the life of a process stays
// out of the test process. Returns 0 when the frame read back is right, else the failed step.
int drawFrameInWindow(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    GLViewImpl* view = GLViewImpl::createWithRect("Kodara window test", Rect(0, 0, 320, 180), 1.0f, true);
    if (view == nullptr) return 10;
    if (std::string(SDL_GetCurrentVideoDriver()) != "x11") return 11;
    auto shown = [view] { return (SDL_GetWindowFlags(view->getWindow()) & SDL_WINDOW_SHOWN) != 0; };
    if (shown()) return 16;   // shown before it has anything to show
    view->setDesignResolutionSize(800, 450, ResolutionPolicy::SHOW_ALL);
    if (view->getScaleX() != 0.4f) return 12;
    GLView::setCurrent(view);
    Scene* scene = Scene::createWithSize(Size(800, 450));
    scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 400, 225));   // the lower-left quarter
    Director::getInstance()->runWithScene(scene);
    Director::getInstance()->setPresentHook(nullptr);   // read the back buffer before it is shown
    HeadlessDirector::stepFrames(1);
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!view->getRenderer()->readPixels(rgba, width, height) || width != 320 || height != 180) return 13;
    auto pixelIs = [&](int x, int y, int r, int g, int b) {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return p[0] == r && p[1] == g && p[2] == b;
    };
    if (!pixelIs(40, 150, 255, 0, 0)) return 14;   // lower left: the red box
    if (!pixelIs(280, 30, 0, 0, 0)) return 15;     // upper right: cleared
    if (shown()) return 16;
    view->swapBuffers();
    if (!shown()) return 17;
    return 0;
}

}  // namespace

TEST_F(GLViewWindowTest, DrawsAFrameIntoARealWindow) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(drawFrameInWindow(_display));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the drawing process crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no window, 11 not on X11, 12 wrong scale, 13 no read-back, "
                                         "14 box not red, 15 background not cleared, 16 shown before its "
                                         "first frame was presented, 17 not shown with its first frame";
}
