// TestPaths: where tests find the source tree's fixtures and a scratch folder of their own.
#pragma once
#include <string>

namespace testing_support {

// The repository's folder, e.g. for resources/ and tests/data/.
std::string sourceDir();
// A fresh, empty folder below the build tree named after the running test; removed at the next call
// for the same test.
std::string scratchDir();

}  // namespace testing_support
