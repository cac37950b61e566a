// The licences page's entries: the resource "text/licenses.json" that the build writes from the Debian
// copyright files, read into titles and text pieces.
#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "foundation/KDJson.h"
#include "scenes/LicensesScene.h"

namespace {

// Tabs to spaces up to the next multiple of eight columns (columns counted in bytes, as the files are
// plain ASCII where they use tabs).
std::string withoutTabs(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        if (c != '\t') {
            out += c;
            continue;
        }
        do out += ' ';
        while (out.size() % 8 != 0);
    }
    return out;
}

}  // namespace

std::vector<std::string> LicensesScene::splitIntoPieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    size_t lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = withoutTabs(text.substr(start, end - start));
        start = end + 1;
        if (lines > 0 && (lines == PIECE_LINES || piece.size() + 1 + line.size() > PIECE_BYTES)) {
            pieces.push_back(std::move(piece));
            piece.clear();
            lines = 0;
        }
        if (lines > 0) piece += '\n';
        piece += line;
        ++lines;
    }
    if (lines > 0) pieces.push_back(std::move(piece));
    return pieces;
}

std::map<std::string, std::vector<std::string>> LicensesScene::loadEntries() {
    std::map<std::string, std::vector<std::string>> entries;
    const nlohmann::json list = parseJson(engine::FileUtils::getInstance()->getStringFromFile("text/licenses.json"));
    if (!list.is_array()) return entries;
    for (const nlohmann::json& entry : list) {
        if (!entry.is_object()) continue;
        const std::string* title = jsonTextMember(entry, "title");
        const std::string* text = jsonTextMember(entry, "text");
        if (!title || title->empty() || !text || text->empty()) continue;
        entries[*title] = splitIntoPieces(*text);
    }
    return entries;
}
