// The headers nearly every test source includes, compiled once per build as the test programs'
// precompiled header (tests/CMakeLists.txt): GoogleTest, the JSON library and the standard library parts
// the tests use most. Each test source still includes what it uses itself.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
