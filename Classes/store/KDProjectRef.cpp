/*
 * Keeps a project's names by language code and answers questions about its origin and submission
 * state. The selector name and content path follow from the attached content, which is a plain
 * pointer and must outlive its use here. An empty language argument stands for the application's
 * current language.
 */
#include "store/KDProjectRef.h"

#include "foundation/KDReferenceText.h"

#include <nlohmann/json.hpp>

#include "foundation/KDAppContext.h"
#include "foundation/KDGlobals.h"

KDProjectRef::KDProjectRef(int32_t projectId) : id(projectId) {}

KDProjectRef* KDProjectRef::create(int32_t id, const std::string& name) {
    KDProjectRef* project = createHeld(id, name);
    project->autorelease();
    return project;
}

// The caller owns the returned reference and must release it; create hands it to the autorelease
// pool instead.
KDProjectRef* KDProjectRef::createHeld(int32_t id, const std::string& name) {
    auto* project = new KDProjectRef(id);
    project->setName(name);
    return project;
}

std::string KDProjectRef::applicationLanguageCode() {
    if (KDAppContext::hasApplication()) return KDAppContext::get().getLanguageCode();
    return interfaceIsJapanese() ? "ja" : "en";
}

const std::string& KDProjectRef::getName(const std::string& language) {
    return names[language.empty() ? applicationLanguageCode() : language];
}

void KDProjectRef::setName(const std::string& name, const std::string& language) {
    names[language.empty() ? applicationLanguageCode() : language] = name;
}

nlohmann::json KDProjectRef::getLocalizedNames() const {
    nlohmann::json localized = nlohmann::json::object();
    for (const auto& [language, name] : names) localized[language] = name;
    return localized;
}

std::string KDProjectRef::getSelectorName() const { return content ? content->name : std::string("projects"); }

// Null detaches the content, after which getSelectorName gives "projects"; the collaboration flag
// then keeps its last value.
void KDProjectRef::setContent(const Settings::Content* record) {
    content = record;
    if (record) collaboration = record->type == Settings::COLLABORATION;
}

std::string KDProjectRef::getContentPath() const {
    return "/contents/" + getSelectorName() + "/" + std::to_string(id);
}

// For an unlocked project of the own works, origin 10000312 gives true, while 10000301 is left out
// although it lies within the range.
bool KDProjectRef::isFromLesson() const {
    return !lock && content && content->type == Settings::MINE && originalProjectId >= 10000300 &&
           originalProjectId <= 10000399 && originalProjectId != 10000301;
}

// Both ids must be present, so a state string without a submission does not count.
bool KDProjectRef::canReclaim() const {
    return !assignmentId.empty() && !submissionId.empty() &&
           (submissionState == "CREATED" || submissionState == "RECLAIMED_BY_STUDENT");
}

bool KDProjectRef::isTurnedIn() const {
    return !assignmentId.empty() && !submissionId.empty() && submissionState == "TURNED_IN";
}

bool KDProjectRef::isReturned() const {
    return !assignmentId.empty() && !submissionId.empty() && submissionState == "RETURNED";
}

std::string makeProjectRef(const KDProjectRef& project) { return makeProjectRef(project.id, project.sharedProjectId); }
