/*
 * Gives tests their folders from paths fixed at build time, the scratch one named after the test
 * GoogleTest reports as running.
 */
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace testing_support {

std::string sourceDir() { return KODARA_SOURCE_DIR; }

std::string scratchDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
    for (char& c : name) {
        // Parameterized tests have slashes in their names, which would make nested folders:
        // "All/Suite.Case/0" becomes "All_Suite.Case_0".
        if (c == '/') c = '_';
    }
    std::filesystem::path dir = std::filesystem::path(KODARA_BINARY_DIR) / "test-scratch" / name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

}  // namespace testing_support
