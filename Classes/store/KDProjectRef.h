// KDProjectRef: the record of one project as lists show it, passed around by the project pages, the
// coding scene, the program editor and the project manager. It holds the project's id, its names by
// language, where it came from, its shared copy and the server's counters and review state, classroom
// data and the flags that decide what a screen offers; not the project's contents (those live in its
// folder). Fields are plain data, filled by the list parser and the rebuild from disk and read by the
// screens. Reference counted by the engine: created autoreleased, lists retain what they keep. Main thread,
// or the one worker task that made it.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/base/Ref.h"
#include "foundation/KDGlobals.h"
#include "foundation/Settings.h"

class KDProjectRef : public engine::Ref {
public:
    // Works on the server have ids above this base; the range of downloaded works starts at it. Ids up to
    // it are the projects of this computer (lessons, templates, the user's own works).
    static constexpr int32_t SHARED_ID_BASE = kSharedProjectIdBase;

    // A record with every field at its default and the name stored under the application language.
    static KDProjectRef* create(int32_t id, const std::string& name = std::string());   // autoreleased
    // The same record holding one reference for the caller instead of an autoreleased one: for worker
    // threads, which must not touch the engine's autorelease pool.
    static KDProjectRef* createHeld(int32_t id, const std::string& name = std::string());

    // "ja" while the application speaks Japanese, "en" for every other language.
    static std::string applicationLanguageCode();

    // The name in the language ("" the application's); a missing language gives "" and from then on has
    // an empty entry.
    const std::string& getName(const std::string& language = std::string());
    void setName(const std::string& name, const std::string& language = std::string());
    // Language code → name for every stored language, in ascending order of the codes.
    nlohmann::json getLocalizedNames() const;
    // The name of the content the project belongs to, "projects" without one.
    std::string getSelectorName() const;
    // Keeps the catalogue record (not owned); a record makes `collaboration` follow its kind.
    void setContent(const Settings::Content* record);
    // "/contents/<selector>/<id>": the project's key for hint progress, not a file path.
    std::string getContentPath() const;
    // An unlocked own work started from one of the lesson templates (10000300..10000399 but 10000301).
    bool isFromLesson() const;
    // Classroom submission states; exact texts, and only with both the assignment and submission ids.
    bool canReclaim() const;
    // Both ids set and the state "CREATED" or "RECLAIMED_BY_STUDENT": the work may be handed in.
    bool canTurnIn() const { return canReclaim(); }
    bool isTurnedIn() const;
    bool isReturned() const;

    int32_t id;
    int32_t originalProjectId = 0;
    std::map<std::string, std::string> names;
    std::string author;
    std::string authorInfo;
    std::string reportToken;
    std::string projectToken;
    int32_t sharedProjectId = 0;
    int32_t star = 0;
    int32_t lesson = 0;
    bool editable = false;
    bool hasMineContent = false;
    bool restorable = false;
    bool hasSaveData = false;
    bool lock = false;
    bool hidden = false;
    int32_t index = -1;
    int64_t startAt = 0;
    int64_t endAt = 0;
    int32_t view = 0;
    int32_t like = 0;
    bool liked = false;
    int32_t remix = 0;
    int32_t parentProjectId = 0;
    int32_t reviewStatus = -1;
    int32_t reviewReason = -1;
    bool allowRemix = false;
    bool disableAllowRemix = false;
    bool disableShare = false;
    bool allowPeel = false;
    std::string contestBarcode;
    bool hasTeacherEdited = false;
    bool recommended = false;
    std::string badge;
    std::string bgm;
    std::string assignmentId;
    std::string submissionId;
    std::string submissionState;
    std::string submissionUrl;
    bool uploading = false;
    int32_t runnableProgramCount = 0;   // counted by the share button's checks (0: not yet, or none); never stored
    const Settings::Content* content = nullptr;   // the catalogue's record, not owned
    bool collaboration = false;
    bool neverSaved = false;    // just made by the home screen and not saved yet
    bool isNew = false;         // just created or copied by a list, before it is opened
    std::string contentKey;     // the content the coding scene returns to, when set
    std::string originSelector; // the list the rules question was asked from, for the rules lesson

protected:
    explicit KDProjectRef(int32_t projectId);
};

// The "@project:" text of the project: its id, and its shared id after ":" when it has one.
std::string makeProjectRef(const KDProjectRef& project);
