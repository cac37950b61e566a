// FailureRules: the routes a test has told the fake server to fail, each a method and a regular
// expression over the path with what to do instead of the normal reply: answer a status, stall for a
// number of seconds first, send a malformed body, or several of these; optionally only for the next n
// requests. Rules come from the command line ("--fail") or from POST /_control/fail while it runs.
// Shared by the server's handler threads; every member locks.
#pragma once
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

class FailureRules {
public:
    struct Failure {
        int status = 0;          // 0 keeps the route's own status
        double stallSeconds = 0;
        bool malformed = false;  // the reply body is cut-off JSON
    };

    // "METHOD PATH-REGEX [status=N] [stall=SECONDS] [malformed] [times=N]"; false when it does not parse.
    bool add(const std::string& text, std::string& error);
    // The same from a JSON object {"method", "path", "status", "stall", "malformed", "times"}.
    bool addJson(const std::string& body, std::string& error);
    void clear();
    // The failure for this request, counting it against the rule's times; none when no rule matches.
    std::optional<Failure> match(const std::string& method, const std::string& path);

private:
    struct Rule {
        std::string method;
        std::regex path;
        Failure failure;
        int timesLeft = -1;   // -1: every request
    };

    bool insert(const std::string& method, const std::string& pattern, Failure failure, int times, std::string& error);

    std::mutex _mutex;
    std::vector<Rule> _rules;
};
