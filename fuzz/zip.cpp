// A zip archive on any bytes, unpacked into a folder as the project store unpacks downloads and content
// packages (whole, and below a prefix with one component stripped) and snapshots and imported projects
// (all entries or none, through a staging folder). Nothing may appear outside that folder, and no staging
// folder may stay behind.
#include <filesystem>
#include <set>

#include "fuzz/FuzzSupport.h"
#include "store/KDZip.h"

namespace {

std::set<std::string> entriesBelow(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.insert(entry.path().filename());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string scratch = fuzz_support::scratchFolder();
    const std::string archive = scratch + "/archive.zip";
    const std::string box = scratch + "/box";
    const std::string destination = box + "/destination";
    fuzz_support::writeFile(archive, fuzz_support::text(data, size));
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    const std::set<std::string> scratchBefore = entriesBelow(scratch);

    KDZip::unzip(archive, destination, {}, 0);
    KDZip::unzip(archive, destination, {"project"}, 1);
    const std::string whole = box + "/whole";
    KDZip::unzipWhole(archive, box, 1, [&whole](const std::string& staging) {
        std::error_code renamed;
        std::filesystem::rename(staging, whole, renamed);
        return !renamed;
    });
    std::filesystem::remove_all(whole, error);
    fuzz_support::require(entriesBelow(box) == std::set<std::string>{"destination"}, "nothing is written beside the destination");
    fuzz_support::require(entriesBelow(scratch) == scratchBefore, "nothing is written above the destination");
    std::filesystem::remove_all(destination, error);
    return 0;
}
