// The fake server's statistics of a user's shared works ("works/mine"): every reply carries a stamp
// "last_updated", and the next request with that stamp is told only what changed since. Stamps look like
// the real server's times ("2026-12-17T02:30:00.000001+00:00"), so a client that does not encode the
// query value ("+" read as a blank) is not recognised and gets everything again. The test control that
// changes a work's counters is here too.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "ApiState.h"

namespace {

std::string text(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return std::string();
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number_integer()) return std::to_string(found->get<int64_t>());
    return std::string();
}

std::string newStamp(int64_t sequence) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &utc);
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(sequence % 1000000));
    return std::string(when) + fraction + "+00:00";
}

}  // namespace

ApiState::Reply ApiState::worksMine(const std::string& name, const Params& query) {
    std::lock_guard<std::mutex> lock(_mutex);
    User* user = findUser(name);
    if (!user) {
        Reply reply;
        reply.status = 401;
        reply.body = {{"error", "Not signed in."}};
        return reply;
    }
    auto given = query.find("last_updated");
    const std::string since = given == query.end() ? std::string() : given->second;
    auto stamp = _analysisStamps.find(since);
    const bool known = stamp != _analysisStamps.end() && stamp->second.user == name;

    AnalysisStamp now;
    now.user = name;
    for (const Work& work : _works) {
        if (work.owner != name) continue;
        nlohmann::json entry = {{"id", std::to_string(work.localId != 0 ? work.localId : work.id)},
                                {"sharedProjectId", std::to_string(work.id)},
                                {"view", std::to_string(work.view)},
                                {"like", std::to_string(work.like)},
                                {"liked", user->likes.count(work.id) ? "1" : "0"},
                                {"remix", std::to_string(work.remix)},
                                {"review_status", std::to_string(work.reviewStatus)},
                                {"project_token", work.projectToken}};
        if (work.reviewReason != -1) entry["review_reason"] = std::to_string(work.reviewReason);
        now.entries[work.id] = entry;
    }
    nlohmann::json projects = nlohmann::json::array();
    for (const auto& [id, entry] : now.entries) {
        if (!known) {
            projects.push_back(entry);
            continue;
        }
        auto before = stamp->second.entries.find(id);
        if (before == stamp->second.entries.end() || before->second != entry) projects.push_back(entry);
    }
    if (known) {
        // Withdrawn since the stamp: its record is told that it is no longer shared.
        for (const auto& [id, entry] : stamp->second.entries) {
            if (now.entries.count(id) == 0) projects.push_back({{"id", entry.value("id", "")}, {"review_status", "5"}});
        }
    }

    Reply reply;
    reply.note["listed"] = projects.size();
    if (known && projects.empty()) {
        reply.status = 304;
        reply.contentType = "application/json";
        return reply;
    }
    const std::string next = newStamp(_nextStamp++);
    _analysisStamps[next] = std::move(now);
    reply.body = {{"projects", projects}, {"last_updated", next}};
    reply.note["last_updated"] = next;
    return reply;
}

ApiState::Reply ApiState::changeWork(const nlohmann::json& body) {
    std::lock_guard<std::mutex> lock(_mutex);
    Reply reply;
    if (!body.is_object()) {
        reply.status = 400;
        reply.body = {{"error", "an object is expected"}};
        return reply;
    }
    Work* work = findWork(std::atoi(text(body, "id").c_str()));
    if (!work) {
        reply.status = 404;
        reply.body = {{"error", "Not found."}};
        return reply;
    }
    const std::pair<const char*, int32_t*> fields[] = {{"view", &work->view},
                                                       {"like", &work->like},
                                                       {"remix", &work->remix},
                                                       {"review_status", &work->reviewStatus},
                                                       {"review_reason", &work->reviewReason}};
    for (const auto& [key, field] : fields) {
        const std::string value = text(body, key);
        if (!value.empty()) *field = std::atoi(value.c_str());
    }
    // The picture the real server makes from a shared archive, given as a file of this computer.
    const std::string thumbnail = text(body, "thumbnail");
    if (!thumbnail.empty()) work->thumbnail = thumbnail;
    reply.body = {{"id", std::to_string(work->id)}};
    return reply;
}
