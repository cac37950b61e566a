// createOwnerOnlyFile: the start of a file that holds a user's private data (a settings file with server
// ids and tokens, a store's database): a new file only its owner may read and write. Safe on any thread.
#pragma once
#include <string>

// Creates an empty file of mode 0600 when there is none; an existing file keeps its contents and mode,
// and so does a file that an atomic write or SQLite later rewrites in place of it. True when a file is
// at the path afterwards.
bool createOwnerOnlyFile(const std::string& path);
