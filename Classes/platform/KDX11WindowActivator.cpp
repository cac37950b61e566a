/*
 * Finds a top-level window by its exact title and brings it to the front. The candidates come from
 * the window manager's list or, when that is empty, from the root's children, and the first match
 * wins. Where they came from also decides how the window is raised: by asking the manager, or
 * directly.
 */
#include "platform/KDX11WindowActivator.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace {

// The window's title: _NET_WM_NAME (UTF-8) when set, else WM_NAME.
std::string titleOf(Display* display, Window window, Atom netName, Atom utf8) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so up to 4096 bytes are read. Type and format are tested
    // because a property of another type also returns Success, but without its content.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success && data != nullptr && type == utf8 && format == 8) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// The windows of the manager's client list; empty when no manager keeps one.
std::vector<Window> managedWindows(Display* display, Window root) {
    std::vector<Window> windows;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // With True the atom is not created; None means that the server knows no such name, so there
    // is no list to read.
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", True);
    if (list != None && XGetWindowProperty(display, root, list, 0, 65536, False, XA_WINDOW, &type, &format, &count,
                                           &after, &data) == Success && data != nullptr && format == 32) {
        // Xlib hands out format 32 items as longs, 8 bytes each on a 64-bit system, which matches
        // the size of Window.
        const Window* items = reinterpret_cast<const Window*>(data);
        windows.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return windows;
}

// The mapped children of the root, top of the stack first.
std::vector<Window> topLevelWindows(Display* display, Window root) {
    std::vector<Window> windows;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children != nullptr) {
        // XQueryTree lists the children from bottom to top, so the index runs down: a count of 3
        // visits 2, 1, 0.
        for (unsigned int i = count; i-- > 0;) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
                windows.push_back(children[i]);
            }
        }
    }
    if (children != nullptr) XFree(children);
    return windows;
}

// A handler that keeps a window that vanishes between the listing and the look from ending the program.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool KDX11WindowActivator::activate(const std::string& title) {
    // A window without a title reads as empty, and an empty search text would match it.
    if (title.empty()) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    // The handler holds for the whole process, not just this connection, so the previous one is
    // put back at the end.
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);

    std::vector<Window> candidates = managedWindows(display, root);
    const bool managed = !candidates.empty();
    if (!managed) candidates = topLevelWindows(display, root);
    Window found = 0;
    for (Window window : candidates) {
        if (titleOf(display, window, netName, utf8) == title) {
            found = window;
            break;
        }
    }
    if (found != 0) {
        if (managed) {
            XEvent event = {};
            event.xclient.type = ClientMessage;
            event.xclient.window = found;
            event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;   // the request comes from a pager, not the window's own program
            event.xclient.data.l[1] = CurrentTime;
            // Goes to the root window, where the manager listens with these masks. The manager
            // decides what to do with it, so a true result means that the window was found.
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        } else {
            XRaiseWindow(display, found);
            XSetInputFocus(display, found, RevertToParent, CurrentTime);
        }
        // Requests wait in Xlib's buffer; the sync sends them and lets their errors arrive while
        // ignoreErrors is still set.
        XSync(display, False);
    }
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found != 0;
}
