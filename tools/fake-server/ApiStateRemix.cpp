// ApiState's remix count: a signed-in user's remix of a shared work counted, the new count answered.
#include <cstdlib>

#include "ApiState.h"

ApiState::Reply ApiState::remix(const std::string& name, const std::string& id) {
    std::lock_guard<std::mutex> lock(_mutex);
    Reply reply;
    Work* work = findWork(std::atoi(id.c_str()));
    if (!findUser(name)) {
        reply.status = 401;
        reply.body = {{"error", "Not signed in."}};
    } else if (!work) {
        reply.status = 404;
        reply.body = {{"error", "Not found."}};
    } else {
        ++work->remix;
        reply.body = {{"remix", std::to_string(work->remix)}};
        reply.note["work"] = work->id;
    }
    return reply;
}
