// The starter project the program ships in resources/custom/starter.zip, unpacked as a content package
// is, opens and runs in kodara-run with its backdrop and its sprite; so does every work of every content
// package of the shipped catalogue, whose texts come in English and Japanese.
#include <gtest/gtest.h>

#include <minizip/unzip.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Writes every entry of the archive below the folder; false when the archive cannot be read.
bool unpack(const std::string& archivePath, const std::string& folder) {
    unzFile archive = unzOpen64(archivePath.c_str());
    if (archive == nullptr) return false;
    bool read = true;
    // The end of the list stops the loop through status and leaves read true; an entry that fails
    // stops it through read, which is also the result.
    for (int status = unzGoToFirstFile(archive); read && status == UNZ_OK; status = unzGoToNextFile(archive)) {
        char name[1024];
        unz_file_info64 info{};
        read = unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
               unzOpenCurrentFile(archive) == UNZ_OK;
        // Leaves the loop instead of returning, so that unzClose below still runs.
        if (!read) break;
        const fs::path target = fs::path(folder) / name;
        // An ofstream does not create folders, so the entry's parent folders have to exist first.
        fs::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        char buffer[8192];
        for (int got; (got = unzReadCurrentFile(archive, buffer, sizeof buffer)) > 0;) out.write(buffer, got);
        // Closing an entry that was read to its end also compares its checksum, so damaged data
        // turns read false here even when the loop above ended normally.
        read = unzCloseCurrentFile(archive) == UNZ_OK;
    }
    unzClose(archive);
    return read;
}

// Runs kodara-run with the arguments; the report, or a non-object when it gave none. `code` gets its exit status.
nlohmann::json runReport(const std::string& arguments, int& code) {
    // The arguments reach a shell unchanged, so the caller has to quote paths. The pipe carries
    // standard output only; standard error is dropped so that it does not mix into the test's own
    // output.
    const std::string command = std::string(KODARA_BINARY_DIR) + "/bin/kodara-run " + arguments + " 2>/dev/null";
    FILE* runner = popen(command.c_str(), "r");
    // code is not touched on this path; the caller sets it to -1 beforehand, so the failure cannot
    // pass for an exit with 0.
    if (runner == nullptr) return nlohmann::json();
    std::string text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, runner)) > 0;) text.append(buffer, got);
    // The pipe is read to its end before pclose waits for the runner, so a long report cannot
    // leave the runner blocked on a full pipe.
    const int status = pclose(runner);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return nlohmann::json::parse(text, nullptr, false);
}

// A missing file or broken JSON gives a discarded value and no exception, so callers check
// is_array or is_object before they index.
nlohmann::json readJson(const std::string& path) {
    return nlohmann::json::parse(std::ifstream(path), nullptr, false);
}

// A missing key counts like an empty text. is_object must come first, because value() throws on
// anything that is not an object.
bool hasBothLanguages(const nlohmann::json& text) {
    return text.is_object() && text.value("en", "") != "" && text.value("ja", "") != "";
}

// Goes from the catalogue to the archives of each content, from each archive to its list of works,
// and runs each work. A package added to the catalogue is therefore tested without a change here.
TEST(StarterPackage, EveryShippedContentWorkRunsCleanly) {
    const std::string scratch = testing_support::scratchDir();
    const nlohmann::json catalogue = readJson(testing_support::sourceDir() + "/resources/custom/contents.json");
    ASSERT_TRUE(catalogue.is_array());
    std::map<std::string, int> kinds;
    for (const nlohmann::json& content : catalogue) {
        const std::string name = content["name"];
        const std::string type = content["type"];
        ++kinds[type];
        EXPECT_TRUE(hasBothLanguages(content["title"])) << name;
        EXPECT_TRUE(hasBothLanguages(content["description"])) << name;
        // Such an entry is counted and must have its texts, but nothing of it is unpacked or run.
        if (type == "MINE") continue;
        std::vector<int> levels;
        for (const nlohmann::json& package : content["unzip"]) {
            // The folder depends on the content's name and not on the archive, so all archives of
            // one content unpack into the same place.
            const std::string folder = scratch + "/" + name;
            ASSERT_TRUE(unpack(testing_support::sourceDir() + "/resources/custom/" + package["zip"].get<std::string>(), folder))
                << name;
            const nlohmann::json list = readJson(folder + "/userdata/" + name + ".json");
            ASSERT_TRUE(list.is_array() && !list.empty()) << name;
            EXPECT_EQ(list[0]["id"], package["id"]) << name;
            for (const nlohmann::json& entry : list) {
                const std::string id = entry["id"];
                EXPECT_TRUE(hasBothLanguages(entry["name"])) << id;
                const std::string project = folder + "/userdata/projects/project" + id;
                EXPECT_TRUE(fs::is_regular_file(project + "/thumbnail.png")) << id;
                const nlohmann::json document = readJson(project + "/project.json");
                ASSERT_TRUE(document.is_object()) << id;
                if (type == "COURSE") {
                    // A lesson opens at its level, with the palette of that level.
                    ASSERT_TRUE(document["attributes"].contains("lesson")) << id;
                    EXPECT_EQ(document["attributes"]["lesson"], entry["lesson"]) << id;
                    EXPECT_FALSE(document["attributes"]["showblocks"].empty()) << id;
                    // The lesson is stored as text; as numbers 10 comes after 9, which a
                    // comparison of strings would turn round.
                    levels.push_back(std::stoi(entry["lesson"].get<std::string>()));
                }
                int code = -1;
                const nlohmann::json report = runReport("'" + project + "' --frames 180 --seed 7", code);
                EXPECT_EQ(code, 0) << id;
                ASSERT_TRUE(report.is_object()) << id;
                EXPECT_EQ(report["frames"], 180) << id;
                EXPECT_GT(report["steps"].get<int64_t>(), 0) << id;
                // One instance for each character and one more for the backdrop: a project with a
                // single character reports 2, as in the starter test below.
                EXPECT_EQ(report["instances"].size(), document["characters"].size() + 1) << id;
                // A lesson whose goal is reached gives its stars (a dialog without words); no other dialog.
                for (const nlohmann::json& dialog : report["dialogs"]) {
                    EXPECT_EQ(dialog.value("title", "") + dialog.value("message", ""), "") << id << " " << dialog.dump();
                }
                for (const nlohmann::json& line : report["log"]) {
                    std::string text = line.is_string() ? line.get<std::string>() : line.dump();
                    // The project path is cut out before the search, since a folder name in it
                    // could contain the letters looked for.
                    const size_t path = text.find(project);
                    if (path != std::string::npos) text.erase(path, project.size());
                    // Without its first letter the word matches both "Error" and "error"; the next
                    // check does the same for "Unknown".
                    EXPECT_EQ(text.find("rror"), std::string::npos) << id << ": " << text;
                    EXPECT_EQ(text.find("nknown"), std::string::npos) << id << ": " << text;
                }
            }
        }
        if (type == "COURSE") {
            EXPECT_GE(levels.size(), 3u) << name;
            // Levels must rise strictly over all archives of the course: 1, 2, 3 passes, while 1,
            // 1, 2 fails at the second.
            for (size_t i = 1; i < levels.size(); ++i) EXPECT_GT(levels[i], levels[i - 1]) << name;
        }
    }
    // Indexing the map gives 0 for a type that never came up, so the check fails cleanly. These
    // minimums also keep an empty catalogue from passing, since the loop would then check nothing.
    EXPECT_GE(kinds["COURSE"], 1);
    EXPECT_GE(kinds["QUEST"], 1);
    EXPECT_GE(kinds["SAMPLE"], 3);
    EXPECT_GE(kinds["SCHOOL"], 1);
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

    // Unlike runReport, this keeps the raw output, which the message below quotes when it is not a
    // report.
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
    // Guards the indexing below: instance 0 is the backdrop and instance 1 the sprite.
    ASSERT_EQ(report["instances"].size(), 2u);
    EXPECT_EQ(report["instances"][0]["pose"], "Meadow");
    EXPECT_EQ(report["instances"][1]["character"], "Kuvo");
    EXPECT_EQ(report["instances"][1]["pose"], "Kuvo");
    EXPECT_TRUE(fs::is_regular_file(scratch + "/stage.png"));
}

}  // namespace
