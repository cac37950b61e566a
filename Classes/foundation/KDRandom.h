// KDRandom: the program's one random engine (MT19937), seeded once at start-up, and the uniform integers
// that the block language draws from it. Main thread, like everything that draws.
#pragma once
#include <cstdint>
#include <random>

std::mt19937& randomEngine();
// Seeds the engine from the system's random source (start-up).
void seedRandomEngine();
// Puts the engine back to the standard default seed 5489 (tests).
void resetRandomEngine();
// Uniform in min(a, b)..max(a, b), both included, with no value favoured.
int32_t randomInt(int32_t a, int32_t b);
