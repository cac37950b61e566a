// KDAllowedBlocks: which blocks a learner's palette offers at a lesson level. A fixed graded list (each
// id with the lowest level that includes it), the advanced blocks added as a whole at level 999, and the
// teacher blocks added for user levels 1 and up. Reads and changes nothing else; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The ordered block ids of a project's "showblocks" list; levels below 3 count as 3.
std::vector<std::string> availableBlockIds(int32_t level, int32_t userLevel);
void addAdvancedBlockIds(std::vector<std::string>& list);
