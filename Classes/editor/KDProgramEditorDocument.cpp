// The project document of KDProgramEditor: its readers, its writer and the save with change detection.
#include "editor/KDProgramEditor.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDReferenceText.h"
#include "foundation/Settings.h"
#include "model/KDCharacter.h"
#include "model/KDCharacterLoader.h"
#include "model/KDInstance.h"
#include "model/KDModelContext.h"
#include "model/KDRecordRules.h"
#include "model/KDStage.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"

using nlohmann::json;

namespace {

// Both ends belong to the local range: isLocalProject accepts 20000001 and 29999999 but not
// 20000000. The writer marks teacher edits and refreshes project references only for ids inside
// it.
constexpr int32_t kFirstLocalProjectId = 20000001;
constexpr int32_t kLastLocalProjectId = 29999999;
// Instances with a z above this don't raise topZ in readCharacters, so m_z + 1 stays well inside
// int32_t.
constexpr int32_t kHighestZ = 2000000000;
// The settings' home tab whose content record the liked works belong to.
constexpr int kLikedWorksTab = 2;

// The members of "attributes" that the writer produces or drops (the user settings); every other member
// of the loaded document is written back as it was read.
const char* const kProducedAttributes[] = {
    "showVAList", "makeLocalVariable", "include", "noThumbnailUpdate", "resetInstancesOnStop", "tapBlockToPlay",
    "cameraEnabled", "recorderEnabled", "showblocks", "gridSize", "star", "maxInstances", "hiddenMessagePrefix",
    "canScrap", "scrapped", "disableAllowRemix", "disableShare", "hasTeacherEdited", "description", "watermark",
    "name", "lesson", "compatMode"};
// These are erased from the copy of the loaded document before the new ones are set. "movies" and
// "background" are written only when there is something to write, so without the erase an emptied
// list would come back from the loaded copy.
const char* const kProducedMembers[] = {"attributes", "background", "characters", "movies"};

// 64-bit FNV-1a, used to tell whether the document text has changed. The bytes are taken as
// unsigned char, since a signed char would spread its sign over the upper bits for non-ASCII text.
// The multiplication is meant to wrap, and an empty text gives the start value.
uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// A text shorter than the prefix gives false, because compare clips its range to the text's end;
// an empty prefix matches any text.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

const std::string* textOf(const json& object, const char* key) { return recordText(object, key); }

// The fallback counts only when the member yields no text. Any text other than "1", such as "0" or
// "true", gives false even if the fallback is true.
bool isOne(const json& object, const char* key, bool otherwise) {
    const std::string* text = textOf(object, key);
    return text ? *text == "1" : otherwise;
}

// A missing member leaves the field as it was, so the value set before the call acts as the
// default.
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

// Has to run before readBackground and readCharacters: they pass on the libraryCharacter built
// here, and readBackground also looks at cameraEnabled. Apart from the includes, which are reset
// first, a member that is missing leaves its field unchanged.
void KDProgramEditor::readProjectAttributes(const json& attributes) {
    // Without attributes the project still stands on the default library, and is written so.
    includes = {"default"};
    if (!attributes.is_object()) return;
    // These two settings go to the current user object instead of the editor; without a user they
    // are skipped.
    if (KDUser* user = KDAppContext::get().getCurrentUser()) {
        if (const std::string* text = textOf(attributes, "showVAList")) user->setShowVAList(*text == "1");
        if (const std::string* text = textOf(attributes, "makeLocalVariable")) user->setMakeLocalVariable(*text == "1");
    }
    auto include = attributes.find("include");
    if (include != attributes.end() && include->is_array()) {
        for (const json& name : *include) {
            // Keeps the first occurrence of each name, in order: ["a", "default", "a"] gives
            // default, a. Elements that aren't strings are passed over.
            if (name.is_string() && std::find(includes.begin(), includes.end(), name.get<std::string>()) == includes.end()) {
                includes.push_back(name.get<std::string>());
            }
        }
    }
    // The editor holds one reference to the library character. The previous one is given back
    // here, so attributes can be read again without piling up references.
    if (libraryCharacter) libraryCharacter->release();
    libraryCharacter = KDCharacter::createFromIncludes(includes, projectDirectory + "/include/");
    if (libraryCharacter) libraryCharacter->retain();

    // This flag and the next can only be switched on here; a "0" in the document doesn't clear one
    // that is already set.
    if (isOne(attributes, "noThumbnailUpdate", false)) noThumbnailUpdate = true;
    if (isOne(attributes, "resetInstancesOnStop", false)) resetInstancesOnStop = true;
    readInteger(attributes, "tapBlockToPlay", tapBlockToPlay);
    readInteger(attributes, "cameraEnabled", cameraEnabled);
    readInteger(attributes, "recorderEnabled", recorderEnabled);

    auto shown = attributes.find("showblocks");
    if (shown != attributes.end() && shown->is_array()) {
        // Kept as a JSON copy of its own, so it doesn't depend on the lifetime of the attributes
        // passed in; writeAttributes puts it back in the same form.
        showBlocks = std::make_unique<json>(*shown);
        noteShowBlocksAssets();
    }

    readInteger(attributes, "gridSize", gridSize);
    readInteger(attributes, "star", star);
    readInteger(attributes, "maxInstances", maxInstances);
    if (const std::string* prefix = textOf(attributes, "hiddenMessagePrefix")) hiddenMessagePrefix = *prefix;
    // For ids above SHARED_ID_BASE the document has no say and canScrap keeps its present value.
    if (projectRef->id <= KDProjectRef::SHARED_ID_BASE) canScrap = isOne(attributes, "canScrap", canScrap);
    scrapped = isOne(attributes, "scrapped", scrapped);
    disableAllowRemix = isOne(attributes, "disableAllowRemix", disableAllowRemix);
    disableShare = isOne(attributes, "disableShare", disableShare);
    hasTeacherEdited = isOne(attributes, "hasTeacherEdited", hasTeacherEdited);
    if (const std::string* text = textOf(attributes, "description")) description = *text;
    if (const std::string* text = textOf(attributes, "watermark")) watermark = *text;

    auto name = attributes.find("name");
    // A name already held by the project record wins over the document's. The test is made once,
    // before the loop below, so an object with several languages has all its text names stored,
    // not just the first.
    if (name != attributes.end() && projectRef->getName().empty()) {
        if (name->is_string()) {
            projectRef->setName(name->get<std::string>());
        } else if (name->is_object()) {
            for (auto& [code, value] : name->items()) {
                if (value.is_string()) projectRef->setName(value.get<std::string>(), code);
            }
        }
    }
    // "lock" isn't among kProducedAttributes, so the writer carries the loaded member over instead
    // of producing it from this field.
    lock = isOne(attributes, "lock", lock);
    // The presence of a text decides, not its number: "0" also makes the project a lesson.
    if (const std::string* lesson = textOf(attributes, "lesson")) {
        isLesson = true;
        projectRef->lesson = recordInteger(*lesson);
    }
    readInteger(attributes, "compatMode", compatMode);
}

// Turns the stored names into usable paths: "a.png" becomes customFolder + "a.png", while a text
// starting with "http" stays as it is. writeProjectJson takes the folder off again. Any array,
// even an empty one, replaces the list and ends the method, so the help pictures below are
// considered only when there is no array.
void KDProgramEditor::readMovies(const json& list) {
    movies.clear();
    if (list.is_array()) {
        for (const json& element : list) {
            if (!element.is_string()) continue;
            const std::string& text = element.get_ref<const std::string&>();
            movies.push_back(startsWith(text, "http") ? text : customFolder + text);
        }
        return;
    }
    KDModelContext& user = KDModelContext::get();
    // All conditions must hold together. The original id must lie in 10000300 to 10000399, both
    // included, with 10000301 excepted: 10000302 qualifies, 10000301 and 10000400 don't.
    bool lessonImages = user.userLessonNo() < 20 && !projectRef->lock && contentKind() == Settings::MINE &&
                        projectRef->originalProjectId >= 10000300 && projectRef->originalProjectId <= 10000399 &&
                        projectRef->originalProjectId != 10000301;
    if (!lessonImages) return;
    bool japanese = interfaceIsJapanese();
    movies.push_back(std::string(customFolder) + (japanese ? "help_0/lesson0-ja-2.png" : "help_0/lesson0-2.png"));
    movies.push_back(std::string(customFolder) + (japanese ? "help_0/lesson0-ja-3.png" : "help_0/lesson0-3.png"));
}

// The result carries a reference that the caller owns and must release; null means the record
// couldn't be read.
KDCharacter* KDProgramEditor::createBackgroundCharacter(KDStage* onStage, const json& background,
                                                        KDCharacter* library, const std::string& directory) {
    KDCharacter* character = KDCharacterLoader::readStage(background, library, directory, onStage);
    if (character) character->retain();
    return character;
}

void KDProgramEditor::readBackground(const json& background) {
    if (!background.is_object()) return;
    // The new character is created before the old one is released, so a failed read keeps the
    // present background. No further retain is needed, as the returned reference passes to
    // backgroundCharacter.
    KDCharacter* character = createBackgroundCharacter(stage, background, libraryCharacter, projectDirectory);
    if (!character) return;
    if (backgroundCharacter) backgroundCharacter->release();
    backgroundCharacter = character;
    bool student = KDModelContext::get().userIsStudent();
    // The flag is true for everyone but students. For a student it turns false when cameraEnabled
    // is negative or the character is marked invisibleOnPalet.
    characterList.addCharacter(character, !(student && (cameraEnabled < 0 || character->invisibleOnPalet)));
}

void KDProgramEditor::readCharacters(const json& characters) {
    if (!characters.is_array()) return;
    bool student = KDModelContext::get().userIsStudent();
    for (size_t index = 0; index < characters.size(); ++index) {
        const json& element = characters[index];
        KDCharacter* character = KDCharacterLoader::readSprite(element, libraryCharacter, projectDirectory, stage);
        if (!character) {
            KDLog("characters[%zu] is left out: it is no character record with a text \"id\" in \"attributes\"", index);
            continue;
        }
        characterList.addCharacter(character, !(character->invisibleOnPalet && student));
        for (KDInstance* instance : character->instances) {
            // Keeps topZ one above the highest instance seen, and at least 1 once raised. With
            // topZ 3, an instance at 7 makes it 8 and a second one at 7 changes nothing; with topZ
            // -5, an instance at -3 makes it 1.
            if (instance->m_z >= topZ && instance->m_z <= kHighestZ) topZ = std::max(instance->m_z + 1, 1);
        }
    }
}

// Starts from the loaded attributes so that unknown members survive, then adds the produced ones.
// Several values are left out when they equal a default, such as 100 for maxInstances or "." for
// hiddenMessagePrefix. The reader doesn't touch a field whose member is missing, so these defaults
// must agree with the values the fields start with.
json KDProgramEditor::writeAttributes() {
    json attributes = json::object();
    if (loadedDocument && loadedDocument->contains("attributes") && (*loadedDocument)["attributes"].is_object()) {
        attributes = (*loadedDocument)["attributes"];
        // Without this, a setting switched off since loading would keep its old "1", because the
        // lines below write such flags only when they are set.
        for (const char* key : kProducedAttributes) attributes.erase(key);
    }
    if (!includes.empty()) attributes["include"] = includes;
    if (noThumbnailUpdate) attributes["noThumbnailUpdate"] = "1";
    if (resetInstancesOnStop) attributes["resetInstancesOnStop"] = "1";
    if (tapBlockToPlay != 0) attributes["tapBlockToPlay"] = tapBlockToPlay;
    // Zero is a value of its own here and is written; only a negative number counts as unset.
    if (cameraEnabled >= 0) attributes["cameraEnabled"] = cameraEnabled;
    if (recorderEnabled >= 0) attributes["recorderEnabled"] = recorderEnabled;
    if (showBlocks && showBlocks->is_array()) attributes["showblocks"] = *showBlocks;
    if (gridSize != 0) attributes["gridSize"] = gridSize;
    if (star != 0) attributes["star"] = std::to_string(star);
    if (maxInstances != 100) attributes["maxInstances"] = std::to_string(maxInstances);
    if (hiddenMessagePrefix != ".") attributes["hiddenMessagePrefix"] = hiddenMessagePrefix;
    if (canScrap) {
        // For the three kinds below a false value is written out as "0", which the reader takes as
        // a definite no. For other kinds the member is missing and the reader keeps the field's
        // value.
        attributes["canScrap"] = "1";
    } else if (int32_t kind = contentKind();
               kind == Settings::SAMPLE || kind == Settings::SCHOOL || kind == Settings::COLLABORATION) {
        attributes["canScrap"] = "0";
    }
    if (scrapped) attributes["scrapped"] = "1";
    if (disableAllowRemix) attributes["disableAllowRemix"] = "1";
    if (disableShare) attributes["disableShare"] = "1";
    // Writing has a side effect here: it sets the mark on the editor and on the project record.
    // onProjectLoaded also runs the writer for its first hash, so the mark alone doesn't make an
    // unlocked project look changed.
    if (KDModelContext::get().userLevel() != KDUserLevel::Student && isLocalProject(projectRef->id)) {
        hasTeacherEdited = true;
        projectRef->hasTeacherEdited = true;
    }
    if (hasTeacherEdited) attributes["hasTeacherEdited"] = "1";
    if (!description.empty()) attributes["description"] = description;
    if (!watermark.empty()) attributes["watermark"] = watermark;
    if (!projectRef->getName().empty()) {
        json names = projectRef->getLocalizedNames();
        // Drops languages with an empty name: {"en": "Cat", "ja": ""} becomes {"en": "Cat"}. erase
        // returns the following entry, so the loop steps on by itself only when nothing was
        // removed.
        for (auto entry = names.begin(); entry != names.end();) {
            entry = entry->get_ref<const std::string&>().empty() ? names.erase(entry) : std::next(entry);
        }
        attributes["name"] = std::move(names);
    }
    if (isLesson) attributes["lesson"] = std::to_string(projectRef->lesson);
    if (compatMode != 0) attributes["compatMode"] = std::to_string(compatMode);
    return attributes;
}

// Rewrites the project references held in value blocks from the records in projectRefs, so that
// they follow the records' present data. The blocks themselves are changed, not just the saved
// text; a reference to an id not in the map stays as it is.
void KDProgramEditor::refreshProjectReferences() {
    for (KDCharacter* character : characterList.allCharacters) {
        for (const auto& [programId, block] : character->blocksByProgramId) {
            if (block->type != KDBlockType::VALUE || !block->value) continue;
            const std::string& text = block->value->getText();
            if (!isProjectRef(text)) continue;
            auto known = projectRefs.find(parseProjectRef(text));
            if (known != projectRefs.end()) block->value->setString(makeProjectRef(*known->second));
        }
    }
}

std::string KDProgramEditor::writeProjectJson() {
    json document = json::object();
    if (loadedDocument && loadedDocument->is_object()) {
        document = *loadedDocument;
        for (const char* key : kProducedMembers) document.erase(key);
    }
    document["attributes"] = writeAttributes();
    // Must come before the characters are turned into JSON, or the saved blocks would still carry
    // the old reference texts.
    if (isLocalProject(projectRef->id)) refreshProjectReferences();
    if (!movies.empty()) {
        json list = json::array();
        for (const std::string& movie : movies) {
            list.push_back(startsWith(movie, customFolder) ? movie.substr(std::char_traits<char>::length(customFolder)) : movie);
        }
        document["movies"] = std::move(list);
    }
    // Found out once and handed to the background and the sprites alike, so both treat missing
    // assets the same way.
    bool omitMissingAssets = KDFileUtils::isDirectoryExist(projectDirectory + "/backgrounds/");
    if (backgroundCharacter) {
        json background = json::object();
        document["background"] = backgroundCharacter->toJson(background, omitMissingAssets);
    }
    json characters = json::array();
    for (KDCharacter* character : characterList.allCharacters) {
        // The stage character stands in the same list but is written under "background"; without
        // this it would be saved a second time as a sprite.
        if (character->isStage) continue;
        json entry = json::object();
        characters.push_back(character->toJson(entry, omitMissingAssets));
    }
    document["characters"] = std::move(characters);
    return serializeJson(document);
}

// Returns true only when something was stored. False covers a project without background, an
// unchanged one and a failed write, so a caller can't take it for an error.
bool KDProgramEditor::saveProject() {
    if (!backgroundCharacter) {
        KDLog("ignore saveProject for empty project");
        return false;
    }
    // A locked project never has its document written. Only a lock state that differs from the
    // record's is stored, so a first call may return true and the next one false.
    if (lock) {
        if (projectRef->lock == lock) {
            KDLog("project.json is not changed");
            return false;
        }
        projectRef->lock = lock;
        if (KDProjectManager* store = projectStore(*projectRef)) store->saveProjectRef(projectRef, nullptr);
        return true;
    }
    std::string text = writeProjectJson();
    uint64_t hash = fnv1a(text);
    if (hash == lastSavedHash) {
        KDLog("project.json is not changed");
        return false;
    }
    KDLog("saveProject=%s", projectJsonPath.c_str());
    if (text.empty() || projectJsonPath.empty() || !KDFileUtils::writeStringAtomically(projectJsonPath, text)) {
        KDLog("saveProject failed=%s", projectJsonPath.c_str());
        return false;
    }
    // Set only after the write succeeded. After a failure the old hash remains, so the next call
    // sees the difference and tries again.
    lastSavedHash = hash;
    projectRef->star = star;
    projectRef->lock = lock;
    // With project id 0 there is no store, and the save consists of the file alone.
    if (KDProjectManager* store = projectStore(*projectRef)) store->saveProjectRef(projectRef, nullptr);
    projectRef->neverSaved = false;
    needsShare = true;
    return true;
}

// An id not in projectRefs is labelled with an empty name.
std::string KDProgramEditor::projectLabel(int32_t projectId) {
    auto known = projectRefs.find(projectId);
    return projectRefLabel(projectId, known == projectRefs.end() ? std::string() : known->second->getName());
}

// Call it once all readers are done: the text written from the loaded state becomes the baseline,
// so saving without an edit isn't taken for a change merely because the writer formats the file
// differently. The hash is taken before the references are filled, so a reference text refreshed
// afterwards can count as a change.
void KDProgramEditor::onProjectLoaded() {
    if (!lock) lastSavedHash = loadedHash = fnv1a(writeProjectJson());
    fillProjectRefs();
    startEvent("~onLoad");
}

// Rebuilds the map of projects that blocks may refer to. The map owns one reference to each entry,
// hence the release before clearing. Without a store or database it stays empty, and
// refreshProjectReferences then changes nothing.
void KDProgramEditor::fillProjectRefs() {
    for (auto& [id, project] : projectRefs) project->release();
    projectRefs.clear();
    KDProjectManager* store = projectStore(*projectRef);
    KDProjectDatabase* rows = store ? store->projectDatabase : nullptr;
    if (!rows) return;
    const int32_t openId = projectRef->id;
    auto add = [this](KDProjectRef* project) {
        // The first project with an id wins, so one from the selector takes precedence over a
        // liked one added later. Only a project that entered the map is retained, matching the
        // release at the next fill.
        if (!projectRefs.emplace(project->id, project).second) return;
        project->retain();
    };
    rows->findProjectsInSelector(projectRef->getSelectorName(), [&](KDProjectDatabase::Project* row) {
        // The open project can't refer to itself, and ids from 10000300 to 10000399 are kept out
        // as well.
        if (row->id == openId || (row->id >= 10000300 && row->id <= 10000399)) return;
        KDProjectRef* project = KDProjectRef::create(row->id, row->name);
        project->originalProjectId = row->original_id;
        project->sharedProjectId = row->shared_id;
        project->setContent(projectRef->content);
        add(project);
    });
    KDUser* user = KDAppContext::get().getCurrentUser();
    const int32_t allowSharing = Settings::getInstance()->parentalControl.allow_sharing;
    // A parental setting of zero or more overrules the user's own: 0 leaves the liked works out
    // even if the user allows sharing, 1 lets them in, and -1 leaves the choice to
    // user->allowSharing.
    if (!user || !user->signedIn || !(allowSharing >= 0 ? allowSharing > 0 : user->allowSharing)) return;
    rows->findLikedProjects([&](KDProjectDatabase::Project* row) {
        if (row->id == openId) return;
        KDProjectRef* project = KDProjectRef::create(row->id, row->name);
        project->liked = true;
        project->setContent(&Settings::getInstance()->homeTabs[kLikedWorksTab]);
        add(project);
    });
}
