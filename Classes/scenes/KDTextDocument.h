// KDTextDocument: the paragraphs of one text document of the resources, "text/<name>-ja.json" for a
// Japanese interface and "text/<name>-en.json" for every other language. A document is a JSON array of
// paragraph objects with "text", "fontSize" (a decimal integer, 14 when missing) and "link"; what is no
// object is skipped, and a missing, empty or malformed document has no paragraphs. The agreement screen
// and the text pages read documents through it and lay the paragraphs out by their own rules. No state;
// main thread (the files come through the engine's file utilities).
#pragma once
#include <string>
#include <vector>

class KDTextDocument {
public:
    struct Paragraph {
        std::string text;   // may hold line breaks
        float fontSize = 14.0f;
        std::string link;   // a URL; empty for a plain paragraph
    };

    // "text/<name>-<language>.json" in the interface language.
    static std::string pathFor(const std::string& name);
    static std::vector<Paragraph> load(const std::string& name);
};
