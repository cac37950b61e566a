#include "BackupRoutes.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace {

void reply(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

}  // namespace

void BackupRoutes::install(httplib::Server& server) {
    server.Post("/api/v1/users/backup", [this](const httplib::Request& request, httplib::Response& response) {
        const auto file = request.files.find("file");
        const auto token = request.files.find("token");
        if (file == request.files.end() || file->second.content.empty()) {
            reply(response, 422, {{"error", "no archive"}});
            return;
        }
        if (token == request.files.end() || token->second.content.empty()) {
            reply(response, 422, {{"error", "no passcode"}});
            return;
        }
        std::lock_guard<std::mutex> lock(_mutex);
        _archives.push_back(file->second.content);
        _byPasscode[token->second.content] = _archives.size() - 1;
        reply(response, 200, nlohmann::json::object());
    });
    server.Get("/api/v1/users/backup/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto found = _byPasscode.find(request.matches[1].str());
        if (found == _byPasscode.end()) {
            reply(response, 404, {{"error", "Not found"}});
            return;
        }
        reply(response, 200, {{"url", "/storage/backups/" + std::to_string(found->second)}, {"nickname", "restored"}});
    });
    server.Get("/storage/backups/([0-9]+)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(_mutex);
        const size_t index = std::stoul(request.matches[1].str());
        if (index >= _archives.size()) {
            reply(response, 404, {{"error", "Not found"}});
            return;
        }
        response.status = 200;
        response.set_content(_archives[index], "application/octet-stream");
    });
}
