// KDCharacter: one sprite of the loaded project, its stage (id 1) or the library character (id 0) built
// from the library sprite files. It owns its name and attributes, its poses and sounds, its definitions
// and programs with the indexes through which the interpreter and the program editor find blocks again
// (definitions by id, bodies of user blocks, blocks by program id), its live instances, and its block
// limits and counts. Sprite ids start at 10000001. Owned by the program editor (whoever keeps one retains
// it); every existing character is in `liveCharacters`. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/base/Vec2.h"
#include "foundation/KDObject.h"
#include "model/KDBlock.h"

namespace engine {
class Sprite;
}
class KDInstance;
class KDPoseImage;
class KDSound;
class KDValue;
class KDVariable;
struct UndoRecord;

class KDCharacter : public KDObject {
public:
    // The coding area's geometry saved with a sprite.
    struct EditorGeometry {
        float paletteX = 0, paletteY = 0, scrollX = 0, scrollY = 0, scale = 0;
        float originX = 0, originY = 0, width = 0, height = 0;
    };
    struct ByHandle {
        bool operator()(const KDInstance* a, const KDInstance* b) const;
    };

    static constexpr int32_t kStageId = 1;
    static constexpr int32_t kLibraryId = 0;
    static constexpr int32_t kFirstSpriteId = 10000001;

    // An empty name gives the default name. Autoreleased; joins liveCharacters.
    static KDCharacter* create(int32_t id, const std::string& name);
    const char* getClassName() const override;

    // Names.
    int32_t getId() const { return _id; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name);
    bool hasDefaultName() const;
    static std::string getDefaultName(int32_t id);
    // translate(word) followed by id - 10000000 when that is at least 1.
    static std::string numberedName(const std::string& word, int32_t id);

    // Poses, sounds and instances.
    void addPose(KDPoseImage* pose);     // replaces a pose with the same id in place
    void clearPoses();
    void addSound(KDSound* sound);       // replaces a sound with the same id in place
    void clearSounds();
    void addInstance(KDInstance* instance);      // retained while it stands
    void removeInstance(KDInstance* instance);
    void removeAllInstances();
    // The first pose's thumbnail of that size, else a white box of it; tagged with the id, z-order 100.
    engine::Sprite* createIconSprite(float width, float height);

    // Library sprites. prepareIncludeFile copies "include/<name>.json" ("-ja.json" in Japanese) from the
    // resources into the user's folder and returns that copy's path; "" when there is no user or the
    // name is not a plain file name. includeFilePaths lists, in reading order, every existing file of
    // the project's include folder and then the prepared copy of every named library file that exists.
    static std::string prepareIncludeFile(const std::string& name);
    static bool isPlainLibraryName(const std::string& name);
    static std::vector<std::string> includeFilePaths(const std::vector<std::string>& names,
                                                     const std::string& folder);
    // The library's definitions become this character's after its own (one index for every character
    // that includes the library, not a copy each); its programs join this character's.
    void addIncludedBlocks(const KDCharacter* library);
    void clearBlocks(bool includingLibrary);
    // The own definitions and those of the included libraries, in creation order.
    std::vector<KDBlock*> allDefinitions() const;

    // Definitions and programs.
    KDBlock* findDefinition(const std::string& definitionId);
    KDBlock* findFunctionBody(const std::string& definitionId);
    // findFunctionBody of the call's definitionId, and findDefinition of that body's definitionId,
    // through the note the call block keeps of them (KDBlock::CallTarget); findDefinitionOf answers
    // for the body that findFunctionBodyOf last gave for the call.
    KDBlock* findFunctionBodyOf(const KDBlock* call);
    KDBlock* findDefinitionOf(const KDBlock* call, KDBlock* body);
    // Counts the changes of the definitions and bodies that every character finds by id (own ones, the
    // included libraries'); never 0.
    static uint64_t getDefinitionEdits();
    KDVariable* findVariableDefinition(const std::string& name, int32_t level) const;
    void addDefinition(KDBlock* definition, bool assignId);
    void removeDefinition(KDBlock* definition);
    void addProgram(KDBlock* top);
    void removeProgram(KDBlock* top);
    void registerProgramId(KDBlock* block);
    void unregisterProgramId(KDBlock* block);
    static KDBlock::Visitor markIncludedDefinitionBlock(bool flag);
    static KDBlock::Visitor markIncludedProgramBlock(bool flag);
    static bool compareSortKeys(const KDBlock* a, const KDBlock* b);

    // Block counts and limits.
    void incrementBlockCount(const std::string& definitionId);
    KDBlock::Visitor incrementBlockCountVisitor();
    KDBlock::Visitor decrementBlockCount();
    int32_t countProgramBlocks() const;
    // At most one exceeded limit: the display text of the limited definition and its limit.
    std::map<std::string, int32_t> findExceededLimits();

    // Block records. readProgram gives a program record's chain or the DEFINE head of a user block's
    // body; asArguments reads the calls as reporters. Results are autoreleased and owned by nobody.
    KDBlock* readDefinition(const nlohmann::json& record);
    KDBlock* readProgram(const nlohmann::json& record);
    KDBlock* readCallChain(const nlohmann::json& calls, bool asArguments);
    KDBlock* readCall(const nlohmann::json& call, bool asArgument);
    static KDValue* createArgumentValue(const std::string& text, const KDValue* slotValue);
    KDBlock* createDefaultInput(KDBlock* part);

    // The character record of the project document. toJson fills out (an object) and returns it;
    // omitMissingAssets leaves out poses and sounds without files.
    nlohmann::json& toJson(nlohmann::json& out, bool omitMissingAssets);
    void readAttributes(const nlohmann::json& attributes);
    void readPrograms(const nlohmann::json& programs, bool fromInclude);
    void readShowBlocks(const nlohmann::json& showblocks);
    void readMaxBlocks(const nlohmann::json& maxblocks);
    nlohmann::json maxBlocksToJson() const;
    nlohmann::json exportProgramsJson();
    void readImages(const std::string& folder, const nlohmann::json& images, bool asStage);
    void readSounds(const std::string& folder, const nlohmann::json& sounds);
    // The character's name, followed by "-" and poseId - 10000000 when that is at least 1.
    std::string getDefaultPoseName(int32_t poseId) const;
    // The library character (id 0) of the project's include folder and the named library files.
    static KDCharacter* createFromIncludes(const std::vector<std::string>& names, const std::string& folder);

    // State.
    std::string tag;
    bool noManualMove = false;
    bool noSpriteFrame = false;
    bool invisibleOnPalet = false;
    bool manualPose = false;
    int32_t manualScale = 1;
    bool isStage = false;
    int32_t hitEnterListenerCount = 0;
    int32_t hitStayListenerCount = 0;
    int32_t hitExitListenerCount = 0;
    KDBlock::BlockSet definitions;                               // own definitions
    KDBlock::BlockSet programs;
    std::unordered_map<std::string, KDBlock*> definitionsById;   // own definitions by id
    std::vector<const KDCharacter*> includedLibraries;           // retained; searched from the last
    std::unordered_map<std::string, KDBlock*> functionBodies;
    std::vector<KDBlock*> showBlocks;
    std::set<KDInstance*, ByHandle> instances;
    std::set<std::string> bodyIds;
    std::vector<KDPoseImage*> poses;
    std::vector<KDSound*> sounds;
    std::vector<int32_t> pickableCharacters;
    std::unique_ptr<EditorGeometry> editorGeometry;
    engine::Vec2 listPosition;
    int32_t layoutOrder = 0;
    bool enableCallCounts = false;
    std::unordered_map<uint64_t, KDBlock*> blocksByProgramId;
    int32_t lastProgramId = 0;
    // The history of edits of the coding screen (kept while the sprite exists): the records, the index of
    // the last applied one (-1 none) and one past the last that can be redone. Slots past undoEnd are
    // reused by new edits.
    std::vector<UndoRecord> undoRecords;
    int32_t undoPosition = -1;
    int32_t undoEnd = 0;
    std::map<std::string, int32_t> maxBlocks;   // ordered, so the reported limit is the same on every run
    std::unordered_map<std::string, int32_t> blockCounts;
    uint64_t updatedAt = 0;

protected:
    KDCharacter(int32_t id, const std::string& name);
    ~KDCharacter() override;

private:
    void registerListener(KDBlock* top, bool countHits);
    KDBlock* findIndexed(const std::string& definitionId) const;   // own, then the libraries'
    // The index entry findIndexed finds its definition in, or null.
    const std::pair<const std::string, KDBlock*>* findIndexedEntry(const std::string& definitionId) const;
    static void noteDefinitionEdit();
    void releaseLibraries();

    int32_t _id;
    std::string _name;
};

// Every existing character. Ordered by address, so that asking about a character that is gone is safe.
extern std::set<KDCharacter*> liveCharacters;
