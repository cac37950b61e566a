/*
 * An upload is written to the store folder first, and the file on disk is then opened as a zip to
 * find the nickname in its settings. Only an archive that yields one joins _backups, and the
 * passcode then maps to its index there. The two GET routes follow that chain: the passcode gives
 * the index and the URL, and the URL's number gives the bytes. The handlers share both containers
 * under _mutex, and backups are only ever appended, so an index stays valid.
 */
#include "BackupRoutes.h"

#include <httplib.h>
#include <unzip.h>

#include <fstream>

#include <nlohmann/json.hpp>

namespace {

void reply(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

// The bytes of the archive's entry `name`; false when it has none or it cannot be read whole.
bool readEntry(unzFile archive, const char* name, std::string& bytes) {
    unz_file_info64 info{};
    // The size is checked before anything is allocated: an entry of 1048576 bytes is still read,
    // one byte more is refused. Opening comes last, so a failure here leaves no entry open.
    if (unzLocateFile(archive, name, 1) != UNZ_OK ||
        unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > (1u << 20) || unzOpenCurrentFile(archive) != UNZ_OK) {
        return false;
    }
    bytes.resize(static_cast<size_t>(info.uncompressed_size));
    const int read = bytes.empty() ? 0 : unzReadCurrentFile(archive, bytes.data(), static_cast<unsigned>(bytes.size()));
    // Closing also reports a checksum mismatch once the entry has been read to its end. It stands
    // before the length comparison so that the entry is closed after a short read too.
    const bool whole = unzCloseCurrentFile(archive) == UNZ_OK && read == static_cast<int>(bytes.size());
    return whole;
}

}  // namespace

std::string BackupRoutes::nicknameInArchive(const std::string& path) {
    unzFile archive = unzOpen64(path.c_str());
    if (archive == nullptr) return "";
    std::string bytes;
    // The program names its entries "./" and the path below the user's folder.
    const bool found = readEntry(archive, "./userdata/settings.json", bytes) || readEntry(archive, "userdata/settings.json", bytes);
    unzClose(archive);
    if (!found) return "";
    const nlohmann::json settings = nlohmann::json::parse(bytes, nullptr, false);
    // With exceptions turned off, text that is not JSON parses to a discarded value, which is no
    // object either, so this check covers both cases.
    if (!settings.is_object()) return "";
    const auto nickname = settings.find("nickname");
    return nickname != settings.end() && nickname->is_string() ? nickname->get<std::string>() : "";
}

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
        // Held from here to the end, since the index taken now must still be the one push_back()
        // fills; two uploads at once would otherwise share a number and a file.
        std::lock_guard<std::mutex> lock(_mutex);
        const size_t index = _backups.size();
        const std::string kept = _storeFolder + "/backup-" + std::to_string(index) + ".makuvouser";
        {
            std::ofstream out(kept, std::ios::binary | std::ios::trunc);
            out << file->second.content;
            // The bytes must have reached the file before nicknameInArchive() opens it by path;
            // the enclosing block also closes the stream first.
            if (!out.flush()) {
                reply(response, 500, {{"error", "cannot keep the archive"}});
                return;
            }
        }
        const std::string nickname = nicknameInArchive(kept);
        if (nickname.empty()) {
            reply(response, 422, {{"error", "not a user archive"}});
            return;
        }
        _backups.push_back(Backup{file->second.content, nickname});
        // A passcode used again points to the newer archive, while the older one can still be
        // fetched by its number.
        _byPasscode[token->second.content] = index;
        reply(response, 200, nlohmann::json::object());
    });
    server.Get("/api/v1/users/backup/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto found = _byPasscode.find(request.matches[1].str());
        if (found == _byPasscode.end()) {
            reply(response, 404, {{"error", "Not found"}});
            return;
        }
        reply(response, 200, {{"url", "/storage/backups/" + std::to_string(found->second)},
                              {"nickname", _backups[found->second].nickname}});
    });
    server.Get("/storage/backups/([0-9]+)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(_mutex);
        const size_t index = std::stoul(request.matches[1].str());
        if (index >= _backups.size()) {
            reply(response, 404, {{"error", "Not found"}});
            return;
        }
        response.status = 200;
        response.set_content(_backups[index].bytes, "application/octet-stream");
    });
}
