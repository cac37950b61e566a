// LicensesScene: the licences page. One scrolling dialog titled "LICENSE" shows the logo, a header with
// the product's rights notice and build (app id, version, commit; for a developer also the computer's
// model and device id) and then, in the byte order of their titles, the licence texts of the libraries
// and fonts the program is built on. Those texts are the Debian copyright files of the packages, which
// the build collects into the resource "text/licenses.json" (cmake/Licenses.cmake); a long text is
// shown as several pieces one right after another. The page is thousands of lines long, so only the
// pieces near the view have a label: the others are measured once and made again when they scroll back
// in. It scrolls by drag, wheel, the arrow keys (20 points) and the page keys (one view); closing the
// dialog (close button, Escape, a tap outside) pops the page. Pushed by the settings menu. Main thread
// only.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "ui/KDBaseScene.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class EventListenerKeyboard;
class Label;
class Scene;
}  // namespace engine
class KDScrollingLayer;

class LicensesScene : public KDBaseScene, public KDScrollingLayerDelegate {
public:
    struct Entry {
        std::string title;
        std::vector<std::string> pieces;
    };
    // One line of the page below the header: a title or a text piece, at its place in the container.
    struct Row {
        std::string name;          // what the label is called: the title, or the title and the piece number
        std::string text;
        int fontSize = 11;
        float x = 0;               // left edge
        float top = 0;             // upper edge (container coordinates, 0 at the page's top, y up)
        float height = 0;
        engine::Label* label = nullptr;   // while the row is near the view
    };

    static constexpr int TITLE_FONT_SIZE = 20;
    static constexpr int TEXT_FONT_SIZE = 11;
    static constexpr size_t PIECE_LINES = 30;
    static constexpr size_t PIECE_BYTES = 3000;

    static engine::Scene* createScene();
    // The entries of "text/licenses.json", ordered by title; an entry without a title or a text, or a
    // file that is missing or no JSON array, gives none.
    static std::map<std::string, std::vector<std::string>> loadEntries();
    // A licence text in pieces of at most PIECE_LINES lines or PIECE_BYTES bytes, cut between lines
    // (a longer single line stays whole), tabs set to the next multiple of eight columns. Joined they
    // give the text again, up to the tabs and the trailing line break.
    static std::vector<std::string> splitIntoPieces(const std::string& text);
    // The header's lines joined with "\n".
    static std::string headerText();

    ~LicensesScene() override;

    bool init() override;
    const char* getSceneName() const override;
    void relayout() override;
    engine::Color4B getFrameColor() const override;
    void update(float dt) override;
    void onScrollingLayerScrolled(KDScrollingLayer* layer) override;

    // Gives a label to every row within a view's height of the view and drops the others'.
    void showRowsNearView();

    engine::EventListenerKeyboard* keyboardListener = nullptr;   // retained
    KDScrollingLayer* scrollLayer = nullptr;                      // a child of the dialog's content layer
    std::vector<Row> rows;

private:
    LicensesScene() = default;
    void addRow(const std::string& name, const std::string& text, int fontSize, float x, float& y);
    engine::Label* makeRowLabel(const Row& row) const;

    float wrapWidth = 0;
    float shownForY = -1;   // the container's y when the rows were last fitted to the view
};
