// BackupRoutes: the user backups of the fake server: POST "/api/v1/users/backup" keeps the archive of
// the form part "file" under the passcode of the part "token" (422 without one), GET
// "/api/v1/users/backup/PASSCODE" answers where it lies ("/storage/backups/N") and the nickname
// "restored" (404 and an "error" for an unknown passcode), and GET "/storage/backups/N" serves its
// bytes. Kept in memory for the server's life; the handlers run on the server's threads.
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
    void install(httplib::Server& server);

private:
    std::mutex _mutex;
    std::map<std::string, size_t> _byPasscode;   // the index into _archives
    std::vector<std::string> _archives;
};
