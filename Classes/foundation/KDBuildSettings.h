// KDBuildSettings: values fixed when the program is built and shared by every place that needs them.
#pragma once
#include <cstdint>

// Combined by exclusive or with every byte of a text before its token digest is taken (sha256HexOfText).
// Tokens made by the server and by older builds depend on this value: change it only together with them.
constexpr uint8_t kTokenDigestMask = 0x5a;
