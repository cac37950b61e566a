// RequestLog: every request the fake server answered, one JSON object a line in the log file (and a
// short line on standard error): its number, method, path, query parameters, the client description
// "X-Cookiez" as fields (the API token shown as "*"), the signed-in user it stood for, the JSON body or
// the form fields (a file part as its name, size and where the server kept it), and the status sent
// with the failure rule that made it, if any. The file is written line by line and flushed, so a test
// may read it while the server runs. Shared by the handler threads; record() locks.
#pragma once
#include <cstdio>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace httplib {
struct Request;
}

class RequestLog {
public:
    // An empty path logs to standard error only.
    explicit RequestLog(const std::string& path);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    bool isOpen() const { return _file != nullptr || _path.empty(); }
    // `extra` holds what the route knows (user, kept files, failure); its members join the line.
    void record(const httplib::Request& request, int status, const nlohmann::json& extra);

private:
    std::mutex _mutex;
    std::string _path;
    std::FILE* _file = nullptr;
    long _count = 0;
};
