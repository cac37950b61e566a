// KDProjectDocument: the open project's document in the coding screen: its folder and paths, its record,
// its attributes, the libraries it includes, its help movies, its allowed blocks, the stage's character,
// the library character and every sprite (in its KDCharacterList); reading project.json into them,
// writing them back with the members the editor does not produce kept as they were read, and saving with
// change detection. Owned by KDProgramEditor; main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "editor/KDCharacterList.h"
#include "editor/KDProjectAttributes.h"

class KDCharacter;
class KDProgramEditor;
class KDProjectRef;
class KDStage;

class KDProjectDocument {
public:
    explicit KDProjectDocument(KDProgramEditor& editor);
    ~KDProjectDocument();
    KDProjectDocument(const KDProjectDocument&) = delete;
    KDProjectDocument& operator=(const KDProjectDocument&) = delete;

    // The record (retained; a fresh one with id 0 when null) and the folder (no paths when empty) of the
    // project; the record's lock and sharing flags become the attributes' first values.
    void open(KDProjectRef* record, const std::string& directory);
    // Reads project.json into the stage and the characters; a school project gets its backup document,
    // the sprite list its backup programs. False with the reason in loadError: "project not found",
    // "project is unreadable", "project is empty", "project is null" (not a JSON object), "project has no
    // library" (no library file gives the blocks).
    bool read(KDStage* stage);
    const std::string& loadError() const { return _loadError; }
    void clearLoadError() { _loadError.clear(); }

    // The whole document as compact text; members of the loaded document that the editor does not
    // produce are kept. For a local project, project references first take their records' shared ids.
    std::string writeProjectJson();
    // Writes the document when it changed since the last write or load; true when something was stored.
    // A write updates the record (star, lock, no longer unsaved) and hands it to the current user's
    // project store; a locked project only hands over its record when it became locked.
    bool saveProject();
    // For a document opened only to be run (the headless runner): from now on saveProject writes no
    // changed document (and updates no record for it), so the folder stays as it was; the runner writes
    // the document itself when asked to.
    void keepFolderUnwritten() { _writesFolder = false; }
    // The change-detection baseline of a freshly loaded document (none for a locked one).
    void markLoaded();
    uint64_t lastSavedHash() const { return _lastSavedHash; }
    uint64_t loadedHash() const { return _loadedHash; }

    // The autosave: frames are counted since the last one, and ten seconds after it an idle editor saves
    // (the count restarts); false when nothing was saved.
    void countFrame() { ++_framesSinceSave; }
    int64_t framesSinceSave() const { return _framesSinceSave; }
    void setFramesSinceSave(int64_t frames) { _framesSinceSave = frames; }
    bool autosaveWhenIdle(bool idle);

    KDProjectAttributes& attributes() { return _attributes; }
    const KDProjectAttributes& attributes() const { return _attributes; }
    // Whether tap handlers end with the follow-up message (the attribute "tapBlockToPlay" is not 0).
    bool isTapBlockToPlay() const { return _attributes.tapBlockToPlay != 0; }
    // Saved since the last share (set by a write, cleared when the share of an open request starts).
    bool needsShare() const { return _needsShare; }
    void setNeedsShare(bool needed) { _needsShare = needed; }
    // Whether only program changes were made, which keep the review status of a shared work; a changed
    // pose, backdrop or sound, or a word typed into a slot, drops it.
    bool keepsReviewStatus() const { return _keepReviewStatus; }
    void dropReviewStatus() { _keepReviewStatus = false; }

    // The allowed blocks of the project ("showblocks"), null when it has none.
    const nlohmann::json* showBlocks() const { return _showBlocks.get(); }
    // Replaces them; whether they include a block of sounds and one of poses is noted.
    void setShowBlocks(const nlohmann::json& ids);
    bool showBlocksHasSound() const { return _showBlocksHasSound; }
    bool showBlocksHasPose() const { return _showBlocksHasPose; }
    // The blocks of the user's lesson level (the parental-control level when set) and user level.
    static std::vector<std::string> allowedBlockIdsForUser();

    KDProjectRef* projectRef() const { return _projectRef; }   // never null once opened
    // The content kind of the record's catalogue entry (Settings::ContentKind), MINE without one.
    int32_t contentKind() const;
    // The colour of the lesson's entry in the content catalogue ("" none).
    const std::string& contentColor() const { return _contentColor; }
    const std::string& directory() const { return _directory; }
    const std::string& jsonPath() const { return _jsonPath; }   // where saving writes
    const std::string& charactersDirectory() const { return _charactersDirectory; }
    const std::string& backgroundsDirectory() const { return _backgroundsDirectory; }
    const std::string& soundsDirectory() const { return _soundsDirectory; }
    const std::vector<std::string>& includes() const { return _includes; }
    const std::vector<std::string>& movies() const { return _movies; }
    // Whether a help movie's name from a document may become part of a path: an http or https address,
    // or a path of plain names inside the custom folder (no "..", no empty part, no control character).
    static bool isSafeMovieName(const std::string& text);

    KDCharacter* backgroundCharacter() const { return _backgroundCharacter; }   // the stage's character
    KDCharacter* libraryCharacter() const { return _libraryCharacter; }         // the library blocks
    KDCharacterList& characterList() { return _characterList; }
    const KDCharacterList& characterList() const { return _characterList; }
    // Every character of the project, the stage's first, in document order.
    const std::vector<KDCharacter*>& characters() const { return _characterList.allCharacters; }
    // The character with the id among characters(), or null.
    KDCharacter* findCharacter(int32_t id) const;
    // The next z above every instance placed so far.
    int32_t topZ() const { return _topZ; }
    void setTopZ(int32_t z) { _topZ = z; }

private:
    // The readers of the document's four members; each skips a value of the wrong type. The attributes
    // also build the library character from "default" and the named libraries.
    void readProjectAttributes(const nlohmann::json& attributes);
    void readMovies(const nlohmann::json& movies);
    void readBackground(const nlohmann::json& background);
    void readCharacters(const nlohmann::json& characters);
    // The stage's character with its backdrop instance (one reference for the caller).
    static KDCharacter* createBackgroundCharacter(KDStage* stage, const nlohmann::json& background,
                                                  KDCharacter* library, const std::string& projectDirectory);
    bool failLoad(const char* reason);
    void readDocument(const nlohmann::json& document);
    nlohmann::json writeAttributes();
    // References to projects the editor may open in value blocks take the records' current shared ids.
    void refreshProjectReferences();
    // A project opened without allowed blocks (none, or an empty list) gets those of the user.
    void fillEmptyShowBlocks();
    void noteShowBlocksAssets();

    KDProgramEditor& _editor;
    KDProjectRef* _projectRef = nullptr;   // retained
    std::string _directory;
    std::string _jsonPath;
    std::string _charactersDirectory, _backgroundsDirectory, _soundsDirectory;
    std::string _contentColor;
    KDProjectAttributes _attributes;
    std::vector<std::string> _includes;
    std::vector<std::string> _movies;
    std::unique_ptr<nlohmann::json> _showBlocks;
    bool _showBlocksHasSound = false;
    bool _showBlocksHasPose = false;
    KDCharacter* _libraryCharacter = nullptr;      // retained
    KDCharacter* _backgroundCharacter = nullptr;   // retained
    KDCharacterList _characterList;
    int32_t _topZ = 1;
    std::unique_ptr<nlohmann::json> _loadedDocument;   // members kept for the writer
    std::string _loadError;
    int64_t _framesSinceSave = 0;
    uint64_t _lastSavedHash = 0;
    bool _writesFolder = true;
    uint64_t _loadedHash = 0;
    bool _needsShare = false;
    bool _keepReviewStatus = true;
};
