// The fake server's classroom turn-in: a student's archive handed in for a course work's submission.
#include "ApiState.h"

namespace {

// A turn-in is checked for a signed-in user, an uploaded file and a submission that matches in the
// user's own classroom, each failure with its own status, and then marks the submission TURNED_IN
// and keeps the archive, all under one lock.
ApiState::Reply failure(int status, const std::string& message) {
    ApiState::Reply reply;
    reply.status = status;
    reply.body = {{"error", message}};
    return reply;
}

}  // namespace

ApiState::Reply ApiState::turnIn(const std::string& name, const std::string& assignmentId,
                                 const std::string& submissionId, const Form& form) {
    std::lock_guard<std::mutex> lock(_mutex);
    const User* user = findUser(name);
    if (!user) return failure(401, "Not signed in.");
    auto archive = form.find("project");
    // A part without a filename is a plain form field, so text sent as "project" is refused like a
    // missing one.
    if (archive == form.end() || archive->second.filename.empty()) return failure(422, "The project is missing.");
    for (Assignment& assignment : _assignments) {
        if (assignment.classroomId != user->classroomId || assignment.entry.value("id", "") != assignmentId ||
            assignment.entry.value("submission_id", "") != submissionId) {
            continue;
        }
        const std::string state = assignment.entry.value("submission_state", "");
        // Only these three states can be handed in; a repeated turn-in finds TURNED_IN and gets
        // 409.
        if (state != "CREATED" && state != "RECLAIMED_BY_STUDENT" && state != "RETURNED") {
            return failure(409, "The work has been turned in already.");
        }
        assignment.entry["submission_state"] = "TURNED_IN";
        Reply reply;
        reply.note["files"] = {{"project", keepFile("turn-in-" + submissionId + ".zip", archive->second.content)}};
        return reply;
    }
    return failure(404, "There is no such submission.");
}
