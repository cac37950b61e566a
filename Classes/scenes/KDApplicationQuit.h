// KDApplicationQuit: how a screen ends the program (the start screen's back key, "Disagree" on the terms,
// "Quit" on the time-over screen): the application object's background handler runs first, which stops
// the counting of the day's usage time, then the window's view ends, which ends the main loop after this
// frame. Main thread only.
#pragma once

void quitApplication();
