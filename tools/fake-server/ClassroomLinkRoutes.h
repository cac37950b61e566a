// ClassroomLinkRoutes: the fake server standing in for the classroom server's linking page,
// GET "/user_google_classroom_courses/TOKEN/auth" (the program opens it in the browser; a window script's
// stand-in browser fetches it), answered by ApiState::linkClassroom. Owned by main for the server's
// life; the handler runs on the server's threads.
#pragma once

namespace httplib {
class Server;
}

class ApiState;

class ClassroomLinkRoutes {
public:
    explicit ClassroomLinkRoutes(ApiState& state) : _state(state) {}

    void install(httplib::Server& server);

private:
    ApiState& _state;
};
