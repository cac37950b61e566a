// KDTextBuiltins: the built-in operations on texts and encoders, the clock and frame rate, the simulated
// key press, and queries of the project, the user and the platform. KDBuiltinTable enters them at
// start-up. What the queries need of the layers above the interpreter (the open project, the current
// user, the device id) comes through a host that the program editor installs while it is open; until
// then those answers are empty. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDTextBuiltins {
public:
    // The facts of the open project and the current user. Not owned by the interpreter.
    class Host {
    public:
        virtual ~Host() = default;
        // The open project's name in the application's language.
        virtual std::string projectTitle() const { return ""; }
        // The id of the open project's record; 0 without one.
        virtual int32_t projectId() const { return 0; }
        // The current user's username (the name of the user's folder).
        virtual std::string username() const { return ""; }
        // The effective application id and the device id the HTTP layer sends.
        virtual std::string appId() const { return ""; }
        virtual std::string deviceId() const { return ""; }
        // Dots per inch of the display the window shows on (the engine's answer); 0 when it is unknown.
        virtual float displayDpi() const;
    };

    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();

    // The installed host, or the one that answers nothing.
    static Host& host();
    // Not owned; null puts the empty host back.
    static void installHost(Host* host);
};
