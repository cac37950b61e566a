// KDServerEnvironments: the servers the developer settings can point the application at. Three
// environments (production, staging, development), each an API server and the contest, classroom and
// spaces servers that go with it; an API address that begins with an environment's API server takes that
// environment's other servers, any other address stands for all four. Also which API addresses are
// accepted at all: https with a host, or http only to this computer (localhost, 127.0.0.1), so that no
// account traffic goes out unencrypted. Constant tables and plain functions; any thread.
#pragma once
#include <string>
#include <vector>

class KDServerEnvironments {
public:
    struct Servers {
        std::string api;
        std::string contest;
        std::string classroom;
        std::string spaces;
    };

    // Production, staging and development, in that order.
    static const std::vector<Servers>& table();
    // The four servers for an API address (given without its trailing "/").
    static Servers forApiUrl(const std::string& url);
    // Whether the developer settings take this API address.
    static bool isAcceptedApiUrl(const std::string& url);
};
