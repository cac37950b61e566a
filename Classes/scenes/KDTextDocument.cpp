/*
 * Turns a JSON resource into a list of paragraphs in document order. load picks the file through
 * pathFor, then reads each member leniently, so that a faulty member falls back to a default and
 * does not cost the whole document.
 */
#include "scenes/KDTextDocument.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"

namespace {

constexpr float defaultFontSize = 14.0f;

// The type is tested before get, which would throw on a number or null; such a member reads as "".
std::string textMember(const nlohmann::json& paragraph, const char* key) {
    auto it = paragraph.find(key);
    return it != paragraph.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A decimal integer read the way strtol reads it ("12.5" gives 12, no digits give 0); 14 when the
// member is missing or no text.
float fontSizeOf(const nlohmann::json& paragraph) {
    auto it = paragraph.find("fontSize");
    if (it == paragraph.end() || !it->is_string()) return defaultFontSize;
    return static_cast<float>(std::strtol(it->get_ref<const std::string&>().c_str(), nullptr, 10));
}

}  // namespace

std::string KDTextDocument::pathFor(const std::string& name) {
    return "text/" + name + "-" + (interfaceIsJapanese() ? "ja" : "en") + ".json";
}

std::vector<KDTextDocument::Paragraph> KDTextDocument::load(const std::string& name) {
    std::vector<Paragraph> paragraphs;
    std::string text = engine::FileUtils::getInstance()->getStringFromFile(pathFor(name));
    if (text.empty()) return paragraphs;
    nlohmann::json document = parseJson(text);
    if (!document.is_array()) return paragraphs;
    for (const nlohmann::json& element : document) {
        if (!element.is_object()) continue;
        // An object without "text" still gives a paragraph, with empty text, so callers must
        // expect that.
        paragraphs.push_back({textMember(element, "text"), fontSizeOf(element), textMember(element, "link")});
    }
    return paragraphs;
}
