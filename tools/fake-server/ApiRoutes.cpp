/*
 * Registers the routes of the HTTP server and the steps shared around them. The API and storage
 * routes go through one wrapper, which finds the client and its user, applies a failure rule,
 * calls a small handler and copies the returned ApiState::Reply into the HTTP response. The
 * handlers keep no state: they pick path groups, query, JSON body or form parts out of the request
 * and pass them to ApiState. Facts worth logging collect in a note held per thread, which the
 * logger hands to the request log and then empties. The control routes bypass the wrapper.
 */
#include "ApiRoutes.h"

#include <httplib.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ApiState.h"
#include "FailureRules.h"
#include "RequestLog.h"

namespace {

// What the handler on this thread knows about the request it answered, for the log line the server's
// logger writes right after it on the same thread.
thread_local nlohmann::json currentNote = nlohmann::json::object();

// With exceptions switched off, a body that does not parse gives a discarded value instead of a
// throw. That value is not an object, so the field readers in ApiState fall back to their
// defaults, and sign-in, for one, answers 422 for it.
nlohmann::json jsonBody(const httplib::Request& request) {
    return nlohmann::json::parse(request.body, nullptr, false);
}

// Copies the parts of a multipart request into ApiState's own form type, so that ApiState does not
// depend on the HTTP library. The file name is copied too because ApiState tells a file from a
// plain field by whether it is empty.
ApiState::Form formOf(const httplib::Request& request) {
    ApiState::Form form;
    for (const auto& [name, part] : request.files) form.emplace(name, ApiState::Part{part.filename, part.content});
    return form;
}

using Handler = std::function<ApiState::Reply(const httplib::Request&, const ApiState::Client&, const std::string& user)>;

}  // namespace

// The registered lambdas capture this object's address, so it has to outlive the server's handling
// of requests. They may run on several threads at once; the shared data is guarded by the lock
// inside ApiState, not here.
void ApiRoutes::install(httplib::Server& server) {
    // Wraps a handler in the common steps. The order matters: the user is found first so that even
    // a stalled or failed request is logged with its name, then the rule is applied, and the
    // handler runs last.
    auto serve = [this](Handler handler) {
        // The handler is captured by value because the wrapper's parameter is gone by the time a
        // request arrives.
        return [this, handler](const httplib::Request& request, httplib::Response& response) {
            currentNote = nlohmann::json::object();
            // A missing header reads as an empty text, which gives a client with empty fields and
            // therefore no user. The request still goes on; each ApiState method decides whether
            // it needs a user.
            const ApiState::Client client = ApiState::clientOf(request.get_header_value("X-Cookiez"));
            const std::string user = _state.userOf(client);
            if (!user.empty()) currentNote["user"] = user;
            const std::optional<FailureRules::Failure> failure = _failures.match(request.method, request.path);
            if (failure && failure->stallSeconds > 0) {
                // The steady clock keeps the length of the stall independent of changes to the
                // system time. Fractions count: 1.5 seconds become 1500 milliseconds.
                const auto until = std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(static_cast<long>(failure->stallSeconds * 1000));
                // Sleeps in slices of 20 milliseconds and checks the stop flag between them, so a
                // long stall ends soon after the server is told to stop instead of holding up its
                // thread.
                while (!_stopping && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                currentNote["stalled"] = failure->stallSeconds;
            }
            ApiState::Reply reply;
            // A rule with a status replaces the handler, so ApiState is not changed by the failed
            // request. A rule with status 0 can still stall the request or cut its body while the
            // handler does its normal work.
            if (failure && failure->status != 0) {
                reply.status = failure->status;
                reply.body = {{"error", "failed by a test rule"}};
                currentNote["failed"] = failure->status;
            } else {
                reply = handler(request, client, user);
            }
            // The reply's note is merged last and wins over equal keys. Sign-in depends on this:
            // its request may carry no valid token, so the user becomes known only from the reply.
            for (const auto& [key, value] : reply.note.items()) currentNote[key] = value;
            response.status = reply.status;
            for (const auto& [name, value] : reply.headers) response.set_header(name, value);
            // A content type marks a file reply, whose bytes are sent as they are; without one the
            // JSON body is sent. Statuses 304 and 204 must not carry a body, so each is left out
            // in its branch.
            if (!reply.contentType.empty()) {
                if (reply.status != 304) response.set_content(reply.bytes, reply.contentType.c_str());
            } else if (reply.status != 204) {
                std::string body = reply.body.dump();
                if (failure && failure->malformed) {
                    // Half of the text is no longer valid JSON. The error body of 33 characters,
                    // for example, is cut to the first 16, which end inside the message:
                    // {"error":"failed. File replies do not pass here and are not cut.
                    body = body.substr(0, body.size() / 2);
                    currentNote["malformed"] = true;
                }
                response.set_content(body, "application/json; charset=utf-8");
            }
        };
    };
    // Index 0 is the whole matched path and index 1 the first group in parentheses. An index the
    // pattern does not have gives an empty text.
    auto param = [](const httplib::Request& request, size_t index) {
        return index < request.matches.size() ? request.matches[index].str() : std::string();
    };
    // The works routes answer under "/api/v1" and, for a user of a space app, under "/api/v1/apps/TOKEN".
    const std::string api = "/api/v1(?:/apps/[^/]+)?";

    // One route serves both actions; the captured word decides whether ApiState makes a new user
    // or looks up an existing one.
    server.Post("/api/v1/users/(sign_in|sign_up)", serve([this, param](const httplib::Request& request,
                                                                        const ApiState::Client& client, const std::string&) {
        return _state.signIn(client, jsonBody(request), param(request, 1) == "sign_up");
    }));
    server.Post("/api/v1/users/sign_out", serve([this](const httplib::Request&, const ApiState::Client&,
                                                       const std::string& user) { return _state.signOut(user); }));
    server.Post("/api/v1/users/withdraw", serve([this](const httplib::Request& request, const ApiState::Client&,
                                                       const std::string& user) {
        return _state.withdraw(user, jsonBody(request));
    }));
    server.Get("/api/v1/users/inquiry_token", serve([this](const httplib::Request& request, const ApiState::Client&,
                                                           const std::string& user) {
        return _state.inquiryToken(user, request.params);
    }));
    server.Get("/api/v1/users/perishable_token", serve([this](const httplib::Request&, const ApiState::Client&,
                                                              const std::string& user) {
        return _state.perishableToken(user);
    }));
    server.Post("/api/v1/users/report", serve([this](const httplib::Request& request, const ApiState::Client&,
                                                     const std::string& user) {
        return _state.report(user, jsonBody(request));
    }));
    server.Post("/api/v1/parental_controls/device", serve([this](const httplib::Request& request,
                                                                 const ApiState::Client& client, const std::string&) {
        return _state.registerDevice(client, jsonBody(request));
    }));
    server.Post("/api/v1/parental_controls/mine", serve([this](const httplib::Request& request,
                                                               const ApiState::Client& client, const std::string&) {
        return _state.parentalControl(client, jsonBody(request));
    }));
    server.Post("/api/v1/logs/create", serve([this](const httplib::Request& request, const ApiState::Client& client,
                                                    const std::string& user) {
        return _state.usageLog(client, user, jsonBody(request));
    }));

    // The optional app prefix is a non-capturing group, so group 1 stays the first group of the
    // route's own part with or without it. The library matches the pattern against the whole path,
    // so this route does not take "/works/mine".
    server.Get(api + "/works", serve([this](const httplib::Request& request, const ApiState::Client&,
                                            const std::string& user) {
        return _state.worksList(user, "works", request.params);
    }));
    server.Get(api + "/works/mine", serve([this](const httplib::Request& request, const ApiState::Client&,
                                                 const std::string& user) {
        return _state.worksMine(user, request.params);
    }));
    // The captured word is passed on as the kind of list, in the place where the plain route
    // passes "works".
    server.Get(api + "/works/(featured|favorites)", serve([this, param](const httplib::Request& request,
                                                                        const ApiState::Client&, const std::string& user) {
        return _state.worksList(user, param(request, 1), request.params);
    }));
    server.Get(api + "/works/deliver/([^/]+)", serve([this, param](const httplib::Request& request,
                                                                   const ApiState::Client&, const std::string&) {
        return _state.deliver(param(request, 1), request.get_header_value("If-Modified-Since"));
    }));
    server.Post("/api/v1/works/share/([0-9]+)", serve([this, param](const httplib::Request& request,
                                                                    const ApiState::Client&, const std::string& user) {
        return _state.share(user, param(request, 1), formOf(request));
    }));
    // This path carries no project number, so the empty text tells share to read the number from
    // the form's "project_id".
    server.Post("/api/v1/apps/[^/]+/works/share", serve([this](const httplib::Request& request, const ApiState::Client&,
                                                               const std::string& user) {
        return _state.share(user, "", formOf(request));
    }));
    server.Post("/api/v1/works/unshare/([0-9]+)", serve([this, param](const httplib::Request& request,
                                                                      const ApiState::Client&, const std::string& user) {
        return _state.unshare(user, param(request, 1), formOf(request));
    }));
    server.Post("/api/v1/works/view/([0-9]+)", serve([this, param](const httplib::Request& request,
                                                                   const ApiState::Client&, const std::string&) {
        return _state.view(param(request, 1));
    }));
    server.Post("/api/v1/works/like/([0-9]+)", serve([this, param](const httplib::Request& request,
                                                                   const ApiState::Client&, const std::string& user) {
        return _state.like(user, param(request, 1), jsonBody(request));
    }));
    server.Post("/api/v1/works/remix/([0-9]+)", serve([this, param](const httplib::Request& request,
                                                                    const ApiState::Client&, const std::string& user) {
        return _state.remix(user, param(request, 1));
    }));
    server.Get("/api/v1/contests/([^/]+)", serve([this, param](const httplib::Request& request, const ApiState::Client&,
                                                               const std::string& user) {
        return _state.contestStatus(user, param(request, 1), request.params);
    }));
    // A group here cannot span a slash, so "contests/cancel/X" does not match the entry route
    // below, whichever of the two is registered first.
    server.Post("/api/v1/contests/cancel/([^/]+)", serve([this, param](const httplib::Request& request,
                                                                       const ApiState::Client&, const std::string& user) {
        return _state.contestCancel(user, param(request, 1), formOf(request));
    }));
    server.Post("/api/v1/contests/([^/]+)", serve([this, param](const httplib::Request& request, const ApiState::Client&,
                                                                const std::string& user) {
        return _state.contest(user, param(request, 1), formOf(request));
    }));
    server.Get("/api/v1/google_classroom_course_works", serve([this](const httplib::Request&, const ApiState::Client&,
                                                                     const std::string& user) {
        return _state.assignments(user);
    }));
    server.Post("/api/v1/google_classroom_course_works/([^/]+)/reclaim/([^/]+)",
                serve([this, param](const httplib::Request& request, const ApiState::Client&, const std::string& user) {
                    return _state.reclaim(user, param(request, 1), param(request, 2));
                }));
    server.Post("/api/v1/google_classroom_course_works/([^/]+)/turn_in/([^/]+)",
                serve([this, param](const httplib::Request& request, const ApiState::Client&, const std::string& user) {
                    return _state.turnIn(user, param(request, 1), param(request, 2), formOf(request));
                }));

    // The group starts at "works/", without "/storage/", which is the form storageFile parses.
    server.Get("/storage/(works/[0-9]+/[a-z_.]+)", serve([this, param](const httplib::Request& request,
                                                                       const ApiState::Client&, const std::string&) {
        return _state.storageFile(param(request, 1), request.get_header_value("If-Modified-Since"));
    }));
    // The upload ignores the user: what admits it is the key and signature that an earlier share
    // or contest reply handed out.
    server.Post("/storage/upload", serve([this](const httplib::Request& request, const ApiState::Client&,
                                                const std::string&) { return _state.storageUpload(formOf(request)); }));

    // The control routes are registered without the wrapper, so a rule that fails every path
    // cannot block the call that clears the rules.
    server.Post("/_control/fail", [this](const httplib::Request& request, httplib::Response& response) {
        std::string problem;
        if (_failures.addJson(request.body, problem)) {
            response.set_content("{}", "application/json");
        } else {
            response.status = 400;
            response.set_content(nlohmann::json{{"error", problem}}.dump(), "application/json");
        }
    });
    server.Post("/_control/work", [this](const httplib::Request& request, httplib::Response& response) {
        const ApiState::Reply reply = _state.changeWork(jsonBody(request));
        response.status = reply.status;
        response.set_content(reply.body.dump(), "application/json");
    });
    server.Post("/_control/clear", [this](const httplib::Request&, httplib::Response& response) {
        _failures.clear();
        response.set_content("{}", "application/json");
    });

    // Runs for requests that matched no route as well. Emptying the note afterwards keeps it from
    // leaking into the next request on this thread, which matters for routes that do not reset it
    // themselves.
    server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        _log.record(request, response.status, currentNote);
        currentNote = nlohmann::json::object();
    });
}
