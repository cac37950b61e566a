/*
 * Exercises packing and unpacking of zip archives with real files in a scratch folder. Most tests
 * build an archive, unpack it into a destination folder, then compare the resulting tree, the
 * returned byte total and the captured log. Three ways of unpacking are set against each other:
 * unzip writes straight to the destination and skips unwanted entries, unzipStaged fills a staging
 * folder first and hands it to a callback that places the files, and unzipWhole also works through
 * a callback but gives up the archive when an entry would leave the destination or has too long a
 * name.
 */
#include "store/KDZip.h"

#include <gtest/gtest.h>

#include <minizip/unzip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "support/FileFixtures.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"
#include "support/ZipFixtures.h"

namespace fs = std::filesystem;
using store_test::readTree;
using store_test::readZip;
using store_test::writeZip;
using store_test::ZipEntry;

namespace {

class KDZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = testing_support::scratchDir();
        // Lies two levels below the scratch folder, so names that climb out still end where
        // strayFiles looks: "../escape.txt" would land in scratch/inside, and "a/../../escape.txt"
        // with strip 1 becomes "../../escape.txt" and would land in scratch itself.
        destination = scratch + "/inside/destination";
        archive = scratch + "/archives/a.zip";
        KDFileUtils::createDirectory(scratch + "/archives");
        KDFileUtils::createDirectory(destination);
    }

    // Every file and link below the scratch folder that is not below the destination or the archives.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> stray;
        std::error_code error;
        // The error_code overloads keep a failed listing from throwing; the walk just ends at the
        // first error. The iterator does not descend into linked folders by default, so a link is
        // met as one item and its target is not walked through it.
        for (auto it = fs::recursive_directory_iterator(scratch, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            const std::string path = it->path().string();
            // Searching backwards from position 0 can match only at the start, so this is a plain
            // prefix test. The folder called outside lies beside the destination and does not
            // begin with its path, so files in it are reported.
            if (path.rfind(destination, 0) == 0 || path.rfind(scratch + "/archives", 0) == 0) continue;
            // is_directory follows links, so without the is_symlink test a link to a folder would
            // count as a folder and go unreported. Real folders are not reported, even when empty.
            if (!it->is_directory(error) || it->is_symlink(error)) stray.push_back(path);
        }
        return stray;
    }

    std::string scratch;
    std::string destination;
    std::string archive;
};

TEST_F(KDZipTest, PacksAFolderBreadthFirstWithoutHiddenStampOrArchiveFiles) {
    const std::string project = scratch + "/project";
    testing_support::writeFile(project + "/project.json", R"({"characters":[]})");
    testing_support::writeFile(project + "/characters/4/image.png", std::string(3000, 'p'));
    testing_support::writeFile(project + "/sounds/7/voice.m4a", "voice");
    testing_support::writeFile(project + "/.hidden", "no");
    testing_support::writeFile(project + "/works.json.time", "123");
    testing_support::writeFile(project + "/inner.zip", "no");
    // An empty folder, for which the expected entries below hold no key.
    KDFileUtils::createDirectory(project + "/savedata");

    KDZip::zip(archive, project, {"."});

    const std::map<std::string, std::string> entries = readZip(archive);
    const std::map<std::string, std::string> expected = {{"./project.json", R"({"characters":[]})"},
                                                         {"./characters/4/image.png", std::string(3000, 'p')},
                                                         {"./sounds/7/voice.m4a", "voice"}};
    EXPECT_EQ(entries, expected);

    // Deflated at the best level: the entries' flags say "maximum compression".
    unzFile reader = unzOpen64(archive.c_str());
    ASSERT_NE(reader, nullptr);
    std::vector<std::string> order;
    // Walks the archive with minizip itself because the map from readZip is sorted by name and
    // cannot show the order in which the entries stand.
    for (int status = unzGoToFirstFile(reader); status == UNZ_OK; status = unzGoToNextFile(reader)) {
        unz_file_info64 info{};
        char name[256];
        ASSERT_EQ(unzGetCurrentFileInfo64(reader, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        EXPECT_EQ(info.compression_method, static_cast<uLong>(Z_DEFLATED)) << name;
        EXPECT_EQ(info.flag & 6, 2u) << name;
        order.push_back(name);
    }
    unzClose(reader);
    EXPECT_EQ(order.front(), "./project.json");   // the folder's own files before its sub-folders'

    // Strip 1 puts the folder's contents straight into the destination; the total counts their bytes.
    EXPECT_EQ(KDZip::unzip(archive, destination, {}, 1), 17u + 3000u + 5u);
    const std::map<std::string, std::string> unpacked = {{"project.json", R"({"characters":[]})"},
                                                          {"characters/4/image.png", std::string(3000, 'p')},
                                                          {"sounds/7/voice.m4a", "voice"}};
    EXPECT_EQ(readTree(destination), unpacked);
}

TEST_F(KDZipTest, ZippingAgainReplacesTheArchiveAndPassesOverMissingItems) {
    testing_support::writeFile(scratch + "/base/a.txt", "a");
    testing_support::writeFile(scratch + "/base/b.txt", "b");
    EXPECT_TRUE(KDZip::zip(archive, scratch + "/base", {"a.txt", "b.txt"}));
    EXPECT_TRUE(KDZip::zip(archive, scratch + "/base", {"missing", "b.txt"}));
    // The missing item does not make the second call fail, and a.txt is gone although the first
    // call packed it: the archive is written afresh, not added to.
    EXPECT_EQ(readZip(archive), (std::map<std::string, std::string>{{"b.txt", "b"}}));
    testing_support::writeFile(scratch + "/blocker", "a file where a folder would be");
    EXPECT_FALSE(KDZip::zip(scratch + "/blocker/a.zip", scratch + "/base", {"b.txt"}));
}

TEST_F(KDZipTest, AWholeUnpackingRefusesAnArchiveWithAnEntryThatWouldLeave) {
    // With strip 1 the second name becomes "sub/../../escaped.txt". Two steps up from
    // destination/sub end in scratch/inside, one level above the destination.
    ASSERT_TRUE(writeZip(archive, {{"./ok.txt", "ok"}, {"./sub/../../escaped.txt", "x"}}));
    auto place = [this](const std::string& staging) { return KDZip::moveTree(staging, destination, nullptr); };
    EXPECT_EQ(KDZip::unzipWhole(archive, destination, 1, place), 0u);
    EXPECT_EQ(readTree(destination), (std::map<std::string, std::string>{}));
    EXPECT_EQ(KDZip::unzipStaged(archive, destination, {}, 1, place), 2u);   // the entry is only skipped
    EXPECT_EQ(readTree(destination), (std::map<std::string, std::string>{{"ok.txt", "ok"}}));
    EXPECT_EQ(strayFiles(), std::vector<std::string>());
}

TEST_F(KDZipTest, AnArchiveWithoutEntriesUnpacksNothing) {
    ASSERT_TRUE(writeZip(archive, {}));
    LogCapture log;
    EXPECT_EQ(KDZip::unzip(archive, destination, {}, 0), 0u);
    EXPECT_TRUE(readTree(destination).empty());
    // Has to be an ASSERT, since lines[1] is read next and would be out of range in a shorter log.
    ASSERT_EQ(log.lines.size(), 2u);   // the switch's own line, then the timing line only
    EXPECT_NE(log.lines[1].find("unzip("), std::string::npos);
}

TEST_F(KDZipTest, APrefixAdmitsOnlyItsOwnFolder) {
    ASSERT_TRUE(writeZip(archive, {{"userdata/projects/project12/project.json", "12"},
                                   {"userdata/projects/project123/project.json", "123"},
                                   {"userdata/projects.json", "[]"}}));
    // The prefix is compared with the full name, before strip 1 drops "userdata/", and must end at
    // a folder boundary. If "project12" also admitted "project123", the total would be 5 bytes
    // instead of 2.
    EXPECT_EQ(KDZip::unzip(archive, destination, {"userdata/projects/project12"}, 1), 2u);
    EXPECT_EQ(readTree(destination), (std::map<std::string, std::string>{{"projects/project12/project.json", "12"}}));
}

TEST_F(KDZipTest, SkipsMacFoldersArchivesAndStampsWhateverThePrefixes) {
    // The prefixes "p" and "top.json" cover all five names, so the three that stay out do so
    // because of what they are, not because of the prefixes. "top.json" also shows that a prefix
    // may be a complete entry name.
    ASSERT_TRUE(writeZip(archive, {{"p/__MACOSX/x.json", "m"},
                                   {"p/inner.zip", "z"},
                                   {"p/list.json.time", "t"},
                                   {"p/kept.json", "k"},
                                   {"top.json", "top"}}));
    LogCapture log;
    KDZip::unzip(archive, destination, {"p", "top.json"}, 1);
    // An entry name without "/" is used whole with strip 1.
    EXPECT_EQ(readTree(destination), (std::map<std::string, std::string>{{"kept.json", "k"}, {"top.json", "top"}}));
    EXPECT_TRUE(log.contains("skip: p/__MACOSX/x.json"));
    EXPECT_TRUE(log.contains("skip: p/inner.zip"));
    EXPECT_TRUE(log.contains("skip: p/list.json.time"));
}

// Replaces the first byte `from` of every copy of the name in the file by `to` (the local header's and the
// central directory's), so an archive can hold a name the writer would never take.
void patchName(const std::string& path, const std::string& name, char from, char to) {
    std::string bytes = KDFileUtils::getStringFromFile(path);
    for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
        // One byte replaces one byte, so the offsets and name lengths recorded in the archive
        // still hold. `from` must occur in `name`, as the result of find is used unchecked.
        bytes[at + name.find(from)] = to;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(KDZipTest, HostileArchivesLeaveNothingOutsideTheDestination) {
    const std::string outside = scratch + "/inside/outside";
    struct Case {
        const char* label;
        std::vector<ZipEntry> entries;
        // Some names turn hostile only once the first component is gone: with strip 1
        // "a//escape.txt" becomes "/escape.txt", "a/C:escape.txt" becomes "C:escape.txt" and "a/"
        // becomes an empty name.
        int strip;
        std::function<void()> prepare;   // may be empty
        std::string hostile;             // the entry that must be skipped and logged ("" none)
    };
    const std::vector<Case> cases = {
        {"parent component", {{"../escape.txt", "x"}}, 0, nullptr, "../escape.txt"},
        {"parent after strip", {{"a/../../escape.txt", "x"}}, 1, nullptr, "a/../../escape.txt"},
        {"deep parent", {{"a/b/../../../escape.txt", "x"}}, 0, nullptr, "a/b/../../../escape.txt"},
        {"absolute", {{"/tmp/escape.txt", "x"}}, 0, nullptr, "/tmp/escape.txt"},
        {"absolute after strip", {{"a//escape.txt", "x"}}, 1, nullptr, "a//escape.txt"},
        {"backslash", {{"a\\..\\..\\escape.txt", "x"}}, 0, nullptr, "a\\..\\..\\escape.txt"},
        {"drive prefix", {{"C:/escape.txt", "x"}}, 0, nullptr, "C:/escape.txt"},
        {"drive after strip", {{"a/C:escape.txt", "x"}}, 1, nullptr, "a/C:escape.txt"},
        {"empty after strip", {{"a/", ""}}, 1, nullptr, "a/"},
        {"symbolic link", {{"link", outside, true}, {"link/escape.txt", "x"}}, 0, nullptr, "link"},
        {"path through a link",
         {{"linked/escape.txt", "x"}},
         0,
         [&] {
             // The entry's name is harmless by itself; only the link already on disk leads it out
             // of the destination, so checking the text of the name is not enough to catch it.
             KDFileUtils::createDirectory(outside);
             fs::create_directory_symlink(outside, destination + "/linked");
         },
         "linked/escape.txt"},
        {"file over a link",
         {{"linkfile", "x"}},
         0,
         [&] {
             KDFileUtils::createDirectory(outside);
             // The link's target does not exist. Opening linkfile for writing in the ordinary way
             // would follow the link and create outside/target.txt, which is looked for below.
             fs::create_symlink(outside + "/target.txt", destination + "/linkfile");
         },
         "linkfile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // All cases share one scratch folder, so files and links of the case before must go first.
        // The outside folder comes back only where prepare creates it.
        for (const std::string& folder : {destination, outside}) KDFileUtils::removePath(folder);
        KDFileUtils::createDirectory(destination);
        if (c.prepare) c.prepare();
        std::vector<ZipEntry> entries = c.entries;
        // Appended last, so unpacking has to carry on past the hostile entry to reach it.
        entries.push_back({"a/good.txt", "good"});
        ASSERT_TRUE(writeZip(archive, entries));

        // The destination is not cleared between the two runs, so the staged one starts with what
        // the plain one left there.
        for (bool staged : {false, true}) {
            // A new capture for each run keeps a skip line logged by the plain run from satisfying
            // the check of the staged one.
            LogCapture log;
            if (staged) {
                KDZip::unzipStaged(archive, destination, {}, c.strip, [&](const std::string& staging) {
                    return KDZip::moveTree(staging, destination, nullptr);
                });
            } else {
                KDZip::unzip(archive, destination, {}, c.strip);
            }
            EXPECT_EQ(strayFiles(), std::vector<std::string>()) << (staged ? "staged" : "plain");
            EXPECT_FALSE(KDFileUtils::isFileExist(outside + "/target.txt"));
            // Staged, a link made beforehand is met when the files are placed, which refuses to follow it.
            if (!staged || !c.prepare) {
                EXPECT_TRUE(log.contains("skip: " + c.hostile)) << (staged ? "staged" : "plain");
            }
            // The archive's harmless entry is unpacked all the same.
            EXPECT_EQ(KDFileUtils::getStringFromFile(destination + (c.strip ? "/good.txt" : "/a/good.txt")), "good");
        }
    }
}

TEST_F(KDZipTest, ANameWithANulIsSkipped) {
    ASSERT_TRUE(writeZip(archive, {{"a/nulX.txt", "x"}, {"a/good.txt", "good"}}));
    // The zip format stores a name's length apart from its text, so the entry still has a name of
    // 10 characters, while a C string made from it would end after "a/nul".
    patchName(archive, "nulX.txt", 'X', '\0');
    LogCapture log;
    KDZip::unzip(archive, destination, {}, 0);
    EXPECT_EQ(strayFiles(), std::vector<std::string>());
    EXPECT_EQ(readTree(destination), (std::map<std::string, std::string>{{"a/good.txt", "good"}}));
    EXPECT_TRUE(log.contains("skip: a/nul"));
}

TEST_F(KDZipTest, AStagedUnpackingThatFailsOrFindsNothingChangesNothing) {
    testing_support::writeFile(destination + "/projects/project5/project.json", "old");
    // One snapshot serves all the cases: the destination is not rebuilt between them, so each must
    // leave it exactly as it was.
    const std::map<std::string, std::string> before = readTree(destination);
    struct Case {
        const char* label;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"truncated archive",
         [&] {
             ASSERT_TRUE(writeZip(archive, {{"userdata/projects/project5/project.json", std::string(5000, 'n')},
                                            {"userdata/projects/project5/thumbnail.png", std::string(5000, 't')}}));
             const std::string bytes = KDFileUtils::getStringFromFile(archive);
             // The central directory stands at the end of a zip, so cutting off the second half
             // removes it.
             std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
         }},
        {"damaged entry data",
         [&] {
             ASSERT_TRUE(writeZip(archive, {{"userdata/projects/project5/project.json", std::string(5000, 'n')},
                                            {"userdata/projects/project5/thumbnail.png", std::string(5000, 't')}}));
             std::string bytes = KDFileUtils::getStringFromFile(archive);
             // Searching for a run of 't' works because the data stands uncompressed in the file.
             // The entry for project.json comes first and stays intact, so this case shows that
             // one good file is not placed when a later one fails.
             bytes[bytes.find(std::string(100, 't')) + 50] = 'X';   // the stored data no longer meets its CRC
             std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"a 0-byte entry only", [&] { ASSERT_TRUE(writeZip(archive, {{"userdata/projects/project5/project.json", ""}})); }},
        {"a 0-byte archive file", [&] { std::ofstream(archive, std::ios::binary | std::ios::trunc); }},
        {"no archive", [&] { KDFileUtils::removePath(archive); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.make();
        bool placed = false;
        // The callback must not run when nothing was unpacked. That holds for the 0-byte entry
        // too: its total is 0, so the existing project.json is not replaced by an empty one.
        const uint64_t total = KDZip::unzipStaged(archive, destination, {}, 1, [&](const std::string& staging) {
            placed = true;
            return KDZip::moveTree(staging, destination, nullptr);
        });
        EXPECT_EQ(total, 0u);
        EXPECT_FALSE(placed);
        EXPECT_EQ(readTree(destination), before);
        EXPECT_EQ(KDFileUtils::listDirectory(destination), std::vector<std::string>{"projects"});   // no staging left
        EXPECT_EQ(strayFiles(), std::vector<std::string>());
    }
}

TEST_F(KDZipTest, AStagedUnpackingPlacesEverythingWhenItSucceeded) {
    testing_support::writeFile(destination + "/projects/project5/old.txt", "kept");
    ASSERT_TRUE(writeZip(archive, {{"userdata/projects/project5/project.json", "new"}, {"userdata/list.json", "[]"}}));
    const uint64_t total = KDZip::unzipStaged(archive, destination, {}, 1, [&](const std::string& staging) {
        return KDZip::moveTree(staging, destination, nullptr);
    });
    // 3 bytes of "new" and 2 of "[]". The old.txt already there is not counted, and it survives
    // because moveTree merges the staged folders into the existing ones instead of replacing them.
    EXPECT_EQ(total, 5u);
    EXPECT_EQ(readTree(destination), (std::map<std::string, std::string>{{"list.json", "[]"},
                                                                          {"projects/project5/old.txt", "kept"},
                                                                          {"projects/project5/project.json", "new"}}));
}

TEST_F(KDZipTest, AnArchivePastItsBoundsOrWithAFileTwiceUnpacksNothing) {
    const std::string malformed = testing_support::sourceDir() + "/tests/data/malformed/zip/";
    struct Case {
        const char* label;
        std::function<void()> make;
        int strip;
        // A word from the refusal's log line that tells which rule stopped the archive.
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"entries that declare 3 GiB together",
         [&] { fs::copy_file(malformed + "declares-3gib.zip", archive, fs::copy_options::overwrite_existing); }, 0,
         "bytes"},
        {"a file twice",
         [&] { fs::copy_file(malformed + "same-name-twice.zip", archive, fs::copy_options::overwrite_existing); }, 0,
         "twice"},
        {"two files on one target once stripped",
         [&] { ASSERT_TRUE(writeZip(archive, {{"a/list.json", "a"}, {"b/list.json", "b"}})); }, 1, "twice"},
        {"one entry more than the bound",
         [&] {
             std::vector<ZipEntry> entries;
             // Counting from 0 up to and including maxEntries gives maxEntries + 1 entries, one
             // too many. They are empty and differ in name, so neither the byte bound nor the
             // duplicate rule can be the cause.
             for (uint64_t i = 0; i <= KDZip::maxEntries; ++i) entries.push_back({"f/" + std::to_string(i), ""});
             ASSERT_TRUE(writeZip(archive, entries));
         },
         0, "entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case writes its archive to the same path. From the second case on a file is already
        // there, and copy_file would fail on it without overwrite_existing.
        c.make();
        LogCapture log;
        EXPECT_EQ(KDZip::unzip(archive, destination, {}, c.strip), 0u);
        // The refusal has to come before the first file is written. In the stripped pair,
        // "a/list.json" would otherwise already be on disk as list.json when "b/list.json" turns
        // out to share that target.
        EXPECT_EQ(KDFileUtils::listDirectory(destination), std::vector<std::string>());   // nothing written
        bool placed = false;
        // The callback records that it ran and returns true, so a total of 0 cannot come from the
        // callback reporting a failure.
        EXPECT_EQ(KDZip::unzipWhole(archive, destination, c.strip, [&placed](const std::string&) { return placed = true; }),
                  0u);
        EXPECT_FALSE(placed);
        EXPECT_EQ(KDFileUtils::listDirectory(destination), std::vector<std::string>());
        EXPECT_TRUE(log.contains("refused: ")) << c.logged;
        EXPECT_TRUE(log.contains(c.logged));
    }
    // Within the bounds the same entries unpack: a file once per name.
    ASSERT_TRUE(writeZip(archive, {{"a/list.json", "a"}, {"b/list.json", "b"}}));
    // With strip 0 the two names stay apart, and one byte from each makes 2.
    EXPECT_EQ(KDZip::unzip(archive, destination, {}, 0), 2u);
}

TEST_F(KDZipTest, ANameLongerThanThePathLimitIsRefusedFirstAndADeepShorterOneUnpacks) {
    std::string deep;
    while (deep.size() < 60000) deep += "a/";   // far past the path limit, within what an entry name may hold
    // The loop stops at 60000 characters and "x.txt" makes 60005, still below the 65535 that the
    // format's 16-bit name length can state.
    ASSERT_TRUE(writeZip(archive, {{deep + "x.txt", "x"}, {"good.txt", "good"}}));
    {
        LogCapture log;
        KDZip::unzip(archive, destination, {}, 0);
        EXPECT_EQ(readTree(destination), (std::map<std::string, std::string>{{"good.txt", "good"}}));
        EXPECT_TRUE(log.contains("skip: a/a/a/"));
        // unzip passes over the long name and still delivers good.txt, whereas unzipWhole gives up
        // the entire archive. The callback would return true, so the 0 comes from the refusal.
        EXPECT_EQ(KDZip::unzipWhole(archive, destination, 0, [](const std::string&) { return true; }), 0u);
        EXPECT_TRUE(log.contains("refused: a/a/a/"));
    }

    // A name just within the limit lands where it names, staged or not.
    KDFileUtils::removePath(destination);
    // Grows by 100 characters a round, so the destination and the folders together end between
    // 3700 and 3799 characters. That leaves some 200 below 4000 for the separator, the file name
    // and whatever a staging folder adds to the path.
    std::string folders;
    while (folders.size() + 300 + destination.size() < 4000) folders += std::string(99, 'd') + "/";
    ASSERT_TRUE(writeZip(archive, {{folders + "x.txt", "x"}, {folders + "y.txt", "y"}}));
    EXPECT_EQ(KDZip::unzip(archive, destination, {}, 0), 2u);
    EXPECT_EQ(KDFileUtils::getStringFromFile(destination + "/" + folders + "y.txt"), "y");
    // Cleared again so that the x.txt read below can only come from unzipWhole, not from the plain
    // unpacking before it. Both calls have to create the destination themselves.
    KDFileUtils::removePath(destination);
    EXPECT_EQ(KDZip::unzipWhole(archive, destination, 0,
                                [this](const std::string& staging) { return KDZip::moveTree(staging, destination, nullptr); }),
              2u);
    EXPECT_EQ(KDFileUtils::getStringFromFile(destination + "/" + folders + "x.txt"), "x");
    EXPECT_EQ(strayFiles(), std::vector<std::string>());
}

TEST(KDZipFilter, ArchivesOnlyVisibleFilesThatAreNoArchivesOrStamps) {
    struct Case {
        const char* path;
        bool archivable;
    };
    // The leading "." of a relative path does not count as a hidden name, or "./project.json"
    // would be turned down. A trailing "/" is looked past to the folder's own name, so "./folder/"
    // is accepted and "./.folder/" is not; an empty path is rejected.
    for (const Case& c : {Case{"./project.json", true}, Case{"./characters/1/image.png", true},
                          Case{"./.DS_Store", false}, Case{"./a/.hidden", false}, Case{"./works.json.time", false},
                          Case{"./userdata.zip", false}, Case{"./folder/", true}, Case{"./.folder/", false},
                          Case{"", false}}) {
        EXPECT_EQ(KDZip::isArchivableFile(c.path), c.archivable) << c.path;
    }
}

}  // namespace
