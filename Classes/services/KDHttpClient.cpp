#include "services/KDHttpClient.h"

KDHttpClient* KDHttpClient::getInstance() {
    static KDHttpClient instance;
    return &instance;
}

void KDHttpClient::setDefaultHeader(const std::string& name, const std::string& value) {
    _defaultHeaders[name] = value;
}
