/*
 * The token is taken from the path and handed to ApiState::linkClassroom(), whose status, page and
 * content type are sent on unchanged, for refused tokens too.
 */
#include "ClassroomLinkRoutes.h"

#include <httplib.h>

#include "ApiState.h"

void ClassroomLinkRoutes::install(httplib::Server& server) {
    server.Get("/user_google_classroom_courses/([^/]+)/auth", [this](const httplib::Request& request,
                                                                     httplib::Response& response) {
        const ApiState::Reply reply = _state.linkClassroom(request.matches[1].str());
        response.status = reply.status;
        response.set_content(reply.bytes, reply.contentType.c_str());
    });
}
