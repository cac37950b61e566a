// KDProjectPaths: where the projects live: the list files and project folders of the current user (or
// of the shared data folder for the public kinds), the snapshots, and every file and folder inside a
// project folder. Built from the application's folders and language and the session's user and
// classroom; a kind or classroom id that cannot be a file name as it is gives "", and so does every path
// below a refused user name. Static functions; safe on worker jobs as far as the session is.
#pragma once
#include <cstdint>
#include <string>

class KDProjectPaths {
public:
    KDProjectPaths() = delete;

    // The list file of a kind; the own projects' list for "".
    static std::string getProjectListPath(const std::string& kind);
    // The kinds downloaded into the shared data folder (works, favourites, featured).
    static bool isPublicKind(const std::string& kind);
    static std::string getProjectsDirectory(const std::string& kind);
    static std::string getProjectDirectory(int32_t projectId, const std::string& kind);
    static std::string getSnapshotsDirectory();
    static std::string getSnapshotPath(int32_t projectId);

    static std::string getProjectJsonPath(const std::string& projectDirectory);
    static std::string getLocalizedProjectJsonPath(const std::string& projectDirectory, const std::string& code);
    // The language variant while the language is Japanese and the variant exists, else the document.
    static std::string findProjectJsonPath(const std::string& projectDirectory);
    static std::string getBackupJsonPath(const std::string& projectDirectory);
    static std::string getLocalizedBackupJsonPath(const std::string& projectDirectory, const std::string& code);
    static std::string findBackupJsonPath(const std::string& projectDirectory);
    static std::string getOriginalJsonPath(const std::string& projectDirectory);
    static std::string getAssignmentJsonPath(const std::string& projectDirectory);
    static std::string getThumbnailPath(const std::string& projectDirectory);
    static std::string getBackgroundsDirectory(const std::string& projectDirectory);
    static std::string getCharactersDirectory(const std::string& projectDirectory);
    static std::string getSoundsDirectory(const std::string& projectDirectory);
    static std::string getSaveDataDirectory(const std::string& projectDirectory);
};
