// KDUrl: one URL text taken apart (scheme lower-cased, nothing decoded), and the form encoding of
// texts put into URLs. A plain value built on the caller's stack; the constructor parses.
#pragma once
#include <map>
#include <string>
#include <vector>

class KDUrl {
public:
    explicit KDUrl(const std::string& text);
    virtual ~KDUrl();

    std::string text;
    bool valid = false;
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;       // each segment preceded by "/"; a drive path ("/C:/...") loses its first "/"
    std::string query;
    std::string fragment;
    std::vector<std::string> pathSegments;
    std::map<std::string, std::string> queryParameters;
};

// Form encoding of the bytes up to the first zero byte: letters, digits and "-._~" stay, a blank
// becomes "+", every other byte "%XX" (upper-case hexadecimal).
std::string urlEncode(const std::string& text);
// The same for one path segment: a blank becomes "%20" and "/" "%2F", so the text stays one segment.
std::string urlEncodePathSegment(const std::string& text);
// An http or https URL with a host: what a browser may open from a value that came from outside
// (never a local file or another program's scheme).
bool isWebAddress(const std::string& text);
