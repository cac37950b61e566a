// The fake server's classroom link: the page of the classroom server that the program opens in the
// browser with a perishable token, which links the token's user to a classroom.
#include "ApiState.h"

ApiState::Reply ApiState::linkClassroom(const std::string& perishableToken) {
    std::lock_guard<std::mutex> lock(_mutex);
    Reply reply;
    reply.contentType = "text/html; charset=utf-8";
    auto found = _perishableTokens.find(perishableToken);
    User* user = found == _perishableTokens.end() ? nullptr : findUser(found->second);
    if (!user || _classrooms.empty()) {
        reply.status = 404;
        reply.bytes = "<html><body>This link is not valid.</body></html>";
        return reply;
    }
    _perishableTokens.erase(found);
    user->classroomId = _classrooms.begin().key();
    reply.bytes = "<html><body>Linked with Google Classroom.</body></html>";
    return reply;
}
