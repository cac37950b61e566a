/*
 * Turns a JSON array of scripted input into events ordered by frame and tells which of them fall
 * on a given frame. Loading reads the text and hands it to parse, which passes each entry to one
 * reader that either fills an event or returns a phrase naming the problem. Parsing is all or
 * nothing: the first bad entry empties the list. The lookup by frame is a binary search, so it
 * depends on the sort that ends a successful parse.
 */
#include "editor/KDRunnerEvents.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "foundation/KDKeyTables.h"

namespace {

using Type = KDRunnerEvents::Type;

const std::map<std::string, Type>& typeNames() {
    static const std::map<std::string, Type> names = {
        {"tap", Type::Tap},       {"key", Type::Key},     {"keyDown", Type::KeyDown}, {"keyUp", Type::KeyUp},
        {"answer", Type::Answer}, {"button", Type::Button}, {"stop", Type::Stop},
        {"step", Type::Step},     {"continue", Type::Continue},
    };
    return names;
}

// Integers and floats both pass, while a quoted "400" does not. `out` is written only on success.
bool finiteNumber(const nlohmann::json& entry, const char* key, double& out) {
    auto found = entry.find(key);
    if (found == entry.end() || !found->is_number() || !std::isfinite(found->get<double>())) return false;
    out = found->get<double>();
    return true;
}

// The entry's fields; "" when it is well formed, else what is wrong with it.
std::string readEvent(const nlohmann::json& entry, KDRunnerEvents::Event& event) {
    if (!entry.is_object()) return "is no object";
    auto frame = entry.find("frame");
    // The integer test comes before get, which would throw on a string. A frame written as 10.0
    // counts as a float and is refused.
    if (frame == entry.end() || !frame->is_number_integer() || frame->get<int64_t>() < 1) {
        return "needs a \"frame\" of at least 1";
    }
    event.frame = frame->get<int64_t>();
    auto type = entry.find("type");
    // A missing type, one that is no string and an unknown name all end at the same end iterator,
    // so one test below covers the three.
    auto named = type != entry.end() && type->is_string() ? typeNames().find(type->get<std::string>())
                                                          : typeNames().end();
    if (named == typeNames().end()) return "has no known \"type\"";
    event.type = named->second;
    switch (event.type) {
        case Type::Tap: {
            double x = 0, y = 0;
            if (!finiteNumber(entry, "x", x) || !finiteNumber(entry, "y", y)) return "needs numbers \"x\" and \"y\"";
            event.x = float(x);
            event.y = float(y);
            return "";
        }
        case Type::Key:
        case Type::KeyDown:
        case Type::KeyUp: {
            auto key = entry.find("key");
            if (key == entry.end() || !key->is_string()) return "needs a \"key\" name";
            auto code = keyNameCodes().find(key->get<std::string>());
            // A name can stand in the table with code 0; it is refused just like a name that is
            // absent.
            if (code == keyNameCodes().end() || code->second == 0) return "names no key";
            event.keyCode = code->second;
            return "";
        }
        case Type::Answer: {
            auto text = entry.find("text");
            if (text == entry.end() || !text->is_string()) return "needs a \"text\"";
            event.text = text->get<std::string>();
            return "";
        }
        case Type::Button: {
            auto index = entry.find("index");
            // The range is tested on the 64-bit value, so the narrowing to 32 bits below cannot
            // change it.
            if (index == entry.end() || !index->is_number_integer() || index->get<int64_t>() < 0 ||
                index->get<int64_t>() > 9) {
                return "needs an \"index\" from 0 to 9";
            }
            event.index = int32_t(index->get<int64_t>());
            return "";
        }
        case Type::Stop:
        case Type::Step:
        case Type::Continue:
            return "";
    }
    return "has no known \"type\"";
}

}  // namespace

bool KDRunnerEvents::load(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the events file " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parse(text.str(), error);
}

bool KDRunnerEvents::parse(const std::string& text, std::string& error) {
    // Cleared first, so a second parse replaces the earlier events instead of adding to them.
    _events.clear();
    // The last argument turns exceptions off: malformed text yields a discarded value, which is no
    // array and so fails the next test.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_array()) {
        error = "the events file is no JSON array";
        return false;
    }
    for (size_t i = 0; i < document.size(); ++i) {
        Event event;
        std::string problem = readEvent(document[i], event);
        if (!problem.empty()) {
            _events.clear();
            // The position counts from 0 in file order, so a fault in the third entry reads "event
            // 2 ...".
            error = "event " + std::to_string(i) + " " + problem;
            return false;
        }
        _events.push_back(std::move(event));
    }
    // The sort must be stable to keep file order within a frame: frames 20, 10, 20 become 10, then
    // the first 20, then the second.
    std::stable_sort(_events.begin(), _events.end(),
                     [](const Event& a, const Event& b) { return a.frame < b.frame; });
    return true;
}

std::vector<const KDRunnerEvents::Event*> KDRunnerEvents::dueAt(int64_t frame) const {
    std::vector<const Event*> due;
    // With frames 10, 20, 20, 30 and a request for 20, the search lands on the second event and
    // the loop stops at 30, giving two. The pointers lead into _events, so the next load or parse
    // invalidates them.
    auto first = std::lower_bound(_events.begin(), _events.end(), frame,
                                  [](const Event& event, int64_t value) { return event.frame < value; });
    for (auto it = first; it != _events.end() && it->frame == frame; ++it) due.push_back(&*it);
    return due;
}
