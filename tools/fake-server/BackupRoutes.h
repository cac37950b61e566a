// BackupRoutes: the user backups of the fake server: POST "/api/v1/users/backup" keeps the user archive
// of the form part "file" under the passcode of the part "token" (422 without one, or when the archive
// holds no user settings with a nickname), GET "/api/v1/users/backup/PASSCODE" answers where it lies
// ("/storage/backups/N") and the nickname of the user's settings inside it (404 and an "error" for an
// unknown passcode), and GET "/storage/backups/N" serves its bytes as they were uploaded. Each archive is
// also written to the store folder ("backup-N.makuvouser") for the tests to look into. Kept for the
// server's life; the handlers run on the server's threads.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

class BackupRoutes {
public:
    explicit BackupRoutes(std::string storeFolder) : _storeFolder(std::move(storeFolder)) {}

    void install(httplib::Server& server);

    // The "nickname" of the user settings ("./userdata/settings.json") inside the zip archive at `path`;
    // empty when the archive or its settings cannot be read.
    static std::string nicknameInArchive(const std::string& path);

private:
    struct Backup {
        std::string bytes;
        std::string nickname;
    };

    std::string _storeFolder;
    std::mutex _mutex;
    std::map<std::string, size_t> _byPasscode;   // the index into _backups
    std::vector<Backup> _backups;
};
