/*
 * Draws all random integers from one shared engine, so seeding or resetting it affects every later
 * draw. The engine is not locked. A range is mapped onto its 32-bit outputs by rejection, so one
 * call may use up several outputs.
 */
#include "foundation/KDRandom.h"

#include <algorithm>

std::mt19937& randomEngine() {
    // Until it is seeded, the engine yields the fixed sequence of the default seed.
    static std::mt19937 engine;
    return engine;
}

void seedRandomEngine() {
    std::random_device device;
    std::seed_seq seeds{device(), device(), device(), device(), device(), device(), device(), device()};
    randomEngine().seed(seeds);
}

void resetRandomEngine() {
    randomEngine().seed(std::mt19937::default_seed);
}

int32_t randomInt(int32_t a, int32_t b) {
    // 64-bit arithmetic, because hi - lo can exceed the 32-bit range.
    const int64_t lo = std::min(a, b);
    const int64_t hi = std::max(a, b);
    const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;  // 1 .. 2^32
    std::mt19937& engine = randomEngine();
    // The full 32-bit range has as many values as the engine has outputs, so none needs rejecting.
    if (span > UINT32_MAX) return static_cast<int32_t>(lo + engine());
    // Reject the top remainder so that every value has the same number of engine outputs.
    const uint64_t limit = (uint64_t(1) << 32) - ((uint64_t(1) << 32) % span);
    uint64_t draw;
    // For a span of 6, 2^32 % 6 is 4, so the limit is 4294967292 and the top 4 outputs are drawn
    // again.
    do {
        draw = engine();
    } while (draw >= limit);
    return static_cast<int32_t>(lo + static_cast<int64_t>(draw % span));
}
