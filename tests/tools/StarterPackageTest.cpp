// The starter project the program ships in resources/custom/starter.zip, unpacked as a content package
// is, opens and runs in kodara-run with its backdrop and its sprite.
#include <gtest/gtest.h>

#include <minizip/unzip.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Writes every entry of the archive below the folder; false when the archive cannot be read.
bool unpack(const std::string& archivePath, const std::string& folder) {
    unzFile archive = unzOpen64(archivePath.c_str());
    if (archive == nullptr) return false;
    bool read = true;
    for (int status = unzGoToFirstFile(archive); read && status == UNZ_OK; status = unzGoToNextFile(archive)) {
        char name[1024];
        unz_file_info64 info{};
        read = unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
               unzOpenCurrentFile(archive) == UNZ_OK;
        if (!read) break;
        const fs::path target = fs::path(folder) / name;
        fs::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        char buffer[8192];
        for (int got; (got = unzReadCurrentFile(archive, buffer, sizeof buffer)) > 0;) out.write(buffer, got);
        read = unzCloseCurrentFile(archive) == UNZ_OK;
    }
    unzClose(archive);
    return read;
}

TEST(StarterPackage, TheStarterProjectOpensInTheRunner) {
    const std::string scratch = testing_support::scratchDir();
    ASSERT_TRUE(unpack(testing_support::sourceDir() + "/resources/custom/starter.zip", scratch));
    const std::string project = scratch + "/userdata/projects/project10000300";
    for (const char* file : {"project.json", "thumbnail.png", "backgrounds/10000301.png", "characters/10000302/image.png"}) {
        EXPECT_TRUE(fs::is_regular_file(project + "/" + file)) << file;
    }
    const nlohmann::json list = nlohmann::json::parse(std::ifstream(scratch + "/userdata/starter.json"), nullptr, false);
    ASSERT_TRUE(list.is_array());
    EXPECT_EQ(list[0]["id"], "10000300");

    const std::string command = std::string(KODARA_BINARY_DIR) + "/bin/kodara-run '" + project + "' --frames 5 --screenshot '" +
                                scratch + "/stage.png' 2>/dev/null";
    FILE* runner = popen(command.c_str(), "r");
    ASSERT_NE(runner, nullptr);
    std::string text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, runner)) > 0;) text.append(buffer, got);
    const int status = pclose(runner);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(report.is_object()) << text.substr(0, 300);
    ASSERT_EQ(report["instances"].size(), 2u);
    EXPECT_EQ(report["instances"][0]["pose"], "Meadow");
    EXPECT_EQ(report["instances"][1]["character"], "Kuvo");
    EXPECT_EQ(report["instances"][1]["pose"], "Kuvo");
    EXPECT_TRUE(fs::is_regular_file(scratch + "/stage.png"));
}

}  // namespace
