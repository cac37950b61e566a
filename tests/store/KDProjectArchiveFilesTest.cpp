// The files of a project that go into an archive: the documents, each backdrop once, the pose images and
// sounds not left out by the id sets (library copies made on the way, names outside the library refused),
// and the saved pictures and films.
#include "store/KDProjectArchiveFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StoreFixture.h"

namespace {

class ProjectArchiveFilesTest : public store_test::StoreFixture {
protected:
    // Empty sets leave nothing out. With documentsOnly set, only the three document names are
    // listed.
    std::vector<std::string> filesOf(const std::string& folder, const std::set<int32_t>& backdrops = {},
                                     const std::set<int32_t>& images = {}, const std::set<int32_t>& sounds = {},
                                     bool documentsOnly = false) {
        std::vector<std::string> files;
        KDProjectArchiveFiles::copyProjectResources(folder, backdrops, images, sounds, files, documentsOnly);
        return files;
    }
    // Directory listings have no promised order, so both sides are sorted before comparing.
    // Duplicates survive sorting, so an entry listed twice still fails the test.
    static std::vector<std::string> sorted(std::vector<std::string> files) {
        std::sort(files.begin(), files.end());
        return files;
    }
};

// The order counts, because the tests compare the head of the list with it directly.
const std::vector<std::string> kDocuments = {"./project.json", "./project-en.json", "./thumbnail.png"};

TEST_F(ProjectArchiveFilesTest, ListsTheDocumentsThenEveryPartOfTheProjectOnce) {
    const std::string folder = makeProject(20000001, "projects", R"({"characters":[]})");
    // The files of backdrop 3 yield the single entry backgrounds/3.png: its JSON, the edited
    // picture and the text file are not listed.
    write(folder + "/backgrounds/3.png", "b");
    write(folder + "/backgrounds/3.json", "{}");
    write(folder + "/backgrounds/3_edited.png", "b");
    write(folder + "/backgrounds/notes.txt", "x");
    write(folder + "/characters/5/image.png", "c");
    write(folder + "/characters/6/image.png", "left out");
    write(folder + "/sounds/7/voice.m4a", "s");
    // The upper-case extension is accepted and kept as it stands in the list.
    write(folder + "/savedata/photo.JPG", "j");
    write(folder + "/savedata/film.mov", "m");
    write(folder + "/savedata/notes.txt", "t");

    // Id 6 is in the set of images to leave out, so its picture is missing below although the file
    // exists. Sound 7 contributes voice.json as well as voice.m4a.
    const std::vector<std::string> files = filesOf(folder, {}, {6}, {});
    ASSERT_GE(files.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.begin() + 3), kDocuments);
    EXPECT_EQ(sorted(std::vector<std::string>(files.begin() + 3, files.end())),
              sorted({"backgrounds/3.png", "characters/5/image.png", "sounds/7/voice.m4a", "sounds/7/voice.json",
                      "./savedata/photo.JPG", "./savedata/film.mov"}));

    EXPECT_EQ(filesOf(folder, {}, {}, {}, true), kDocuments);
    // The document names are listed even for a folder that does not exist, so an entry in the list
    // does not prove there is a file behind it.
    EXPECT_EQ(filesOf(scratch + "/no-such-project", {}, {}, {}, false), kDocuments);
}

TEST_F(ProjectArchiveFilesTest, LibraryPicturesAndSoundsAreCopiedInButNeverFromOutsideTheLibrary) {
    write(scratch + "/resources/custom/kuvo.png", "library picture");
    write(scratch + "/resources/custom/sounds/pop.m4a", "library sound");
    // The file really exists, so a missing copy later means the name was refused and not that the
    // source was absent.
    write(scratch + "/resources/secret.png", "secret");      // reachable as custom/../secret.png
    write(scratch + "/resources/custom/a/b:c.png", "colon");
    const std::string folder = makeProject(20000001, "projects", R"({"characters":[]})");
    write(folder + "/characters/5/image.json", R"({"resource":"kuvo.png"})");
    write(folder + "/sounds/7/voice.json", R"({"resource":"sounds/pop.m4a"})");
    for (const char* refused : {"../secret.png", "/etc/passwd", "a\\..\\secret.png", "C:secret.png", "a/b:c.png"}) {
        write(folder + "/characters/8/image.json", std::string(R"({"resource":")") + refused + R"("})");
        // A copy left by an earlier round would be mistaken for one made under the current name.
        KDFileUtils::removePath(folder + "/characters/8/image.png");
        // The list is ignored here: the copying happens as a side effect of building it.
        filesOf(folder);
        EXPECT_FALSE(KDFileUtils::isFileExist(folder + "/characters/8/image.png")) << refused;
    }
    // The accepted names show that copying works at all; without them the refusals above would
    // also pass if nothing were ever copied.
    EXPECT_EQ(read(folder + "/characters/5/image.png"), "library picture");
    EXPECT_EQ(read(folder + "/sounds/7/voice.m4a"), "library sound");
}

TEST_F(ProjectArchiveFilesTest, CollectsTheLibraryIdsTheDocumentNames) {
    // Only entries with a resource count, so 3 and 6 are not collected, and the "x" among the
    // characters is passed over. Sounds of the background (4) and of a character (7) end in one
    // set.
    const std::string folder = makeProject(
        20000001, "projects",
        R"({"background":{"images":[{"id":"2","resource":"sky.png"},{"id":"3"}],"sounds":[{"id":"4","resource":"a.m4a"}]},)"
        R"("characters":[{"images":[{"id":"5","resource":"k.png"},{"id":"6"}],"sounds":[{"id":"7","resource":"b.m4a"}]},"x"]})");
    std::set<int32_t> backdrops, images, sounds;
    EXPECT_TRUE(KDProjectArchiveFiles::collectProjectResourceIds(folder + "/project.json", backdrops, images, sounds));
    EXPECT_EQ(backdrops, std::set<int32_t>{2});
    EXPECT_EQ(images, std::set<int32_t>{5});
    EXPECT_EQ(sounds, (std::set<int32_t>{4, 7}));

    struct Case {
        const char* label;
        const char* text;   // nullptr: no file
    };
    for (const Case& c : {Case{"missing", nullptr}, Case{"empty", ""}, Case{"no object", "[1]"},
                          Case{"no characters", R"({"background":{}})"}}) {
        KDFileUtils::removePath(folder + "/project.json");
        if (c.text) write(folder + "/project.json", c.text);
        // One set stands in for all three outputs, so an insertion into or a clearing of any of
        // them changes {9}. A failed call has to leave its outputs as they were.
        std::set<int32_t> untouched = {9};
        EXPECT_FALSE(KDProjectArchiveFiles::collectProjectResourceIds(folder + "/project.json", untouched, untouched, untouched))
            << c.label;
        EXPECT_EQ(untouched, std::set<int32_t>{9}) << c.label;
    }
}

}  // namespace
