// KDPathUtils: names of files taken from paths and URLs, the cleaning of a text that is to become a
// file name and the check of one that is to stand as it is, and the recursive copy of a folder. Free functions without state, safe on worker threads.
// Paths use "/" and are joined by plain concatenation (doubled slashes stay).
#pragma once
#include <string>

// The part before the last "/"; "" when there is no "/" or the only one is the first character.
std::string directoryOf(const std::string& path);
// The last component of a path or URL, less the suffix when the whole text ends with it.
std::string fileNameOf(const std::string& pathOrUrl, const std::string& suffix = "");
// The extension of the last component from its last "." on (".png"); "" when it has no ".".
std::string fileExtensionOf(const std::string& pathOrUrl);
// The text without the characters a file name cannot hold (the built-in list plus the texts of the
// resource "text/invalids_windows.json"); never "", "." or "..", which become "_".
std::string makeSafeFileName(const std::string& text);
// The longest name a folder entry may have, in bytes.
constexpr size_t maxFileNameBytes = 255;
// Whether the name can be a file name as it is: not "", "." or "..", at most maxFileNameBytes long, and
// nothing in it that makeSafeFileName would take out.
bool isSafePathName(const std::string& name);
// Copies the folder tree into the destination, overwriting files and removing nothing; goes on past
// a failed copy.
void copyDirectory(const std::string& source, const std::string& destination);
