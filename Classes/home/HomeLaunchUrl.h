// HomeLaunchUrl: what a launch URL asks for, read from its text: a project archive ("file:"), or in the
// program's own schemes ("makuvo", "makuvo-inhouse", "makuvo-debug") the kind and argument of the first two
// path segments: a device registration, an app-space switch, a project of a content list (a lesson project
// copied first) or a shared work by its id or project token. A text that asks for nothing it could do is
// refused before any request: not a URL, another scheme, fewer than two segments, an empty argument, a
// number of 0 or below or beyond the id range, a list the catalogue does not name, a file path holding a
// NUL once decoded. The home screen acts on it (HomeScene::handleLaunchUrl). A value; any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class HomeLaunchUrl {
public:
    enum class Kind {
        Refused,
        Archive,
        DeviceRegistration,
        AppSpace,
        ListProject,
        LessonProject,
        SharedWork,
    };

    // `isList` says whether the catalogue names a content list.
    HomeLaunchUrl(const std::string& text, const std::function<bool(const std::string&)>& isList);

    // The text for the log: the code of a registration or an app space masked.
    std::string logText() const;

    Kind kind = Kind::Refused;
    std::string list;       // the content list's name, for the project kinds
    std::string argument;   // the code, app id or project token as written
    int32_t projectId = 0;  // the id of the project kinds; 0 for a shared work by token
    std::string path;       // the archive's path, the leading "/" kept

private:
    std::string _text;
};
