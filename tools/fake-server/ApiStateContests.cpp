// The fake server's contests: the seeded contests and the status request, which tells a client the
// contest's description, whether it takes entries and what the user's entry of a work said.
#include "ApiState.h"

namespace {

// Contests are read from the seed into a map by barcode, and a status request is answered from it
// with text values. textIn() brings the seed's strings, booleans and integers to one form, so that
// true, 1 and "1" compare alike. An entrant's details are stored apart from the entered work, and
// contestStatus() joins the two when the work asked about is the one entered.
std::string textIn(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return "";
    auto found = object.find(key);
    if (found == object.end()) return "";
    if (found->is_string()) return found->get<std::string>();
    if (found->is_boolean()) return found->get<bool>() ? "1" : "0";
    if (found->is_number()) return found->dump();
    return "";
}

ApiState::Reply failure(int status, const std::string& message) {
    ApiState::Reply reply;
    reply.status = status;
    reply.body = {{"error", message}};
    return reply;
}

}  // namespace

void ApiState::seedContests(const nlohmann::json& seed) {
    for (const nlohmann::json& entry : seed.value("contests", nlohmann::json::array())) {
        const std::string barcode = entry.is_string() ? entry.get<std::string>() : textIn(entry, "barcode");
        if (barcode.empty()) continue;
        Contest contest;
        contest.description = entry.is_object() ? textIn(entry, "description") : "";
        if (contest.description.empty()) contest.description = "Contest " + barcode;
        // Only 0 or false closes a contest: a missing can_entry, or an entry that is a bare
        // barcode, reads as "" and leaves it open.
        contest.canEntry = textIn(entry, "can_entry") != "0";
        _contests[barcode] = contest;
    }
    _contestForNewUsers = textIn(seed, "contestForNewUsers") == "1";
}

// Takes no lock itself, while contestStatus() reads the same map under _mutex. The key must be the
// barcode, a space and the user's name, or the details are not found there. A later call replaces
// all earlier details.
void ApiState::keepContestEntrant(const std::string& key, const Form& form) {
    nlohmann::json details = nlohmann::json::object();
    for (const char* name : {"email", "full_name", "responsible_name", "school", "grade", "division"}) {
        auto found = form.find(name);
        if (found != form.end()) details[name] = found->second.content;
    }
    _contestEntrants[key] = details;
}

ApiState::Reply ApiState::contestStatus(const std::string& name, const std::string& barcode, const Params& query) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!findUser(name)) return failure(401, "Not signed in.");
    auto contest = _contests.find(barcode);
    if (contest == _contests.end()) return failure(404, "There is no contest of this barcode.");
    Reply reply;
    // Every value a text, as the real server sends them.
    reply.body = {{"description", contest->second.description}, {"can_entry", contest->second.canEntry ? "1" : "0"}};
    auto work = query.find("original_project_id");
    const std::string key = barcode + " " + name;
    auto entered = _contestEntries.find(key);
    if (work != query.end() && entered != _contestEntries.end() && entered->second == work->second) {
        for (const auto& [field, value] : _contestEntrants[key].items()) reply.body[field] = value;
        reply.note["entered"] = true;
    }
    return reply;
}
