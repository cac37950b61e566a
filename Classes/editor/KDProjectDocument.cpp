/*
 * Loads a project's JSON file into attributes, movies, a stage and characters, and turns them back
 * into JSON for saving. The open method sets the project record and the paths and has to come
 * first, because the other steps use the record without a null check. Then read parses the file
 * and keeps the raw document, over which writeProjectJson lays the members the editor produces. A
 * hash of the written text ties loading to saving: markLoaded notes it for the loaded state, and
 * saveProject writes the file only when the hash differs.
 */
#include "editor/KDProjectDocument.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "editor/KDOpenProjectRequests.h"
#include "editor/KDProgramEditor.h"
#include "editor/KodaraScene.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDReferenceText.h"
#include "foundation/Settings.h"
#include "model/KDCharacter.h"
#include "model/KDCharacterLoader.h"
#include "model/KDInstance.h"
#include "model/KDModelContext.h"
#include "model/KDRecordRules.h"
#include "model/KDStage.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"

using nlohmann::json;

namespace {

// Both ends belong to the range of ids that isLocalProject accepts.
constexpr int32_t kFirstLocalProjectId = 20000001;
constexpr int32_t kLastLocalProjectId = 29999999;
// Instances above this z are passed over when _topZ is worked out, so the next z stays at
// 2000000001 or less and fits a 32-bit integer.
constexpr int32_t kHighestZ = 2000000000;
constexpr float kAutosaveSeconds = 10.0f;

// The members of "attributes" that the writer produces or drops (the user settings); every other member
// of the loaded document is written back as it was read.
const char* const kProducedAttributes[] = {
    "showVAList", "makeLocalVariable", "include", "noThumbnailUpdate", "resetInstancesOnStop", "tapBlockToPlay",
    "cameraEnabled", "recorderEnabled", "showblocks", "gridSize", "star", "maxInstances", "hiddenMessagePrefix",
    "canScrap", "scrapped", "disableAllowRemix", "disableShare", "hasTeacherEdited", "description", "watermark",
    "name", "lesson", "compatMode"};
// Top-level members that writeProjectJson erases from the loaded document before it writes its
// own, so that a member with nothing left to write, such as an empty movie list, does not come
// back from the old file.
const char* const kProducedMembers[] = {"attributes", "background", "characters", "movies"};

// 64-bit FNV-1a: each byte is XORed in, then the hash is multiplied by the prime, with unsigned
// overflow wrapping as intended. Reading the bytes as unsigned char keeps those from 0x80 up from
// being sign-extended. The result serves to notice changes.
uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

const std::string* textOf(const json& object, const char* key) { return recordText(object, key); }

// The fallback counts only when the key gives no text. A text other than "1" is false, so "0"
// switches off a flag whose fallback is true.
bool isOne(const json& object, const char* key, bool otherwise) {
    const std::string* text = textOf(object, key);
    return text ? *text == "1" : otherwise;
}

// A missing key leaves the field alone, so defaults and values set earlier survive.
void readInteger(const json& object, const char* key, int32_t& field) {
    if (const std::string* text = textOf(object, key)) field = recordInteger(*text);
}

bool isLocalProject(int32_t id) { return id >= kFirstLocalProjectId && id <= kLastLocalProjectId; }

// The current user's project store for the record; null without an application object, a user or a
// project (id 0: an editor opened on a bare folder).
KDProjectManager* projectStore(const KDProjectRef& project) {
    return project.id != 0 ? KDProjectManager::current() : nullptr;
}

}  // namespace

KDProjectDocument::KDProjectDocument(KDProgramEditor& editor) : _editor(editor) {}

// Gives back the references taken in open, read, readProjectAttributes and
// createBackgroundCharacter.
KDProjectDocument::~KDProjectDocument() {
    if (_libraryCharacter) _libraryCharacter->release();
    if (_backgroundCharacter) _backgroundCharacter->release();
    if (_projectRef) _projectRef->release();
}

// A null record is replaced by one with id 0, for which projectStore gives null, so saving then
// touches the folder but no store. The flags taken from the record here are starting values that
// readProjectAttributes may override from the file.
void KDProjectDocument::open(KDProjectRef* record, const std::string& directory) {
    _projectRef = record ? record : KDProjectRef::create(0);
    _projectRef->retain();
    _attributes.lock = _projectRef->lock;
    _attributes.disableAllowRemix = _projectRef->disableAllowRemix;
    _attributes.disableShare = _projectRef->disableShare;
    const int32_t kind = contentKind();
    _attributes.canScrap = kind == Settings::SAMPLE || kind == Settings::COLLABORATION;
    _directory = directory;
    // Without a directory the paths are not set, and read then fails with "project not found" on
    // an empty path.
    if (directory.empty()) return;
    _jsonPath = KDProjectPaths::findProjectJsonPath(directory);
    _charactersDirectory = KDProjectPaths::getCharactersDirectory(directory);
    _backgroundsDirectory = KDProjectPaths::getBackgroundsDirectory(directory);
    _soundsDirectory = KDProjectPaths::getSoundsDirectory(directory);
    // This list is shared by all instances, so opening a project replaces the media folders of the
    // one before.
    KDInstance::mediaFolders = {directory, KDProjectPaths::getSaveDataDirectory(directory)};
}

bool KDProjectDocument::read(KDStage* stage) {
    KDLog("loadProject=%s", _jsonPath.c_str());
    if (_jsonPath.empty() || !KDFileUtils::isFileExist(_jsonPath)) return failLoad("project not found");
    KDFileUtils::removeStaleTemporaryFiles(_jsonPath);   // of a save killed before its rename
    std::string text;
    if (!KDFileUtils::readFile(_jsonPath, text)) return failLoad("project is unreadable");
    if (text.empty()) return failLoad("project is empty");
    json document = parseJson(text);
    if (!document.is_object()) return failLoad("project is null");
    // The raw document keeps the numbers and flags of members the editor does not produce as they were.
    json raw = json::parse(text, nullptr, false);
    // With exceptions off, a failed parse gives a discarded value, which is not an object; the
    // document from parseJson is then kept instead. It is copied, not moved, because the readers
    // below still need it.
    _loadedDocument = std::make_unique<json>(raw.is_object() ? std::move(raw) : document);

    // The attributes are read even without characters: the writer puts back what they say (the libraries),
    // so a second save gives the same bytes.
    auto attributes = document.find("attributes");
    readProjectAttributes(attributes == document.end() ? json() : *attributes);
    fillEmptyShowBlocks();
    auto characters = document.find("characters");
    if (characters == document.end() || !characters->is_array()) {
        KDLog("project has no character");
    } else {
        // readProjectAttributes returns before it builds a library when the file has no attributes
        // object, so the default library is made here; the character readers are handed it.
        if (!_libraryCharacter) {
            _libraryCharacter = KDCharacter::createFromIncludes({"default"}, _directory + "/include/");
            _libraryCharacter->retain();
        }
        // This check is reached only with a characters array. A project without one still loads,
        // with neither movies, background nor characters read.
        if (_libraryCharacter->definitions.empty()) return failLoad("project has no library");
        readDocument(document);
    }
    if (!_attributes.watermark.empty() && stage) stage->setInfoText(_attributes.watermark);
    if (contentKind() == Settings::SCHOOL) {
        if (KDProjectManager* store = KDProjectManager::current()) store->ensureProjectBackup(_projectRef);
    }
    _characterList.loadBackup(KDProjectPaths::findBackupJsonPath(_directory));
    return true;
}

void KDProjectDocument::readDocument(const json& document) {
    // A missing member is passed on as this null value, static so that the lambda can return a
    // reference to it. The background and character readers skip null, while readMovies may answer
    // it with the lesson images.
    static const json absent;
    auto entry = [&](const char* key) -> const json& {
        auto found = document.find(key);
        return found == document.end() ? absent : *found;
    };
    readMovies(entry("movies"));
    readBackground(entry("background"));
    readCharacters(entry("characters"));
}

// Always returns false, so that read can report and leave in one statement. The scene is told as
// well, if there is one.
bool KDProjectDocument::failLoad(const char* reason) {
    KDLog("%s", reason);
    _loadError = reason;
    if (KodaraScene* scene = _editor.getScene()) scene->checkShareUpdate(false, _keepReviewStatus);
    return false;
}

void KDProjectDocument::readProjectAttributes(const json& attributes) {
    // Without attributes the project still stands on the default library, and is written so.
    _includes = {"default"};
    if (!attributes.is_object()) return;
    // These two settings go to the user, not to the project. writeAttributes erases them from the
    // loaded attributes and does not write them again.
    if (KDUser* user = KDSession::get().getCurrentUser()) {
        if (const std::string* text = textOf(attributes, "showVAList")) user->setShowVAList(*text == "1");
        if (const std::string* text = textOf(attributes, "makeLocalVariable")) user->setMakeLocalVariable(*text == "1");
    }
    auto include = attributes.find("include");
    if (include != attributes.end() && include->is_array()) {
        // "default" stays first and repeats are dropped: ["x", "default", "x"] gives default, x.
        // Entries that are not strings are skipped.
        for (const json& name : *include) {
            if (name.is_string() && std::find(_includes.begin(), _includes.end(), name.get<std::string>()) == _includes.end()) {
                _includes.push_back(name.get<std::string>());
            }
        }
    }
    // The library depends on the include list, so one from an earlier read is released and a new
    // one built.
    if (_libraryCharacter) _libraryCharacter->release();
    _libraryCharacter = KDCharacter::createFromIncludes(_includes, _directory + "/include/");
    if (_libraryCharacter) _libraryCharacter->retain();

    if (isOne(attributes, "noThumbnailUpdate", false)) _attributes.noThumbnailUpdate = true;
    if (isOne(attributes, "resetInstancesOnStop", false)) _attributes.resetInstancesOnStop = true;
    readInteger(attributes, "tapBlockToPlay", _attributes.tapBlockToPlay);
    readInteger(attributes, "cameraEnabled", _attributes.cameraEnabled);
    readInteger(attributes, "recorderEnabled", _attributes.recorderEnabled);

    auto shown = attributes.find("showblocks");
    if (shown != attributes.end() && shown->is_array()) {
        _showBlocks = std::make_unique<json>(*shown);
        noteShowBlocksAssets();
    }

    readInteger(attributes, "gridSize", _attributes.gridSize);
    readInteger(attributes, "star", _attributes.star);
    readInteger(attributes, "maxInstances", _attributes.maxInstances);
    if (const std::string* prefix = textOf(attributes, "hiddenMessagePrefix")) _attributes.hiddenMessagePrefix = *prefix;
    // Records with a higher id keep the value that open derived from the content kind, whatever
    // the file says.
    if (_projectRef->id <= KDProjectRef::SHARED_ID_BASE) _attributes.canScrap = isOne(attributes, "canScrap", _attributes.canScrap);
    _attributes.scrapped = isOne(attributes, "scrapped", _attributes.scrapped);
    _attributes.disableAllowRemix = isOne(attributes, "disableAllowRemix", _attributes.disableAllowRemix);
    _attributes.disableShare = isOne(attributes, "disableShare", _attributes.disableShare);
    _attributes.hasTeacherEdited = isOne(attributes, "hasTeacherEdited", _attributes.hasTeacherEdited);
    if (const std::string* text = textOf(attributes, "description")) _attributes.description = *text;
    if (const std::string* text = textOf(attributes, "watermark")) _attributes.watermark = *text;

    auto name = attributes.find("name");
    // The name in the file is used only when the record has none. It may be a single string or an
    // object that maps codes to names, of which the string values are taken.
    if (name != attributes.end() && _projectRef->getName().empty()) {
        if (name->is_string()) {
            _projectRef->setName(name->get<std::string>());
        } else if (name->is_object()) {
            for (auto& [code, value] : name->items()) {
                if (value.is_string()) _projectRef->setName(value.get<std::string>(), code);
            }
        }
    }
    // The writer neither produces nor erases "lock", so the value in the loaded file is written
    // back as it was, whatever this field becomes.
    _attributes.lock = isOne(attributes, "lock", _attributes.lock);
    // The presence of the text marks a lesson, even when its number is 0.
    if (const std::string* lesson = textOf(attributes, "lesson")) {
        _attributes.isLesson = true;
        _projectRef->lesson = recordInteger(*lesson);
    }
    readInteger(attributes, "compatMode", _attributes.compatMode);
}

bool KDProjectDocument::isSafeMovieName(const std::string& text) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count
    // as control characters.
    if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return false;
    }
    // Text that begins with "http" has to be a full http or https address, so a file called
    // "httpintro.png" is refused.
    if (startsWith(text, "http")) return startsWith(text, "http://") || startsWith(text, "https://");
    // A movie of the resources' custom folder: every part of the path a plain name, so that it stays there.
    size_t start = 0;
    for (;;) {
        const size_t slash = text.find('/', start);
        // Each part between slashes is tested by itself: "help_0/a.png" is checked as "help_0" and
        // then as "a.png", and one refused part refuses the whole path.
        if (!isSafePathName(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start))) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

void KDProjectDocument::readMovies(const json& list) {
    _movies.clear();
    // An array settles the list even when it is empty; the lesson images below are only for
    // documents without one.
    if (list.is_array()) {
        for (const json& element : list) {
            if (!element.is_string()) continue;
            const std::string& text = element.get_ref<const std::string&>();
            if (!isSafeMovieName(text)) {
                KDLog("ignore movie=%s", text.c_str());
                continue;
            }
            // Local names are stored with the folder in front, and writeProjectJson cuts it off
            // again. Both sides have to change together.
            _movies.push_back(startsWith(text, "http") ? text : customFolder + text);
        }
        return;
    }
    const int32_t parental = Settings::getInstance()->parentalControl.level;
    const int32_t learnerLevel = parental > 0 ? parental : KDModelContext::get().userLessonNo();
    // Original project 10000305 at learner level 19 gets the images; level 20, a locked project or
    // original project 10000301 does not. Once added, they are saved under "movies", and the next
    // load takes them from there.
    bool lessonImages = learnerLevel < 20 && !_projectRef->lock && contentKind() == Settings::MINE &&
                        _projectRef->originalProjectId >= 10000300 && _projectRef->originalProjectId <= 10000399 &&
                        _projectRef->originalProjectId != 10000301;
    if (!lessonImages) return;
    bool japanese = interfaceIsJapanese();
    _movies.push_back(std::string(customFolder) + (japanese ? "help_0/lesson0-ja-2.png" : "help_0/lesson0-2.png"));
    _movies.push_back(std::string(customFolder) + (japanese ? "help_0/lesson0-ja-3.png" : "help_0/lesson0-3.png"));
}

// The caller owns one reference to the returned character and has to release it; null means that
// the stage could not be read.
KDCharacter* KDProjectDocument::createBackgroundCharacter(KDStage* onStage, const json& background,
                                                        KDCharacter* library, const std::string& directory) {
    KDCharacter* character = KDCharacterLoader::readStage(background, library, directory, onStage);
    if (character) character->retain();
    return character;
}

void KDProjectDocument::readBackground(const json& background) {
    if (!background.is_object()) return;
    KDCharacter* character = createBackgroundCharacter(_editor.getStage(), background, _libraryCharacter, _directory);
    // The old background is released only after a new one has been read, so a failed read leaves
    // it in place.
    if (!character) return;
    if (_backgroundCharacter) _backgroundCharacter->release();
    _backgroundCharacter = character;
    bool student = KDModelContext::get().userIsStudent();
    // For a Student the flag is false when the camera attribute is still below 0 or the stage is
    // marked invisibleOnPalet; for other users it is true.
    _characterList.addCharacter(character, !(student && (_attributes.cameraEnabled < 0 || character->invisibleOnPalet)));
}

void KDProjectDocument::readCharacters(const json& characters) {
    if (!characters.is_array()) return;
    bool student = KDModelContext::get().userIsStudent();
    for (size_t index = 0; index < characters.size(); ++index) {
        const json& element = characters[index];
        KDCharacter* character = KDCharacterLoader::readSprite(element, _libraryCharacter, _directory, _editor.getStage());
        if (!character) {
            KDLog("characters[%zu] is left out: it is no character record with a text \"id\" in \"attributes\"", index);
            continue;
        }
        _characterList.addCharacter(character, !(character->invisibleOnPalet && student));
        for (KDInstance* instance : character->instances) {
            // Keeps _topZ one above the highest z met so far: a z of 7 makes it 8, and a later z
            // of 3 changes nothing. The lower bound of 1 applies when all z values so far are
            // negative.
            if (instance->m_z >= _topZ && instance->m_z <= kHighestZ) _topZ = std::max(instance->m_z + 1, 1);
        }
    }
}

// Starts from the loaded attributes without the produced ones, then adds the fields that differ
// from their defaults. Leaving out maxInstances at 100 loses nothing, since a missing key reads
// back as 100. A new attribute needs its key in kProducedAttributes too, or the loaded value
// returns once the field is back at its default.
json KDProjectDocument::writeAttributes() {
    json attributes = json::object();
    if (_loadedDocument && _loadedDocument->contains("attributes") && (*_loadedDocument)["attributes"].is_object()) {
        attributes = (*_loadedDocument)["attributes"];
        for (const char* key : kProducedAttributes) attributes.erase(key);
    }
    if (!_includes.empty()) attributes["include"] = _includes;
    if (_attributes.noThumbnailUpdate) attributes["noThumbnailUpdate"] = "1";
    if (_attributes.resetInstancesOnStop) attributes["resetInstancesOnStop"] = "1";
    if (_attributes.tapBlockToPlay != 0) attributes["tapBlockToPlay"] = _attributes.tapBlockToPlay;
    if (_attributes.cameraEnabled >= 0) attributes["cameraEnabled"] = _attributes.cameraEnabled;
    if (_attributes.recorderEnabled >= 0) attributes["recorderEnabled"] = _attributes.recorderEnabled;
    if (_showBlocks && _showBlocks->is_array()) attributes["showblocks"] = *_showBlocks;
    if (_attributes.gridSize != 0) attributes["gridSize"] = _attributes.gridSize;
    if (_attributes.star != 0) attributes["star"] = std::to_string(_attributes.star);
    if (_attributes.maxInstances != 100) attributes["maxInstances"] = std::to_string(_attributes.maxInstances);
    if (_attributes.hiddenMessagePrefix != ".") attributes["hiddenMessagePrefix"] = _attributes.hiddenMessagePrefix;
    if (_attributes.canScrap) {
        attributes["canScrap"] = "1";
    } else if (int32_t kind = contentKind();
               kind == Settings::SAMPLE || kind == Settings::SCHOOL || kind == Settings::COLLABORATION) {
        // An explicit "0" is needed because open presets the flag to true for samples and
        // collaborations; without it, a cleared flag would be true again after the next load.
        attributes["canScrap"] = "0";
    }
    if (_attributes.scrapped) attributes["scrapped"] = "1";
    if (_attributes.disableAllowRemix) attributes["disableAllowRemix"] = "1";
    if (_attributes.disableShare) attributes["disableShare"] = "1";
    // Writing has a side effect here: the mark is set on the attributes and on the record.
    // markLoaded passes through here too, so its hash already contains the mark, and opening a
    // project is not by itself a change to save.
    if (KDModelContext::get().userLevel() != KDUserLevel::Student && isLocalProject(_projectRef->id)) {
        _attributes.hasTeacherEdited = true;
        _projectRef->hasTeacherEdited = true;
    }
    if (_attributes.hasTeacherEdited) attributes["hasTeacherEdited"] = "1";
    if (!_attributes.description.empty()) attributes["description"] = _attributes.description;
    if (!_attributes.watermark.empty()) attributes["watermark"] = _attributes.watermark;
    if (!_projectRef->getName().empty()) {
        json names = _projectRef->getLocalizedNames();
        for (auto entry = names.begin(); entry != names.end();) {
            // Empty names are left out. erase returns the iterator after the removed element, so
            // the loop must not advance a second time.
            entry = entry->get_ref<const std::string&>().empty() ? names.erase(entry) : std::next(entry);
        }
        attributes["name"] = std::move(names);
    }
    if (_attributes.isLesson) attributes["lesson"] = std::to_string(_projectRef->lesson);
    if (_attributes.compatMode != 0) attributes["compatMode"] = std::to_string(_attributes.compatMode);
    return attributes;
}

// Replaces project references held in value blocks by ones made from the records in openRequests,
// matched by the parsed reference. Those with no known record stay as they are. The blocks
// themselves change, not just the text being written.
void KDProjectDocument::refreshProjectReferences() {
    for (KDCharacter* character : _characterList.allCharacters) {
        for (const auto& [programId, block] : character->blocksByProgramId) {
            if (block->type != KDBlockType::VALUE || !block->value) continue;
            const std::string& text = block->value->getText();
            if (!isProjectRef(text)) continue;
            auto known = _editor.openRequests().projectRefs().find(parseProjectRef(text));
            if (known != _editor.openRequests().projectRefs().end()) block->value->setString(makeProjectRef(*known->second));
        }
    }
}

std::string KDProjectDocument::writeProjectJson() {
    json document = json::object();
    if (_loadedDocument && _loadedDocument->is_object()) {
        // Beginning with a copy of the loaded document carries members that the editor does not
        // know through a save.
        document = *_loadedDocument;
        for (const char* key : kProducedMembers) document.erase(key);
    }
    document["attributes"] = writeAttributes();
    // Has to come before the characters are serialized, or the new references would miss this
    // text.
    if (isLocalProject(_projectRef->id)) refreshProjectReferences();
    if (!_movies.empty()) {
        json list = json::array();
        for (const std::string& movie : _movies) {
            // Reverses the prefix added in readMovies; web addresses are written as they stand.
            list.push_back(startsWith(movie, customFolder) ? movie.substr(std::char_traits<char>::length(customFolder)) : movie);
        }
        document["movies"] = std::move(list);
    }
    bool omitMissingAssets = KDFileUtils::isDirectoryExist(_directory + "/backgrounds/");
    if (_backgroundCharacter) {
        json background = json::object();
        document["background"] = _backgroundCharacter->toJson(background, omitMissingAssets);
    }
    json characters = json::array();
    for (KDCharacter* character : _characterList.allCharacters) {
        // readBackground also puts the stage into this list, and it has already been written under
        // "background".
        if (character->isStage) continue;
        json entry = json::object();
        characters.push_back(character->toJson(entry, omitMissingAssets));
    }
    document["characters"] = std::move(characters);
    return serializeJson(document);
}

// Returns true only when something was stored: the new lock state of a locked project, or a
// changed file. Unchanged text, a folder that is not to be written and a failed write all give
// false.
bool KDProjectDocument::saveProject() {
    if (!_backgroundCharacter) {
        KDLog("ignore saveProject for empty project");
        return false;
    }
    // A locked project does not get its file written. Only the record is stored, and only when its
    // lock differs from the attribute; a second call then finds them equal and does nothing.
    if (_attributes.lock) {
        if (_projectRef->lock == _attributes.lock) {
            KDLog("project.json is not changed");
            return false;
        }
        _projectRef->lock = _attributes.lock;
        if (KDProjectManager* store = projectStore(*_projectRef)) store->saveProjectRef(_projectRef, nullptr);
        return true;
    }
    std::string text = writeProjectJson();
    uint64_t hash = fnv1a(text);
    if (hash == _lastSavedHash) {
        KDLog("project.json is not changed");
        return false;
    }
    if (!_writesFolder) {
        KDLog("saveProject: the project folder is kept as it was");
        return false;
    }
    KDLog("saveProject=%s", _jsonPath.c_str());
    if (text.empty() || _jsonPath.empty() || !KDFileUtils::writeStringAtomically(_jsonPath, text)) {
        KDLog("saveProject failed=%s", _jsonPath.c_str());
        return false;
    }
    // Noted only after the write has succeeded, so that a failed save is tried again on the next
    // call rather than taken for unchanged.
    _lastSavedHash = hash;
    _projectRef->star = _attributes.star;
    _projectRef->lock = _attributes.lock;
    if (KDProjectManager* store = projectStore(*_projectRef)) store->saveProjectRef(_projectRef, nullptr);
    _projectRef->neverSaved = false;
    _needsShare = true;
    return true;
}

bool KDProjectDocument::autosaveWhenIdle(bool idle) {
    // The frame count is not reset while the editor is busy: if ten seconds pass during a drag,
    // the save comes with the first idle call after it.
    if (!idle || _framesSinceSave < KDProgramEditor::framesForSeconds(kAutosaveSeconds)) return false;
    _framesSinceSave = 0;
    saveProject();
    // True means that a save was attempted, not that the file changed; the result of saveProject
    // is not passed on.
    return true;
}

void KDProjectDocument::markLoaded() {
    // Hashes what the writer makes of the loaded project, not the file's own text, so differences
    // in formatting or filled-in defaults do not count as edits. It has to run after read. A
    // locked project is skipped, as saveProject returns before it compares hashes.
    if (!_attributes.lock) _lastSavedHash = _loadedHash = fnv1a(writeProjectJson());
}

KDCharacter* KDProjectDocument::findCharacter(int32_t id) const {
    for (KDCharacter* character : _characterList.allCharacters) {
        if (character->getId() == id) return character;
    }
    return nullptr;
}

int32_t KDProjectDocument::contentKind() const {
    // A record without content counts as the user's own project.
    return _projectRef->content ? _projectRef->content->type : Settings::MINE;
}

// ---- the allowed blocks

std::vector<std::string> KDProjectDocument::allowedBlockIdsForUser() {
    const int32_t parental = Settings::getInstance()->parentalControl.level;
    // A parental level above 0 replaces the number of lessons done, even when it is lower.
    const int32_t skill = parental > 0 ? parental : KDModelContext::get().userLessonNo();
    return Settings::availableBlockIds(skill, static_cast<int32_t>(KDModelContext::get().userLevel()));
}

void KDProjectDocument::setShowBlocks(const json& ids) {
    _showBlocks = std::make_unique<json>(ids);
    noteShowBlocksAssets();
}

void KDProjectDocument::fillEmptyShowBlocks() {
    // A missing list and an empty one are treated alike. The list filled in here becomes part of
    // the project and is written out as "showblocks".
    if (_showBlocks && !_showBlocks->empty()) return;
    setShowBlocks(allowedBlockIdsForUser());
}

void KDProjectDocument::noteShowBlocksAssets() {
    // Both flags are cleared first, so a shorter list can switch them off again. This has to run
    // after every change of _showBlocks, as in setShowBlocks and readProjectAttributes.
    _showBlocksHasSound = _showBlocksHasPose = false;
    if (!_showBlocks || !_showBlocks->is_array()) return;
    for (const json& element : *_showBlocks) {
        if (_showBlocksHasSound && _showBlocksHasPose) break;
        if (!element.is_string()) continue;
        const std::string& id = element.get_ref<const std::string&>();
        // The match is case-sensitive and may lie anywhere in the id: "Sound" counts but "sound"
        // does not, whereas pose is accepted in both spellings.
        if (id.find("Sound") != std::string::npos) _showBlocksHasSound = true;
        if (id.find("Pose") != std::string::npos || id.find("pose") != std::string::npos) _showBlocksHasPose = true;
    }
}
