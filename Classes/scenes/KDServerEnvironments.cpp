/*
 * Maps an API address to its group of servers by prefix, and separately judges by scheme and host
 * whether an address may be used; forApiUrl does not make that check itself.
 */
#include "scenes/KDServerEnvironments.h"

#include "foundation/KDUrl.h"

const std::vector<KDServerEnvironments::Servers>& KDServerEnvironments::table() {
    static const std::vector<Servers> environments = {
        {"https://api.kodara.example", "https://contest.kodara.example", "https://classroom.kodara.example",
         "https://spaces.kodara.example"},
        {"https://api.staging.kodara.example", "https://contest.staging.kodara.example",
         "https://classroom.staging.kodara.example", "https://spaces.staging.kodara.example"},
        {"https://api.dev.kodara.example", "https://contest.dev.kodara.example", "https://classroom.dev.kodara.example",
         "https://spaces.dev.kodara.example"},
    };
    return environments;
}

KDServerEnvironments::Servers KDServerEnvironments::forApiUrl(const std::string& url) {
    // Each server is chosen on its own by the same prefix test, so the first environment that matches wins.
    for (const Servers& environment : table()) {
        if (url.compare(0, environment.api.size(), environment.api) == 0) {
            // The address is kept as given, not replaced by the table's: the staging API address
            // followed by "/v2" keeps its "/v2" and gets the staging contest, classroom and spaces
            // servers.
            return Servers{url, environment.contest, environment.classroom, environment.spaces};
        }
    }
    return Servers{url, url, url, url};
}

bool KDServerEnvironments::isAcceptedApiUrl(const std::string& url) {
    const KDUrl parsed(url);
    if (!parsed.valid || parsed.host.empty()) return false;
    if (parsed.scheme == "https") return true;
    // The host must equal one of the two names exactly, so "http" to another machine of the local
    // network is refused.
    return parsed.scheme == "http" && (parsed.host == "localhost" || parsed.host == "127.0.0.1");
}
