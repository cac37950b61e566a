/*
 * Ends the program in two steps, the background handler before the view, and skips a step whose
 * object does not exist.
 */
#include "scenes/KDApplicationQuit.h"

#include "engine/base/Director.h"
#include "engine/platform/Application.h"
#include "engine/platform/GLView.h"
#include "foundation/KDLog.h"

void quitApplication() {
    KDLog("quitApplication");
    if (engine::Application* application = engine::Application::getInstance()) {
        application->applicationDidEnterBackground();
    }
    if (engine::GLView* view = engine::Director::getInstance()->getOpenGLView()) view->end();
}
