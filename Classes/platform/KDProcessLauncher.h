// KDProcessLauncher: starts other programs from an argument vector (never through a shell). The platform
// layer reaches companion programs, dialogs and desktop tools only through it, so tests can answer in
// their place (PlatformFunctions::setProcessLauncher). Implementations are safe on any thread.
#pragma once
#include <unistd.h>

#include <string>
#include <vector>

class KDProcessLauncher {
public:
    virtual ~KDProcessLauncher() = default;

    // Starts arguments[0] (looked up on PATH when it holds no "/") with the rest as its arguments.
    // A process id, or -1 when the program cannot be started.
    virtual long start(const std::vector<std::string>& arguments) = 0;
    // Waits for a started process to end; its exit status, or -1.
    virtual int wait(long process) = 0;
    // Asks a started process to end (SIGTERM).
    virtual void terminate(long process) = 0;
    // Runs a program to its end, collecting its standard output when `output` is given. The exit status,
    // or -1 when the program cannot be started.
    virtual int run(const std::vector<std::string>& arguments, std::string* output) = 0;
    // Whether the program at the path is there to be started.
    virtual bool canRun(const std::string& program) { return access(program.c_str(), X_OK) == 0; }
};
