// KDX11WindowActivator: the window activator of an X11 desktop (the display named by $DISPLAY). With a
// window manager that keeps the client list, the window is found there and activated by the manager's
// own request (_NET_ACTIVE_WINDOW), as a pager asks; without one, among the root window's mapped
// children, and raised and given the input focus directly. Opens its own display connection per call.
#pragma once
#include "platform/KDWindowActivator.h"

class KDX11WindowActivator : public KDWindowActivator {
public:
    bool activate(const std::string& title) override;
};
