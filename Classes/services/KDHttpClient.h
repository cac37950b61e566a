// KDHttpClient: the one HTTP layer of every server call. So far it keeps the default headers that every
// request carries (the application object sets "Accept-Language"). Singleton; main thread.
#pragma once
#include <map>
#include <string>

class KDHttpClient {
public:
    static KDHttpClient* getInstance();

    void setDefaultHeader(const std::string& name, const std::string& value);
    const std::map<std::string, std::string>& getDefaultHeaders() const { return _defaultHeaders; }
    // Forgets every default header (tests).
    void clearDefaultHeaders() { _defaultHeaders.clear(); }

private:
    KDHttpClient() = default;

    std::map<std::string, std::string> _defaultHeaders;
};
