/*
 * Each record is built as one JSON object from the request, then what the route adds in `extra` is
 * merged in, and last it is numbered and written. Only that last step holds the lock, so handler
 * threads build their lines side by side while the numbers still rise in the order of the lines.
 * The log file is opened once for appending and closed with the object.
 */
#include "RequestLog.h"

#include <httplib.h>

#include "ApiState.h"

RequestLog::RequestLog(const std::string& path) : _path(path) {
    // A failed open leaves _file null, which isOpen() tells apart from an empty path.
    if (!path.empty()) _file = std::fopen(path.c_str(), "a");
}

RequestLog::~RequestLog() {
    if (_file) std::fclose(_file);
}

void RequestLog::record(const httplib::Request& request, int status, const nlohmann::json& extra) {
    nlohmann::json line = nlohmann::json::object();
    line["method"] = request.method;
    line["path"] = request.path;
    nlohmann::json query = nlohmann::json::object();
    // Only the target's own query: the parameters also hold the fields of a form-encoded body.
    httplib::Params params;
    const size_t question = request.target.find('?');
    if (question != std::string::npos) httplib::detail::parse_query_text(request.target.substr(question + 1), params);
    for (const auto& [name, value] : params) {
        // Array parameters ("ids[]") come once per value.
        if (query.contains(name)) {
            // The first value is stored as plain text and becomes an array when a second arrives:
            // ids[]=3&ids[]=5 goes from "3" to ["3","5"].
            if (!query[name].is_array()) query[name] = nlohmann::json::array({query[name]});
            query[name].push_back(value);
        } else {
            query[name] = value;
        }
    }
    line["query"] = query;
    if (request.has_header("X-Cookiez")) {
        nlohmann::json cookie = ApiState::cookieFields(request.get_header_value("X-Cookiez"));
        if (cookie.contains("api_token")) cookie["api_token"] = "*";
        line["cookie"] = cookie;
    }
    if (request.has_header("Accept-Language")) line["language"] = request.get_header_value("Accept-Language");
    if (request.is_multipart_form_data()) {
        nlohmann::json form = nlohmann::json::object();
        for (const auto& [name, part] : request.files) {
            if (part.filename.empty()) {
                form[name] = part.content;
            } else {
                form[name] = {{"filename", part.filename}, {"bytes", part.content.size()}};
            }
        }
        line["form"] = form;
    } else if (!request.body.empty()) {
        nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        // A body that is not JSON is logged as text, cut to its first 1024 bytes.
        if (body.is_discarded()) {
            line["body"] = request.body.substr(0, 1024);
        } else {
            line["json"] = body;
        }
    }
    line["status"] = status;
    // Merged after the form is in place, so that "kept" joins the filename and size of its file
    // part. Any other key replaces a member of the same name set above.
    for (const auto& [key, value] : extra.items()) {
        if (key == "files") {
            for (const auto& [name, kept] : value.items()) line["form"][name]["kept"] = kept;
        } else {
            line[key] = value;
        }
    }

    std::lock_guard<std::mutex> lock(_mutex);
    line["n"] = ++_count;
    // Bytes that are not valid UTF-8 are replaced; the default handling would throw on them, and
    // raw bodies and form fields can hold any bytes.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (_file) {
        std::fprintf(_file, "%s\n", text.c_str());
        std::fflush(_file);
    }
    std::fprintf(stderr, "kodara-fake-server: %ld %s %s -> %d\n", _count, request.method.c_str(), request.path.c_str(),
                 status);
}
