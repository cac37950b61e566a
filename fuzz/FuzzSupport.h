// FuzzSupport: what the harnesses share: the input as text, a scratch folder of the process's own
// (removed when the process ends) and files written into it. Header-only; one harness per process.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fuzz_support {

inline std::string text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A fresh folder below $TMPDIR (default /tmp), made at first use and removed at exit (kept, with the
// input, when a finding stops the process).
inline const std::string& scratchFolder() {
    static const std::string* folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto* made = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/kodara-fuzz-XXXXXX");
        if (!mkdtemp(made->data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

inline void writeFile(const std::string& path, const std::string& contents) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) std::abort();
}

// Stops the run as a finding (libFuzzer keeps the input) when a property of the reader does not hold,
// saying which one.
inline void require(bool holds, const char* property = "") {
    if (holds) return;
    std::fprintf(stderr, "fuzz: %s does not hold\n", property);
    std::abort();
}

}  // namespace fuzz_support
