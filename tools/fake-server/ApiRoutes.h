// ApiRoutes: the fake server's routes, each a method and path of the API (and of its storage host and
// the test controls under "/_control/") turned into a call of ApiState; before it, a failure rule that
// matches may stall, replace the status or cut the body; after it, the request log gets the line.
// Owned by main for the server's life; the handlers run on the server's threads.
#pragma once
#include <atomic>

namespace httplib {
class Server;
}

class ApiState;
class FailureRules;
class RequestLog;

class ApiRoutes {
public:
    ApiRoutes(ApiState& state, FailureRules& failures, RequestLog& log, const std::atomic<bool>& stopping)
        : _state(state), _failures(failures), _log(log), _stopping(stopping) {}

    void install(httplib::Server& server);

private:
    ApiState& _state;
    FailureRules& _failures;
    RequestLog& _log;
    const std::atomic<bool>& _stopping;
};
