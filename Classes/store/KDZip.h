// KDZip: packs folders into zip archives and unpacks them again, over minizip. It decides which files
// are packed and under which entry names, which entries are unpacked and where, and logs what it did.
// An entry that could leave the destination (an absolute name, a ".." component, a backslash, a drive
// prefix, a NUL, a symbolic link, a path through a link that points elsewhere, a name longer than the
// system's path limit) is never written; each such skip is logged. Before anything is written, an
// archive with too many entries, entries that would unpack to too many bytes, or two entries for one
// file is refused whole. Used by the project store's snapshots, exports, shares, downloads and content
// packages. No state; each call owns its reader or writer, so any thread may call it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KDZip {
public:
    // The bounds of an archive that is unpacked, well above the largest project the editors make (up to
    // the sprite limit of sprites, each with poses and sounds at the editors' largest sizes) and a
    // content package of many projects.
    static constexpr uint64_t maxEntries = 20000;
    static constexpr uint64_t maxUnpackedBytes = uint64_t(2) << 30;

    // Writes a new archive at the path (an old one is removed first) holding the items, paths relative
    // to the base folder: a file under its item text, a folder's files breadth-first under the item
    // text + "/" + their names below it. Deflate at level 9; files that isArchivableFile refuses are
    // left out. Failures are logged; true when the archive was written with every file it was to hold.
    static bool zip(const std::string& archivePath, const std::string& baseFolder, const std::vector<std::string>& items);

    // Unpacks the archive into the destination, dropping the first `strip` components of each entry
    // name (a name with fewer components is used whole). With prefixes, only entries named by one pass:
    // the prefix itself, or a name below it (the prefix "a/project12" admits "a/project12/x", never
    // "a/project123/x"). Entries in "__MACOSX", ".zip" and ".time" entries are skipped. The sum of the
    // sizes of the entries written; a failed entry stops the unpacking, keeping what was written before.
    // An archive of more than maxEntries entries, whose chosen entries declare more than maxUnpackedBytes
    // together, or in which two chosen files land on one target, unpacks nothing (0).
    static uint64_t unzip(const std::string& archivePath, const std::string& destination,
                          const std::vector<std::string>& prefixes, int strip);

    // The same unpacking into a new hidden folder inside the destination, which mirrors the destination.
    // Only when every chosen entry was written and something was, `place` gets that folder to move what
    // it takes into place (true when it did); the folder is removed afterwards in every case. The byte
    // total when placed, else 0: a failed or empty unpacking changes nothing in the destination.
    // With `wholeOrNothing` an entry that could leave the destination refuses the whole archive.
    static uint64_t unzipStaged(const std::string& archivePath, const std::string& destination,
                                const std::vector<std::string>& prefixes, int strip,
                                const std::function<bool(const std::string& staging)>& place,
                                bool wholeOrNothing = false);
    // The staged unpacking of a whole archive (no prefixes) for an archive that stands for one folder
    // (a snapshot, an imported project): either every entry lands in the staging folder or nothing is
    // placed; an entry that could leave the destination refuses it all.
    static uint64_t unzipWhole(const std::string& archivePath, const std::string& destination, int strip,
                               const std::function<bool(const std::string& staging)>& place);

    // Unpacks a whole archive that stands for one folder as a new folder of `parent`, under the first of
    // the names `nameFor(0)`, `nameFor(1)`, ... that no entry of the parent takes (at most 100 tried; an
    // empty name ends the search). The folder appears only when whole: the archive is unpacked beside it
    // first, and an entry that could leave the folder refuses the archive. The byte total and the name in
    // `placedName`, else 0 and nothing in the parent changed (KDZipFolder.cpp).
    static uint64_t unzipAsNewFolder(const std::string& archivePath, const std::string& parent,
                                     const std::function<std::string(int attempt)>& nameFor,
                                     std::string* placedName);

    // Renames every file below `from` to its place below `to`, creating folders and replacing files
    // there. A file for which `merge` (may be empty) answers true was taken by it instead; it gets the
    // path relative to `from`, the file and its target. False when a file could not be placed (the
    // others are placed all the same) or a target would lie outside `to`.
    static bool moveTree(const std::string& from, const std::string& to,
                         const std::function<bool(const std::string& relative, const std::string& file,
                                                  const std::string& target)>& merge);

    // Whether zip packs the file: not a hidden name (beginning with "."), not a ".zip" or ".time" file.
    static bool isArchivableFile(const std::string& path);
};
