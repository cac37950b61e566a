// The project manager's export archives: a project packed as one ".makuvoproj" file that carries its
// origin and flags in its document, and such a file unpacked into a new project of the own works. Each
// task runs on the worker queue with what the main thread resolved for it and finishes its own call's
// completion on the main thread.
#include "services/KDSession.h"
#include "store/KDProjectManager.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDTextUtils.h"
#include "platform/PlatformFunctions.h"
#include "store/KDProjectArchiveFiles.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDZip.h"

namespace {

// Both ends belong to the range: 20000001 and 29999999 are local ids, 20000000 and 30000000 are
// not.
constexpr int32_t firstLocalId = 20000001;
constexpr int32_t lastLocalId = 29999999;
constexpr int exportNameCharacters = 20;
constexpr const char exportModeForSaving[] = "export_project";
constexpr const char exportExtension[] = ".makuvoproj";

// Takes 64 bits so that a number read from an imported document can be tested before it is
// narrowed.
bool isLocalId(int64_t id) { return id >= firstLocalId && id <= lastLocalId; }

// The first `count` characters of well-formed UTF-8: a sequence is taken whole or not at all, and bytes
// that start no complete sequence are dropped, so a cut never ends inside a character.
std::string firstCharacters(const std::string& text, int count) {
    std::string out;
    size_t at = 0;
    // Only whole characters count towards the limit, not bytes. With a count of 2, the six bytes
    // 61 C3 A9 E2 82 AC give 61 C3 A9: one character of one byte and one of two.
    for (int taken = 0; at < text.size() && taken < count;) {
        const auto first = static_cast<unsigned char>(text[at]);
        // The lead byte gives the length: 0x61 is 1, 0xC3 is 2, 0xE2 is 3, 0xF0 is 4. A
        // continuation byte such as 0xA9 gives 0 and cannot start a character.
        const size_t length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3 : (first >> 3) == 0x1E ? 4 : 0;
        // The length is checked against the end of the text first, so the loop over the
        // continuation bytes never reads past it.
        bool whole = length > 0 && at + length <= text.size();
        for (size_t i = 1; whole && i < length; ++i) whole = (static_cast<unsigned char>(text[at + i]) & 0xC0) == 0x80;
        if (!whole) {
            // Just one byte is skipped, so a valid character that follows a broken sequence is
            // still found.
            ++at;
            continue;
        }
        out.append(text, at, length);
        at += length;
        ++taken;
    }
    return out;
}

// What an export writes into the document, taken from the record on the main thread.
std::map<std::string, std::string> exportAttributes(const KDProjectRef& project) {
    std::map<std::string, std::string> attributes;
    // A local id is a number given out on one device and would point at some other project
    // elsewhere. An origin of 20000005 is left out, while 1234 is written as "1234".
    if (project.originalProjectId != 0 && !isLocalId(project.originalProjectId)) {
        attributes["originalProjectId"] = std::to_string(project.originalProjectId);
    }
    // Flags and times are written only when set. The keys must match those that importProject
    // reads back.
    if (project.disableAllowRemix) attributes["disableAllowRemix"] = "1";
    if (project.disableShare) attributes["disableShare"] = "1";
    if (project.hasTeacherEdited) attributes["hasTeacherEdited"] = "1";
    if (project.startAt != 0) attributes["start_at"] = std::to_string(project.startAt);
    if (project.endAt != 0) attributes["end_at"] = std::to_string(project.endAt);
    return attributes;
}

// An unpacked import made a project folder: the document of the language as "project.json", the other
// documents gone. False when it holds no document for the language.
bool adoptImportedDocuments(const std::string& folder) {
    const std::string document = KDProjectPaths::getProjectJsonPath(folder);
    const std::string shown =
        KDProjectPaths::getLocalizedProjectJsonPath(folder, KDProjectRef::applicationLanguageCode());
    // Either document is enough: an archive with only the plain "project.json" is accepted as it
    // is.
    if (!KDFileUtils::isFileExist(document) && !KDFileUtils::isFileExist(shown)) return false;
    // The rename replaces an existing "project.json", so the document in the application's
    // language wins over the plain one. It has to happen before the sweep below, which removes the
    // other documents.
    if (shown != document && KDFileUtils::isFileExist(shown) && std::rename(shown.c_str(), document.c_str()) != 0) {
        return false;
    }
    for (const std::string& file : KDFileUtils::listDirectory(folder)) {
        // Matches by prefix and suffix, so any other file named like "project_x.json" goes as
        // well; resources and files with other names stay.
        if (startsWith(file, "project") && endsWith(file, ".json") && file != "project.json") {
            KDFileUtils::removePath(folder + "/" + file);
        }
    }
    return true;
}

}  // namespace

// Dots are dropped and spaces become underscores before the other filters: "My cat v1.2" turns
// into "My_cat_v12". The cut to 20 characters comes last, so it counts only characters that are
// really kept.
std::string KDProjectManager::makeExportFileName(const std::string& text) {
    const std::string spaced = replaceAll(replaceAll(text, ".", ""), " ", "_");
    if (spaced.empty()) return spaced;
    return firstCharacters(stripFourByteChars(makeSafeFileName(spaced)), exportNameCharacters);
}

// The underscore depends on the first part alone: an empty first part gives no leading one. With
// both parts at their limit the name has 20 + 1 + 20 = 41 characters, without the extension.
std::string KDProjectManager::makeExportArchiveName(const std::string& first, const std::string& second) {
    std::string name = makeExportFileName(first);
    if (!name.empty()) name += "_";
    return name + makeExportFileName(second);
}

// Everything needed from the record is copied here, so the worker never touches it. The return
// value says only that the task was started: a null project, too, returns true and reaches the
// callback as Error, because its folder is empty.
bool KDProjectManager::exportProject(KDProjectRef* project, const std::string& mode, PathCompletion callback) {
    const uint64_t generation = pathCallback.replace(std::move(callback), Canceled, std::string());
    const int32_t id = project ? project->id : 0;
    const std::string kind = project ? project->getSelectorName() : std::string(projectsKind);
    const std::string folder = project ? KDProjectPaths::getProjectDirectory(id, kind) : "";
    std::map<std::string, std::string> attributes;
    if (project) attributes = exportAttributes(*project);
    const std::string caches = PlatformFunctions::cachesDirectory();
    const std::string archiveName = makeExportArchiveName(KDSession::get().getUsername(), project ? project->getName() : "");
    const std::string archive = caches.empty() ? "" : caches + archiveName + exportExtension;
    const std::string languageDocument =
        folder.empty() ? "" : KDProjectPaths::getLocalizedProjectJsonPath(folder, KDProjectRef::applicationLanguageCode());
    // Only this mode collects the resource ids; in the others the three sets go to
    // copyProjectResources empty.
    const bool leaveLibraryOut = mode == exportModeForSaving;
    auto written = std::make_shared<std::string>();
    startTask(
        [this, id, kind, folder, attributes, archive, languageDocument, leaveLibraryOut, written] {
            if (folder.empty() || archive.empty() || !KDFileUtils::isDirectoryExist(folder)) {
                KDLog("KDProjectManager::exportProject: no project folder %s", folder.c_str());
                return;
            }
            // The attributes go into the project's own document on disk, not into a copy, so this
            // has to come before the packing for the archive to carry them.
            if (!attributes.empty()) writeProjectAttributes(id, attributes, kind);
            const std::string document = KDProjectPaths::getProjectJsonPath(folder);
            std::set<int32_t> backdropIds, imageIds, soundIds;
            if (leaveLibraryOut) {
                KDProjectArchiveFiles::collectProjectResourceIds(document, backdropIds, imageIds, soundIds);
                // The language document can use other resources than the plain one, so the ids of
                // both are gathered in the same sets. It is skipped when both paths are the same
                // file.
                if (languageDocument != document && KDFileUtils::isFileExist(languageDocument)) {
                    KDProjectArchiveFiles::collectProjectResourceIds(languageDocument, backdropIds, imageIds, soundIds);
                }
            }
            std::vector<std::string> files;
            KDProjectArchiveFiles::copyProjectResources(folder, backdropIds, imageIds, soundIds, files, false);
            // Packed under a temporary name in the same directory and then renamed, so a file with
            // the final name is always a finished archive and an older export survives a failed
            // one.
            const std::string partial = archive + ".tmp";
            if (KDZip::zip(partial, folder, files) && std::rename(partial.c_str(), archive.c_str()) == 0) {
                *written = archive;
                return;
            }
            KDLog("KDProjectManager::exportProject: cannot write %s", archive.c_str());
            KDFileUtils::removePath(partial);
        },
        [this, generation, written] {
            // The empty path is the only sign of failure the worker leaves; each of its early ends
            // keeps it empty.
            pathCallback.completeCall(generation, written->empty() ? Error : Success, *written);
        });
    return true;
}

bool KDProjectManager::importProject(const std::string& archivePath, CopyCompletion callback) {
    // A missing archive and a lack of free ids both lead to an empty folder path. The callback is
    // then answered directly with NotFound, before any pending copy call is replaced.
    const int32_t id = KDFileUtils::isFileExist(archivePath) ? newLocalProjectId(KDProjectPaths::getProjectsDirectory(projectsKind)) : -1;
    const std::string folder = id < 0 ? "" : KDProjectPaths::getProjectDirectory(id, projectsKind);
    if (folder.empty()) {
        if (callback) callback(NotFound, std::string(), nullptr);
        return false;
    }
    const uint64_t generation = copyCallback.replace(std::move(callback), Canceled, std::string(), nullptr);
    const std::vector<KDProjectDatabase*> databases = getProjectDatabases(projectsKind);

    auto outcome = std::make_shared<CopyOutcome>();
    startTask(
        [this, archivePath, id, folder, databases, outcome] {
            // The staging folder is made ready first and takes its final name last, so the project
            // folder never appears without its "project.json". Unpacking starts from the parent
            // directory of that folder, and a result of 0 counts as nothing imported.
            const uint64_t unpacked =
                KDZip::unzipWhole(archivePath, directoryOf(folder), 0, [&folder](const std::string& staging) {
                    if (!adoptImportedDocuments(staging)) {
                        KDLog("KDProjectManager::importProject: no project document in the archive");
                        return false;
                    }
                    return std::rename(staging.c_str(), folder.c_str()) == 0;
                });
            if (unpacked == 0) {
                KDLog("KDProjectManager::importProject: nothing imported from %s", archivePath.c_str());
                return;
            }
            // Reading by id works only now that the folder is in place. The backup is copied from
            // the adopted document, so it starts out equal to the imported state.
            const std::string name = readProjectName(id, "name", projectsKind);
            KDFileUtils::copyFile(KDProjectPaths::getProjectJsonPath(folder), KDProjectPaths::getBackupJsonPath(folder));

            const std::map<std::string, std::string> attributes = readProjectAttributes(id, projectsKind);
            KDProjectRef* record = KDProjectRef::createHeld(id, name);
            const int64_t origin = numberOf(attributes, "originalProjectId");
            // The range is checked on the 64-bit value, before the cast could change it. An origin
            // of 1234 is kept, while 20000005, a local id from whichever device exported it, and
            // 3000000000, too large for 32 bits, both become 0.
            record->originalProjectId = isLocalId(origin) || origin < INT32_MIN || origin > INT32_MAX ? 0
                                                                                                      : static_cast<int32_t>(origin);
            record->disableAllowRemix = isSet(attributes, "disableAllowRemix");
            record->disableShare = isSet(attributes, "disableShare");
            record->hasTeacherEdited = isSet(attributes, "hasTeacherEdited");
            record->startAt = numberOf(attributes, "start_at");
            record->endAt = numberOf(attributes, "end_at");
            // Stored before the list is written, so the completion receives the record even when
            // addToList fails and the result is Error.
            outcome->record = record;
            outcome->result = addToList(record, databases) ? Success : Error;
        },
        [this, generation, outcome] { completeCopy(generation, *outcome); });
    return true;
}
