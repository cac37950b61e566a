/*
 * Starts child programs with posix_spawnp and collects their exit status with waitpid. Both start
 * and run go through spawn; run adds a pipe and reads it to its end before waiting. A process from
 * start must be handed to wait once, or it stays behind as a zombie.
 */
#include "platform/KDPosixProcessLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

// The pointers lead into the strings of `arguments`, which must outlive the result; the null marks
// the end of the list.
std::vector<char*> argumentVector(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Spawns with standard input from /dev/null and standard output into `outputPipe` when it is not -1.
long spawn(const std::vector<std::string>& arguments, int outputPipe, int readEnd) {
    if (arguments.empty() || arguments[0].empty()) return -1;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputPipe >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputPipe, STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, outputPipe);
        posix_spawn_file_actions_addclose(&actions, readEnd);
    }
    std::vector<char*> argv = argumentVector(arguments);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? static_cast<long>(pid) : -1;
}

}  // namespace

long KDPosixProcessLauncher::start(const std::vector<std::string>& arguments) {
    return spawn(arguments, -1, -1);
}

int KDPosixProcessLauncher::wait(long process) {
    if (process <= 0) return -1;
    int status = 0;
    pid_t result;
    // A signal can interrupt the wait while the child still runs, so it is waited for again.
    do {
        result = waitpid(static_cast<pid_t>(process), &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return -1;
    // A program that exits with 3 gives 3; one ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KDPosixProcessLauncher::terminate(long process) {
    if (process > 0) kill(static_cast<pid_t>(process), SIGTERM);
}

int KDPosixProcessLauncher::run(const std::vector<std::string>& arguments, std::string* output) {
    if (output == nullptr) return wait(start(arguments));
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    long process = spawn(arguments, ends[1], ends[0]);
    // While the parent holds a write end, read would never see the end of the output.
    close(ends[1]);
    if (process < 0) {
        close(ends[0]);
        return -1;
    }
    char buffer[4096];
    for (;;) {
        ssize_t count = read(ends[0], buffer, sizeof buffer);
        if (count > 0) {
            output->append(buffer, static_cast<size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    close(ends[0]);
    // Waiting before the pipe is drained could hang: a child blocks once the pipe is full.
    return wait(process);
}
