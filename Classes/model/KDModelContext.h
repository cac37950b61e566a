// KDModelContext: what the block model needs to know of the layers above it: the current user (level,
// settings, lesson number, data folder), whether a program editor is open, and the sample names that the
// synthesizer found. The application installs its implementation; until then (and in tests that install
// none) there is no user, no editor and no sample name. Not owned by the model; main thread only.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "foundation/KDBlockTables.h"

class KDModelContext {
public:
    virtual ~KDModelContext() = default;

    // The installed context, or the one that answers "nobody, nothing".
    static KDModelContext& get();
    // Not owned; null puts the empty context back.
    static void install(KDModelContext* context);

    virtual bool hasUser() const { return false; }
    // Student when there is no user.
    virtual KDUserLevel userLevel() const { return KDUserLevel::Student; }
    virtual bool userFlag(const std::string& key) const { (void)key; return false; }
    virtual int32_t userLessonNo() const { return 0; }
    // The current user's data folder without a trailing "/"; "" when there is no user.
    virtual std::string userDirectory() const { return ""; }

    virtual bool hasEditor() const { return false; }

    virtual const std::set<std::string>& drumNames() const;
    virtual const std::set<std::string>& instrumentNames() const;

    bool userIsStudent() const { return userLevel() == KDUserLevel::Student; }
};
