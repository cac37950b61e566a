// PlatformFunctions: the one place where the operating system's services are reached (files, folders,
// system facts, hashing, pictures, dialogs, companion programs, recording and playback).
// Static functions; a failure gives an empty result and at most a diagnostic line.
#pragma once
#include <cstddef>
#include <string>

class PlatformFunctions {
public:
    // SHA-256 of the bytes as 64 lower-case hexadecimal digits; "" when hashing fails.
    static std::string sha256Hex(const void* data, size_t size);
};
