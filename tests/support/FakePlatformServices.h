// FakePlatformServices: stand-ins for the programs and dialogs the platform layer reaches, for tests.
// FakeLauncher answers run() through a test's function and plays a companion program for start(): the
// process "runs" until the test calls endProcess(). FakeDialogs answers every dialog with a set text.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/KDDialogRunner.h"
#include "platform/KDProcessLauncher.h"

namespace testing_support {

class FakeLauncher : public KDProcessLauncher {
public:
    using RunAnswer = std::function<int(const std::vector<std::string>&, std::string*)>;

    long start(const std::vector<std::string>& arguments) override {
        std::lock_guard<std::mutex> lock(_mutex);
        _started.push_back(arguments);
        if (!canStart) return -1;
        _running = true;
        return 4242;
    }
    int wait(long) override {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [this] { return !_running; });
        return 0;
    }
    void terminate(long) override {
        _terminated = true;
        endProcess();
    }
    int run(const std::vector<std::string>& arguments, std::string* output) override {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _ran.push_back(arguments);
        }
        return answer ? answer(arguments, output) : -1;
    }
    bool canRun(const std::string&) override { return static_cast<bool>(answer); }

    void endProcess() {
        std::lock_guard<std::mutex> lock(_mutex);
        _running = false;
        _changed.notify_all();
    }
    std::vector<std::vector<std::string>> started() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _started;
    }
    std::vector<std::vector<std::string>> ran() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _ran;
    }
    bool terminated() const { return _terminated; }

    RunAnswer answer;          // what run() does; none: the program is missing
    bool canStart = true;

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::vector<std::string>> _started;
    std::vector<std::vector<std::string>> _ran;
    bool _running = false;
    bool _terminated = false;
};

class FakeDialogs : public KDDialogRunner {
public:
    std::string openFile(const std::string& initialFolder, const std::vector<FileFilter>& filters) override {
        openFolders.push_back(initialFolder);
        openFilters.push_back(filters.empty() ? "" : filters.front().label);
        if (whileOpen) whileOpen();
        return chosen;
    }
    std::string chooseFolder(const std::string& title, const std::string& initialFolder) override {
        folderRequests.push_back({title, initialFolder});
        return chosen;
    }
    std::string saveFile(const std::string& initialFolder, const std::string& initialName,
                         const std::vector<FileFilter>& filters) override {
        saveRequests.push_back({initialFolder + "|" + initialName, filters.empty() ? "" : filters.front().label});
        if (whileOpen) whileOpen();
        return chosen;
    }

    std::string chosen;                  // "" answers as a cancel
    std::function<void()> whileOpen;     // runs while an open-file or save-file dialog is up
    std::vector<std::string> openFolders;
    std::vector<std::string> openFilters;
    std::vector<std::pair<std::string, std::string>> folderRequests;
    std::vector<std::pair<std::string, std::string>> saveRequests;   // (folder "|" name, first filter)
};

}  // namespace testing_support
