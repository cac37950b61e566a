// FileFixtures: small files and a resource folder of a test's own, for tests of file readers and writers.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/platform/FileUtils.h"

namespace testing_support {

// Writes the text to the path, creating the missing folders.
inline void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Points the engine's resource root at a folder for the scope's life, then resets the file utilities.
class ResourceRootScope {
public:
    explicit ResourceRootScope(const std::string& root) {
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(root);
    }
    ~ResourceRootScope() { engine::FileUtils::destroyInstance(); }
    ResourceRootScope(const ResourceRootScope&) = delete;
    ResourceRootScope& operator=(const ResourceRootScope&) = delete;
};

}  // namespace testing_support
