/*
 * Gathers the sounds and log lines of a run and writes them, with the state of the live instances
 * and open dialogs, as one line of JSON. Sounds and log lines are recorded as they come, under a
 * mutex that writing also takes. Instances and dialogs are not recorded but read during the write,
 * so the report shows them as they stand at that moment. Texts in the program's own number form
 * become JSON numbers, and other texts stay strings.
 */
#include "editor/KDRunnerReport.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "foundation/KDVariable.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDInstancePropertyTable.h"
#include "ui/KDDialogBox.h"

namespace {

// The program's number form: an optional minus, whole digits without a leading zero, and decimals
// without trailing zeros.
bool isShownNumber(const std::string& text) {
    if (text == "-0") return false;   // never the program's own form of a number
    // A lone "-" is not taken as a sign; it then has no digits and is refused.
    size_t at = text.size() > 1 && text[0] == '-' ? 1 : 0;
    const size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    const size_t whole = at - digits;
    // Refuses ".5" for having no whole digits and "007" for its leading zero, while "0" and "0.5"
    // pass.
    if (whole == 0 || (whole > 1 && text[digits] == '0')) return false;
    if (at == text.size()) return true;
    if (text[at] != '.') return false;
    const size_t point = at++;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    // Asks for at least one decimal, the last not zero, and nothing after it: "1.5" passes, "5.",
    // "1.50" and "1.5x" do not.
    return at == text.size() && at > point + 1 && text.back() != '0';
}

// Only a text that has the program's number form is converted, so "12" becomes 12 while "007"
// stays a string and keeps its zeros.
nlohmann::json shownValue(const std::string& shown) {
    if (!isShownNumber(shown)) return shown;
    const bool whole = shown.find('.') == std::string::npos;
    // Fewer than 16 characters means at most 15 digits, which fits a 64-bit integer with room to
    // spare. Longer whole numbers are read as doubles below.
    if (whole && shown.size() < 16) return std::strtoll(shown.c_str(), nullptr, 10);
    const double number = std::strtod(shown.c_str(), nullptr);
    // Several hundred digits overflow to infinity, which JSON cannot express, so the text itself
    // is kept.
    return std::isfinite(number) ? nlohmann::json(number) : nlohmann::json(shown);
}

// Lists and dictionaries as the program holds them: texts stay texts, integral numbers lose the fraction.
nlohmann::json shownJson(const nlohmann::json& value) {
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The limit is 2 to the power 53, below which a double holds every whole number exactly.
        // 3.0 becomes 3, while 2.5 and 1e20 stay floats.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9007199254740992.0) {
            return static_cast<int64_t>(number);
        }
        return value;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const nlohmann::json& item : value) out.push_back(shownJson(item));
        return out;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = shownJson(it.value());
        return out;
    }
    return value;
}

// The variable must not be null; callers test it first. Only arrays and objects keep their
// structure, and a JSON value of another kind goes through its text.
nlohmann::json variableJson(const KDVariable* variable) {
    const KDValue* value = variable->finalValue();
    if (value->getType() == KDValue::JSON && (value->getJson().is_array() || value->getJson().is_object())) {
        return shownJson(value->getJson());
    }
    return shownValue(value->getText());
}

nlohmann::json property(KDInstance* instance, const char* name) {
    KDVariable* variable = instance->getVariable(name);
    // A missing variable gives JSON null, so the key still appears in the report.
    return variable ? variableJson(variable) : nlohmann::json();
}

std::string speechText(const KDInstance* instance) {
    if (!instance->m_sprite) return "";
    engine::Node* balloon = instance->m_sprite->getChildByName("speech");
    std::string text;
    // A std::function because the visitor calls itself. It goes depth first, a node before its
    // children, and joins the label texts with line breaks.
    std::function<void(engine::Node*)> visit = [&](engine::Node* node) {
        if (auto* label = dynamic_cast<engine::Label*>(node)) {
            text += (text.empty() ? "" : "\n") + label->getString();
        }
        for (engine::Node* child : node->getChildren()) visit(child);
    };
    if (balloon) visit(balloon);
    return text;
}

nlohmann::json instanceJson(KDInstance* instance) {
    KDCharacter* character = instance->getCharacter();
    nlohmann::json out = {
        {"character", character ? character->getName() : ""},
        {"characterId", character ? character->getId() : 0},
    };
    for (const char* name : {"x", "y", "angle", "scale", "alpha", "z"}) out[name] = property(instance, name);
    KDVariable* pose = instance->getVariable("poseName");
    // Taken as text without the number conversion, so a pose named "1" stays a string.
    out["pose"] = pose ? pose->getText() : "";
    out["tag"] = instance->m_tag;
    out["label"] = instance->m_label;
    out["speech"] = speechText(instance);
    // A sprite that is shown but has alpha 0 counts as not visible.
    out["visible"] = instance->m_sprite && instance->m_sprite->isVisible() && instance->m_alpha > 0;
    nlohmann::json variables = nlohmann::json::object();
    for (const auto& [name, variable] : instance->m_variables) {
        // Names with a getter in the property table are instance properties and are left out, so
        // this object holds the remaining variables.
        if (variable && !KDInstancePropertyTable::findGetter(name)) variables[name] = variableJson(variable);
    }
    out["variables"] = std::move(variables);
    return out;
}

// The open dialog boxes, then the questions waiting for an answer in the stage's question box.
nlohmann::json dialogsJson() {
    nlohmann::json out = nlohmann::json::array();
    {
        // Held while the list is walked and released at the end of the inner block, before the
        // instances are visited.
        std::lock_guard<std::mutex> lock(openDialogsMutex);
        for (const KDDialogBox* dialog : openDialogs) {
            out.push_back({{"title", dialog->titleLabel ? dialog->titleLabel->getString() : ""},
                           {"message", dialog->messageLabel ? dialog->messageLabel->getString() : ""}});
        }
    }
    for (const auto& [handle, instance] : liveInstances) {
        if (!instance || instance->hasLeft() || !instance->m_askCompletion) continue;
        KDCharacter* character = instance->getCharacter();
        // The "question" key takes the place of "title", which lets a reader tell a waiting
        // question from a dialog box.
        out.push_back({{"question", true},
                       {"character", character ? character->getName() : ""},
                       {"message", speechText(instance)}});
    }
    return out;
}

}  // namespace

void KDRunnerReport::recordSound(const std::string& path, bool music) {
    std::lock_guard<std::mutex> lock(_mutex);
    // The path is kept as given; write shortens it.
    _sounds.push_back({path, music});
}

void KDRunnerReport::recordLogLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(_mutex);
    // Copied because the line is const. Only line breaks at the end are dropped; those inside the
    // text stay.
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    _log.push_back(std::move(text));
}

std::string KDRunnerReport::shownValueJson(const std::string& shown) { return shownValue(shown).dump(); }

std::string KDRunnerReport::write(const Totals& totals) const {
    nlohmann::json report = {
        {"frames", totals.frames},
        {"steps", totals.steps},
        {"wallMs", std::round(totals.wallMs * 1000.0) / 1000.0},
    };
    nlohmann::json instances = nlohmann::json::array();
    for (const auto& [handle, instance] : liveInstances) {
        if (instance && !instance->hasLeft()) instances.push_back(instanceJson(instance));
    }
    report["instances"] = std::move(instances);
    report["dialogs"] = dialogsJson();
    // Taken only now, after the dialogs' mutex has been released, so the two are not held together
    // here. It guards both the sounds and the log below.
    std::lock_guard<std::mutex> lock(_mutex);
    nlohmann::json sounds = nlohmann::json::array();
    for (const Sound& sound : _sounds) {
        std::string file = sound.path;
        // A copy, since a slash may be added. The slash makes a match end at a folder boundary:
        // with "/a/b", "/a/b/c.mp3" becomes "c.mp3" but "/a/bc/d.mp3" stays whole. The first
        // folder that matches wins, so their order matters.
        for (std::string prefix : _folders) {
            if (prefix.empty()) continue;
            if (prefix.back() != '/') prefix += '/';
            if (file.compare(0, prefix.size(), prefix) == 0) {
                file.erase(0, prefix.size());
                break;
            }
        }
        sounds.push_back({{"file", file}, {"music", sound.music}});
    }
    report["sounds"] = std::move(sounds);
    report["log"] = _log;
    // The replace handler puts a substitute character where a text is not valid UTF-8; the default
    // handler would throw and lose the report.
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
