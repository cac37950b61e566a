// KDShareMeasures: the measures by which the home screen judges whether a project is worth sharing, read
// from documents as parseJson reads them (scalars are texts): the programs that run, the operations they
// use, and fingerprints of the programs by which a remix is compared with its source (the comparison
// itself is the project manager's compareWithOriginal, which finds the two documents). No state; any thread.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class KDShareMeasures {
public:
    // The top-level blocks of the sprite's programs that an event block ("~on...") starts and that
    // something follows: none for a sprite hidden from the palette ("invisibleOnPalet" 1 or more), none
    // of a hidden program ("hideLevel" 1 or more).
    static int32_t countRunnablePrograms(const nlohmann::json& sprite);
    // The operations used by the programs countRunnablePrograms counts, as collectBlockCalls names them.
    static void collectProgramCalls(const nlohmann::json& sprite, std::set<std::string>& calls);
    // The call of every block of the array and of their children: built-ins without their "@", other
    // calls as they are; reserved calls ("~...") add nothing, their children do.
    static void collectBlockCalls(const nlohmann::json& blocks, std::set<std::string>& calls);
    // The sorted fingerprints of the programs of the document's background and characters.
    static std::vector<uint64_t> collectProgramFingerprints(const std::string& documentText);
    // Appends the fingerprints of the sprite's programs that stand in the palette and start with a
    // reserved block or take inputs; a sprite or program that carries a hiding attribute adds none.
    static void fingerprintPrograms(const nlohmann::json& sprite, std::vector<uint64_t>& fingerprints);
    // Removes, at any depth, every object member whose value is an empty array.
    static void removeEmptyArrays(nlohmann::json& value);
    // The 64-bit FNV-1a hash of the bytes.
    static uint64_t hashFnv1a(const std::string& bytes);
};
