/*
 * Translates between key names and engine key codes, and describes the faces of the on-screen
 * keyboard. The name table is the single source: the reverse table is derived from it on first
 * use, and keyNameForEvent applies the aliases before it searches that reverse table. The three
 * keyboard tables stand apart from this and share the key types 0 to 15, so a new type needs an
 * entry in each.
 */
#include "foundation/KDKeyTables.h"

namespace {

std::map<std::string, int32_t> makeKeyNameCodes() {
    std::map<std::string, int32_t> table{
        {"Space", 59}, {"LeftArrow", 26}, {"RightArrow", 27}, {"UpArrow", 28}, {"DownArrow", 29},
        {".", 74},     {",", 72},         {"-", 73},          {"Any", 0},
    };
    // Relies on the engine numbering digits and letters consecutively: "0" is 76 and "9" is 85.
    for (int digit = 0; digit < 10; ++digit) table[std::string(1, static_cast<char>('0' + digit))] = 76 + digit;
    // Lower-case names only: "a" is 124, "c" is 126 and "z" is 149.
    for (int letter = 0; letter < 26; ++letter) table[std::string(1, static_cast<char>('a' + letter))] = 124 + letter;
    return table;
}

}  // namespace

const std::map<std::string, int32_t>& keyNameCodes() {
    static const std::map<std::string, int32_t> table = makeKeyNameCodes();
    return table;
}

const std::map<int32_t, std::string>& keyNamesByCode() {
    static const std::map<int32_t, std::string> table = [] {
        std::map<int32_t, std::string> byCode;
        // Inverting needs distinct codes. If two names shared one, the later name in sorted order
        // would replace the earlier.
        for (const auto& entry : keyNameCodes()) byCode[entry.second] = entry.first;
        return byCode;
    }();
    return table;
}

const std::map<int32_t, int32_t>& keyCodeAliases() {
    static const std::map<int32_t, int32_t> table{{159, 26}, {160, 27}, {161, 28}, {162, 29}};
    return table;
}

std::string keyNameForEvent(int32_t engineKeyCode) {
    auto alias = keyCodeAliases().find(engineKeyCode);
    // Code 159 becomes 26 here and is then reported as "LeftArrow", just like the arrow key
    // itself.
    if (alias != keyCodeAliases().end()) engineKeyCode = alias->second;
    // Code 0 is in the table as "Any", so without this line an event with code 0 would be reported
    // under that name.
    if (engineKeyCode == 0) return "";
    auto name = keyNamesByCode().find(engineKeyCode);
    return name == keyNamesByCode().end() ? "" : name->second;
}

// Widths vary by type while the height is 44 throughout; type 0 has width 0, so its entry gives no
// usable width.
const std::map<int32_t, engine::Size>& keyboardKeySizes() {
    static const std::map<int32_t, engine::Size> table{
        {0, {0, 44}},  {1, {45, 44}},  {2, {40, 44}},  {3, {40, 44}},  {4, {78, 44}},  {5, {78, 44}},
        {6, {45, 44}}, {7, {45, 44}},  {8, {45, 44}},  {9, {45, 44}},  {10, {45, 44}}, {11, {45, 44}},
        {12, {45, 44}}, {13, {45, 44}}, {14, {78, 44}}, {15, {78, 44}},
    };
    return table;
}

const std::map<int32_t, engine::Color3B>& keyboardKeyColors() {
    // These colours are declared before the table because its initializer copies them.
    static const engine::Color3B white(255, 255, 255);
    static const engine::Color3B blue(87, 205, 236);
    static const engine::Color3B red(250, 87, 109);
    static const engine::Color3B green(2, 182, 135);
    static const std::map<int32_t, engine::Color3B> table{
        {0, white}, {1, white},  {2, blue},   {3, blue},   {4, red},    {5, blue},   {6, green}, {7, green},
        {8, blue},  {9, blue},   {10, blue},  {11, green}, {12, green}, {13, green}, {14, blue}, {15, green},
    };
    return table;
}

// Types 11 and 12 share the caption "Aa", so a face does not identify its key type.
const std::map<int32_t, std::string>& keyboardKeyImages() {
    // The confirm caption stays "OK" in every language: the table is fixed before any catalogue is read.
    static const std::map<int32_t, std::string> table{
        {0, ""},
        {1, ""},
        {2, "keyboard_arrow_left.png"},
        {3, "keyboard_arrow_right.png"},
        {4, "keyboard_backspace.png"},
        {5, "keyboard_return.png"},
        {6, "keyboard_hiragana.png"},
        {7, "keyboard_katakana.png"},
        {8, "keyboard_dakuten.png"},
        {9, "keyboard_handakuten.png"},
        {10, "keyboard_komoji.png"},
        {11, "Aa"},
        {12, "Aa"},
        {13, "keyboard_number.png"},
        {14, "keyboard_system.png"},
        {15, "OK"},
    };
    return table;
}
