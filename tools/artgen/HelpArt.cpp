// The help pages of the pose editor and the sound editor, which their hint buttons show in the hints viewer:
// one picture a page, in English and in Japanese, each a title band, the editor's buttons that the page is
// about (the ones it explains lit and pointed at by the hand) and a few lines that say what they do.
#include "FrameCatalog.h"
#include "Glyphs.h"

#include <cairo.h>

#include <string>
#include <vector>

namespace artgen {

namespace {

// The page's size in 1x pixels; drawPage places everything by these constants and ignores the size
// its drawer is given.
constexpr int kWidth = 800;
constexpr int kHeight = 450;

// A button of the page's row: its pictogram, its face colour and whether the page explains it.
struct HelpButton {
    const char* glyph;
    // Used only while the button is not lit; a lit one is yellow.
    Rgb face;
    bool lit;
};

struct HelpText {
    const char* title;
    // Up to four lines fit: the baselines are 312, 352, 392 and 432, and a fifth at 472 would fall
    // below the page's 450.
    std::vector<const char*> lines;
};

// Both languages share the number, accent and buttons, so a page differs between them only in its
// text and its file.
struct HelpPage {
    const char* english;   // file names below custom/
    const char* japanese;
    int number;            // the page's place in its editor's help, from 1
    Rgb accent;
    std::vector<HelpButton> buttons;
    HelpText en;
    HelpText ja;
};

const Rgb kWhiteFace = palette::white;

// One line of text whose baseline lies at y, centred on cx by its advance.
void centredLine(Painter& p, const std::string& utf8, double cx, double baseline, double size, const Rgb& c,
                 bool bold) {
    cairo_t* cr = p.context();
    cairo_save(cr);
    cairo_select_font_face(cr, font::family, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    // Measured after the font and size are set, since the extents depend on both. x_advance is the
    // pen's whole travel, side bearings included; with 200 around cx = 400 the line starts at 300.
    cairo_text_extents(cr, utf8.c_str(), &e);
    // Drops any path left over from before, which cairo_fill would otherwise paint as well.
    cairo_new_path(cr);
    cairo_move_to(cr, cx - e.x_advance / 2, baseline);
    cairo_text_path(cr, utf8.c_str());
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The editor's buttons in a row across the middle of the page, the lit ones yellow with the hand below the
// first of them.
void buttonRow(Painter& p, const std::vector<HelpButton>& buttons, double top) {
    const double size = 76;
    const double gap = 22;
    // Seven buttons take 7 * 76 + 6 * 22 = 664 and start at x = 68, inside the card that spans 60
    // to 740; an eighth would need 762 and run over its 680.
    const double rowWidth = buttons.size() * size + (buttons.size() - 1) * gap;
    double x = (kWidth - rowWidth) / 2;
    double handX = -1;
    for (const HelpButton& b : buttons) {
        p.dropShadow(x, top, size, size, 14, 3);
        p.roundRect(x, top, size, size, 14);
        p.fill(b.lit ? palette::sun : b.face);
        p.roundRect(x + 0.5, top + 0.5, size - 1, size - 1, 14);
        p.stroke(b.lit ? palette::sunDeep : palette::edge, b.lit ? 3 : 1.5);
        // Dark ink on a white face, white ink on a coloured one, and the next line gives a lit
        // button dark ink in any case. Only red and green are compared, so a new face colour has
        // to differ from white in one of them to get a white pictogram.
        const Rgb ink = b.face.r == kWhiteFace.r && b.face.g == kWhiteFace.g && !b.lit ? palette::ink : palette::white;
        Glyphs::draw(p, b.glyph, x + 14, top + 14, size - 28, b.lit ? palette::ink : ink);
        // Only the first lit button sets handX, because it is no longer negative afterwards.
        if (b.lit && handX < 0) handX = x + size / 2;
        x += size + gap;
    }
    // Drawn after the row so that the hand lies on top. The fingertip is at (21, 4) of the glyph
    // box; at 56 / 48 it lands 18.5 to the right of the button's middle and about 3 above its
    // lower edge. A page with no lit button gets no hand.
    if (handX >= 0) Glyphs::draw(p, "hand", handX - 6, top + size - 8, 56, palette::ink);
}

// Paints from back to front: paper, band, card, buttons, text. A later layer covers what lies
// under it, so the order must stay.
void drawPage(Painter& p, const HelpPage& page, const HelpText& text, int pages) {
    p.roundRect(0, 0, kWidth, kHeight, 0);
    p.fill(palette::paper);

    // The title band, with the page's number on the left.
    p.roundRect(0, 0, kWidth, 78, 0);
    p.fill(page.accent);
    p.circle(52, 39, 24);
    p.fill(palette::white);
    centredLine(p, std::to_string(page.number) + "/" + std::to_string(pages), 52, 46, 18, page.accent, true);
    // Centred 20 to the right of the middle, away from the number disc that ends at x = 76.
    centredLine(p, text.title, kWidth / 2.0 + 20, 51, 32, palette::white, true);

    // The card with the buttons.
    p.dropShadow(60, 104, kWidth - 120, 150, 22, 4);
    p.roundRect(60, 104, kWidth - 120, 150, 22);
    p.fill(palette::white);
    // From 132 the buttons end at 208 and the hand at about 251, just inside the card's lower edge
    // at 254.
    buttonRow(p, page.buttons, 132);

    double baseline = 312;
    for (const char* line : text.lines) {
        centredLine(p, line, kWidth / 2.0, baseline, 24, palette::ink, false);
        baseline += 40;
    }
}

// Adds two pictures for each page, one a language, and takes the total in the number disc from the
// vector's length. As both have a file of their own, sheetFrames leaves them out.
void addPages(FrameCatalog& c, const std::vector<HelpPage>& pages) {
    const int count = static_cast<int>(pages.size());
    for (const HelpPage& page : pages) {
        // The drawer runs later, when the vector passed in may be gone, so it captures its own
        // copy of the page. The strings inside are literals, whose pointers stay valid.
        c.addFile(std::string("help ") + page.english, kWidth, kHeight,
                  {FileOutput{std::string("custom/") + page.english, 1}},
                  [page, count](Painter& p, double, double) { drawPage(p, page, page.en, count); });
        c.addFile(std::string("help ") + page.japanese, kWidth, kHeight,
                  {FileOutput{std::string("custom/") + page.japanese, 1}},
                  [page, count](Painter& p, double, double) { drawPage(p, page, page.ja, count); });
    }
}

// The numbers are typed by hand while the total is counted, so adding or removing a page means
// renumbering the rest. File names follow neither the number nor each other: page 2 is
// lesson3-1-03.png in English and lesson3-1-ja-04.png in Japanese. The first page lights no
// button, so it shows the whole row without the hand.
std::vector<HelpPage> poseEditorPages() {
    const Rgb a = palette::mint;
    const Rgb w = kWhiteFace;
    return {
        {"help_3/lesson3-2-1.png", "help_3/lesson3-2-1-ja.png", 1, a,
         {{"camera", w, false}, {"picture", w, false}, {"eraser", w, false}, {"magic_eraser", w, false},
          {"magic_pen", w, false}, {"move", w, false}, {"flip", w, false}},
         {"The pose editor", {"Here you make the pictures of your sprite.", "Bring a picture in, cut your figure out,",
                               "and press OK to save it as a pose."}},
         {"ポーズエディター", {"ここで キャラクターの えを つくります。", "えを いれて、すきな かたちに きりぬいて、",
                               "OKで ポーズとして ほぞんしよう。"}}},
        {"help_3/lesson3-1-03.png", "help_3/lesson3-1-ja-04.png", 2, a,
         {{"camera", w, true}, {"picture", w, true}, {"eraser", w, false}},
         {"Bring a picture in", {"The camera button takes a photo.", "The picture button opens a picture file.",
                                  "The new picture replaces the old one."}},
         {"えを いれる", {"カメラの ボタンで しゃしんを とります。", "えの ボタンで えの ファイルを えらびます。",
                          "あたらしい えに いれかわります。"}}},
        {"help_3/lesson3-1-04.png", "help_3/lesson3-1-ja-05.png", 3, a,
         {{"eraser", w, true}, {"magic_eraser", w, true}, {"magic_pen", w, false}},
         {"Cut it out", {"The eraser wipes where you drag.", "The magic eraser wipes the colour under your finger",
                         "and stops where the colour changes."}},
         {"きりぬく", {"けしゴムは なぞった ところを けします。", "まほうの けしゴムは ゆびの したの いろを けして、",
                       "いろが かわる ところで とまります。"}}},
        {"help_3/lesson3-1-05.png", "help_3/lesson3-1-ja-06.png", 4, a,
         {{"eraser", w, false}, {"magic_eraser", w, false}, {"magic_pen", w, true}},
         {"Paint it back", {"Erased too much? The magic pen", "paints the picture back where you drag.",
                            "Two fingers zoom in for the small parts."}},
         {"もとに もどす", {"けしすぎたら まほうの ペンで", "なぞった ところの えを もどせます。",
                            "2ほんの ゆびで ズームすると こまかく できます。"}}},
        {"help_3/lesson3-1-06.png", "help_3/lesson3-1-ja-07.png", 5, a,
         {{"move", w, true}, {"flip", w, true}, {"rotate", w, true}},
         {"Move, flip and turn", {"Drag the picture to move it; the wheel zooms.", "Flip makes the sprite look to the right.",
                                  "Turn turns it a quarter round."}},
         {"うごかす・はんてん・かいてん", {"えを ドラッグして うごかし、ホイールで ズーム。", "はんてんで みぎを むかせよう。",
                                          "かいてんで 4ぶんの1 まわります。"}}},
        {"help_3/lesson3-1-07.png", "help_3/lesson3-1-ja-08.png", 6, a,
         {{"gear", w, true}, {"check", a, false}},
         {"Settings and saving", {"The gear button sets how the sprite turns,", "what shape it collides with and the quality.",
                                  "Press OK to save the pose."}},
         {"せっていと ほぞん", {"はぐるまで まわりかた・あたりの かたち・", "がしつを きめられます。",
                                "OKで ポーズを ほぞんしよう。"}}},
    };
}

// The record button has a rose face, so its pictogram is white until the page lights it, as page 2
// does; then it turns yellow with dark ink. The vector holds seven pages, and the first again
// lights nothing.
std::vector<HelpPage> soundEditorPages() {
    const Rgb a = palette::ocean;
    const Rgb w = kWhiteFace;
    const Rgb red = palette::rose;
    return {
        {"help_3/lesson3-2-2.png", "help_3/lesson3-2-2-ja.png", 1, a,
         {{"microphone", red, false}, {"play", w, false}, {"stop", w, false}, {"folder", w, false},
          {"notes", w, false}},
         {"The sound editor", {"Here you make the sounds of your sprite:", "record your voice or bring a sound file in,",
                               "trim it, listen, and save."}},
         {"サウンドエディター", {"ここで キャラクターの おとを つくります。", "こえを ろくおんしたり ファイルを いれたりして、",
                                 "きりとって、きいて、ほぞんしよう。"}}},
        {"help_15/lesson15-03.png", "help_15/lesson15-ja-04.png", 2, a,
         {{"microphone", red, true}, {"stop", w, false}},
         {"Record a sound", {"Press Record and speak into the microphone.", "The time counts while you record.",
                             "Press Stop when you are done."}},
         {"ろくおんする", {"ろくおんを おして マイクに はなしかけよう。", "ろくおんの あいだ じかんが すすみます。",
                           "おわったら ストップを おします。"}}},
        {"help_15/lesson15-04.png", "help_15/lesson15-ja-05.png", 3, a,
         {{"play", w, true}, {"stop", w, true}},
         {"Listen", {"Play plays the sound between the two markers.", "Stop ends it.",
                     "The line shows where the sound is playing."}},
         {"きいてみる", {"さいせいで 2つの しるしの あいだを ならします。", "ストップで とめます。",
                         "せんが いま ならしている ところです。"}}},
        {"help_15/lesson15-05.png", "help_15/lesson15-ja-06.png", 4, a,
         {{"chevron_right", w, true}, {"notes", w, false}, {"chevron_left", w, true}},
         {"Trim it", {"Drag the start and end markers on the wave", "to keep only the part you want.",
                      "OK cuts the sound to that part."}},
         {"きりとる", {"なみの うえの はじめと おわりの しるしを ドラッグして、", "つかいたい ところだけに しよう。",
                       "OKで そこだけに きりとります。"}}},
        {"help_15/lesson15-06.png", "help_15/lesson15-ja-07.png", 5, a,
         {{"note", w, true}, {"notes", w, true}, {"loop", w, true}},
         {"Effect or music", {"An effect plays once with the Play block.", "Background music keeps playing behind",
                              "the work, and can start again by itself."}},
         {"こうかおんと BGM", {"こうかおんは ブロックで 1かい なります。", "BGMは さくひんの うしろで ながれて、",
                               "くりかえしにも できます。"}}},
        {"help_15/lesson15-07.png", "help_15/lesson15-ja-08.png", 6, a,
         {{"folder", w, true}, {"microphone", red, false}},
         {"Bring a sound in", {"The file button opens a sound file", "(m4a, mp3 or wav) from your computer.",
                               "Trim it like a recording."}},
         {"おとを いれる", {"ファイルの ボタンで パソコンの おとの ファイル", "（m4a・mp3・wav）を えらびます。",
                            "ろくおんと おなじように きりとれます。"}}},
        {"help_15/lesson15-12.png", "help_15/lesson15-ja-13.png", 7, a,
         {{"pencil", w, true}, {"check", palette::mint, false}},
         {"Name and save", {"Give the sound a name you will find again,", "then press OK to save it.",
                            "Its block plays it in your programs."}},
         {"なまえを つけて ほぞん", {"あとで わかる なまえを つけて、", "OKで ほぞんしよう。",
                                     "ブロックで プログラムから ならせます。"}}},
    };
}

}  // namespace

void addHelpArt(FrameCatalog& c) {
    // Separate calls keep the counts apart: the first page of one editor reads 1/6, that of the
    // other 1/7.
    addPages(c, poseEditorPages());
    addPages(c, soundEditorPages());
}

}  // namespace artgen
