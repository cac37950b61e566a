/*
 * Rules arrive as a line of words or as a JSON object, and both forms end in insert(), which
 * checks them and compiles the pattern before it takes the lock. match() walks the rules in the
 * order they were added and the first that fits decides, so a later rule for the same path acts
 * only once the earlier one is used up. A spent rule stays in the list, passed over, until
 * clear().
 */
#include "FailureRules.h"

#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

bool FailureRules::insert(const std::string& method, const std::string& pattern, Failure failure, int times,
                          std::string& error) {
    if (method.empty() || pattern.empty()) {
        error = "a rule needs a method and a path pattern";
        return false;
    }
    // Without one of these a rule would match requests and change nothing; times= alone is not
    // enough.
    if (failure.status == 0 && failure.stallSeconds <= 0 && !failure.malformed) {
        error = "a rule needs status=, stall= or malformed";
        return false;
    }
    Rule rule;
    try {
        rule.path = std::regex(pattern);
    } catch (const std::regex_error& problem) {
        error = std::string("bad path pattern: ") + problem.what();
        return false;
    }
    rule.method = method;
    rule.failure = failure;
    rule.timesLeft = times;
    std::lock_guard<std::mutex> lock(_mutex);
    _rules.push_back(std::move(rule));
    return true;
}

bool FailureRules::add(const std::string& text, std::string& error) {
    std::istringstream words(text);
    std::string method, pattern, word;
    words >> method >> pattern;
    Failure failure;
    int times = -1;
    while (words >> word) {
        // In a word without "=" find() gives npos, and substr(0, npos) is the whole word, which is
        // how a bare "malformed" becomes a key.
        const size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        if (key == "status") {
            failure.status = std::atoi(value.c_str());
        } else if (key == "stall") {
            failure.stallSeconds = std::atof(value.c_str());
        } else if (key == "malformed") {
            failure.malformed = true;
        } else if (key == "times") {
            times = std::atoi(value.c_str());
        } else {
            error = "unknown rule word \"" + word + "\"";
            return false;
        }
    }
    return insert(method, pattern, failure, times, error);
}

bool FailureRules::addJson(const std::string& body, std::string& error) {
    // parse() throws on bad JSON and value() on a member of the wrong type, such as a quoted
    // status; the one catch turns both into the error text.
    try {
        const nlohmann::json rule = nlohmann::json::parse(body);
        Failure failure;
        failure.status = rule.value("status", 0);
        failure.stallSeconds = rule.value("stall", 0.0);
        failure.malformed = rule.value("malformed", false);
        return insert(rule.value("method", ""), rule.value("path", ""), failure, rule.value("times", -1), error);
    } catch (const nlohmann::json::exception& problem) {
        error = problem.what();
        return false;
    }
}

void FailureRules::clear() {
    std::lock_guard<std::mutex> lock(_mutex);
    _rules.clear();
}

std::optional<FailureRules::Failure> FailureRules::match(const std::string& method, const std::string& path) {
    std::lock_guard<std::mutex> lock(_mutex);
    for (Rule& rule : _rules) {
        // The whole path must fit the pattern: "/api" does not match "/api/v1". With times=2 the
        // count goes 2, 1, 0 and the third request passes over the rule.
        if (rule.timesLeft == 0 || rule.method != method || !std::regex_match(path, rule.path)) continue;
        if (rule.timesLeft > 0) --rule.timesLeft;
        return rule.failure;
    }
    return std::nullopt;
}
