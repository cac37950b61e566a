// KDProgramMenu: the menu that a long press on a program in the block area opens: "Copy blocks" (for a
// Teacher or a Developer, and for a Student whose block level is 999 or more) lays a copy of the program
// down as a new program at the finger, and "Hide from student" / "Show to student" (a Teacher's or a
// Developer's, on an event's program) decides whether a Student sees the program. Owned by the block
// area; main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Vec2.h"
#include "model/KDModelContext.h"

namespace engine {
class Ref;
}
class KDBlock;
class KDProgramEditor;

class KDProgramMenu {
public:
    static constexpr int kCopyTag = 1135;
    static constexpr int kHideTag = 1136;
    // One entry: its message id and its tag.
    struct Entry {
        std::string text;
        int tag;
    };

    explicit KDProgramMenu(KDProgramEditor& editor);
    ~KDProgramMenu();
    KDProgramMenu(const KDProgramMenu&) = delete;
    KDProgramMenu& operator=(const KDProgramMenu&) = delete;

    // The entries for the program's top block: the user's level and block level (the parental-control
    // level when set, else the lessons done) decide them.
    static std::vector<Entry> entriesFor(KDUserLevel level, int32_t blockLevel, const KDBlock* top);
    // The block level of the current user.
    static int32_t currentBlockLevel();
    // Opens the menu for the program's top block, its copy to land at the point (drag-layer space);
    // false when the user has no entry for it (no menu).
    bool open(KDBlock* top, const engine::Vec2& copyPoint);
    // The chosen entry: the menu closes, then the copy is laid down or the program hidden or shown.
    void onItem(engine::Ref* sender);
    // Lays a copy of the program (of a definition's body, without its header) down at the point.
    void copyProgram(KDBlock* top, const engine::Vec2& point);
    // Hides a shown program from Students, or shows a hidden one.
    static void toggleHidden(KDBlock* top);

private:
    void letGo();

    KDProgramEditor& _editor;
    KDBlock* _block = nullptr;   // retained while the menu is open
    engine::Vec2 _copyPoint;
};
