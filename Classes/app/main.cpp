// Entry point: builds the application object, starts in English with logging off, queues the files
// and URLs named on the command line and runs the application loop until the window closes.
#include "app/AppDelegate.h"
#include "foundation/KDLog.h"

int main(int argc, char** argv) {
    AppDelegate application;
    appInstance = &application;
    AppDelegate::loadCatalogue(0);
    KDLog_SetEnabled(false);
    application.queueArguments(argc, argv);
    return application.run();
}
