// kodara-fake-server: the API server of the program, faked for tests and for trying the program by hand
// (see README.md). It serves https on 127.0.0.1 with a certificate authority it makes at start.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ApiRoutes.h"
#include "BackupRoutes.h"
#include "ClassroomLinkRoutes.h"
#include "ApiState.h"
#include "FailureRules.h"
#include "RequestLog.h"
#include "TestCertificates.h"

namespace {

const char kUsage[] =
    "usage: kodara-fake-server --ca-file FILE [--port N | --port-file FILE] [--seed FILE] [--log FILE]\n"
    "                          [--store DIR] [--fail \"METHOD PATH-REGEX [status=N] [stall=S] [malformed] [times=N]\"]...\n";

struct Options {
    std::string caFile;
    std::string portFile;
    std::string seed;
    std::string log;
    std::string store;
    int port = 0;
    std::vector<std::string> failures;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") return false;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kodara-fake-server: %s needs a value\n", name.c_str());
            return false;
        }
        const std::string value = argv[++i];
        if (name == "--ca-file") {
            options.caFile = value;
        } else if (name == "--port-file") {
            options.portFile = value;
        } else if (name == "--port") {
            options.port = std::atoi(value.c_str());
        } else if (name == "--seed") {
            options.seed = value;
        } else if (name == "--log") {
            options.log = value;
        } else if (name == "--store") {
            options.store = value;
        } else if (name == "--fail") {
            options.failures.push_back(value);
        } else {
            std::fprintf(stderr, "kodara-fake-server: unknown option %s\n", name.c_str());
            return false;
        }
    }
    return !options.caFile.empty() && options.port >= 0 && options.port < 65536;
}

bool writeAtomically(const std::string& path, const std::string& text) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(part, path, error);
    return !error;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "kodara-fake-server: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // SIGINT and SIGTERM end the server through the waiting thread below; a client that went away
    // must not end it.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    ApiState state;
    if (!options.seed.empty()) {
        std::ifstream in(options.seed);
        std::stringstream text;
        text << in.rdbuf();
        const nlohmann::json seed = nlohmann::json::parse(text.str(), nullptr, false);
        std::string problem;
        if (!in || seed.is_discarded()) return fail("cannot read the seed " + options.seed);
        if (!state.seed(seed, std::filesystem::path(options.seed).parent_path().string(), problem)) {
            return fail("seed " + options.seed + ": " + problem);
        }
    }
    std::error_code error;
    bool ownStore = false;
    if (options.store.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path(error) / "kodara-fake-server-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return fail("cannot make a store folder");
        options.store = pattern;
        ownStore = true;
    } else {
        std::filesystem::create_directories(options.store, error);
    }
    state.setStoreFolder(options.store);

    FailureRules failures;
    for (const std::string& rule : options.failures) {
        std::string problem;
        if (!failures.add(rule, problem)) return fail("--fail \"" + rule + "\": " + problem);
    }
    RequestLog log(options.log);
    if (!log.isOpen()) return fail("cannot open the log " + options.log);

    TestCertificates certificates;
    if (!certificates.make()) return fail("cannot make the certificates: " + certificates.error());
    if (!certificates.writeCaFile(options.caFile)) return fail("cannot write " + options.caFile);

    httplib::SSLServer server(certificates.serverCertificate(), certificates.serverKey());
    if (!server.is_valid()) return fail("the TLS server could not be set up");
    // A list page asks for the pictures of all its works at once, each on a connection of its own that
    // the client keeps open and uses again: enough workers that none of them waits for a free one, and
    // connections never closed after a few requests. An idle connection closes after a few seconds, as
    // the stop waits for every open one.
    server.new_task_queue = [] { return new httplib::ThreadPool(48); };
    server.set_keep_alive_max_count(100000);
    server.set_keep_alive_timeout(5);
    std::atomic<bool> stopping{false};
    ApiRoutes routes(state, failures, log, stopping);
    routes.install(server);
    BackupRoutes backups(options.store);
    backups.install(server);
    ClassroomLinkRoutes classroomLink(state);
    classroomLink.install(server);

    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) return fail("cannot listen on 127.0.0.1:" + std::to_string(options.port));
    state.setOrigins("https://127.0.0.1:" + std::to_string(port), "https://localhost:" + std::to_string(port));
    if (!options.portFile.empty() && !writeAtomically(options.portFile, std::to_string(port) + "\n")) {
        return fail("cannot write " + options.portFile);
    }

    std::thread waiter([&server, &stopping, &endSignals] {
        int received = 0;
        sigwait(&endSignals, &received);
        stopping = true;
        server.stop();
    });
    std::fprintf(stderr, "kodara-fake-server: listening on https://127.0.0.1:%d (CA in %s, files in %s)\n", port,
                 options.caFile.c_str(), options.store.c_str());
    server.listen_after_bind();
    const bool asked = stopping;
    // A server that ended on its own wakes the waiting thread.
    if (!asked) kill(getpid(), SIGTERM);
    waiter.join();
    if (ownStore) std::filesystem::remove_all(options.store, error);
    std::fprintf(stderr, "kodara-fake-server: stopped\n");
    return asked ? 0 : 1;
}
