// Style: the one style guide of the interface art — palette, corner radii, stroke widths, fonts.
// Every frame drawer takes its colours and measures from here, so the sheets stay one family.
#pragma once

namespace artgen {

struct Rgb {
    double r, g, b, a;
};

constexpr Rgb rgb(int r, int g, int b, double a = 1.0) { return Rgb{r / 255.0, g / 255.0, b / 255.0, a}; }

namespace palette {
// Neutral tones. Nine-slice faces and block bodies are white so that the program's tint gives them their colour.
constexpr Rgb white = rgb(255, 255, 255);
constexpr Rgb paper = rgb(250, 248, 242);
constexpr Rgb lip = rgb(212, 212, 212);       // lower lip of a white face: multiplies to a darker band of the tint
constexpr Rgb edge = rgb(226, 226, 226);      // hairline around white faces
constexpr Rgb ink = rgb(52, 62, 66);          // pictograms and outlines
constexpr Rgb inkSoft = rgb(128, 138, 142);   // disabled or secondary pictograms
constexpr Rgb shadow = rgb(0, 0, 0, 0.16);
constexpr Rgb checkerLight = rgb(255, 255, 255);
constexpr Rgb checkerDark = rgb(226, 230, 232);

// Accents shared by the screens.
constexpr Rgb mint = rgb(2, 182, 135);
constexpr Rgb sky = rgb(87, 205, 236);
constexpr Rgb coral = rgb(250, 87, 109);
constexpr Rgb rose = rgb(255, 86, 107);
constexpr Rgb sun = rgb(255, 200, 40);
constexpr Rgb sunDeep = rgb(240, 150, 20);
constexpr Rgb leaf = rgb(117, 205, 90);
constexpr Rgb grape = rgb(160, 120, 240);
constexpr Rgb ocean = rgb(50, 120, 235);
constexpr Rgb cream = rgb(255, 244, 214);

// Block categories, by category id 0..11.
constexpr Rgb category[12] = {rgb(255, 255, 255), rgb(255, 160, 160), rgb(255, 160, 22), rgb(255, 255, 60),
                              rgb(204, 255, 153), rgb(77, 173, 50),   rgb(255, 96, 96),  rgb(44, 220, 255),
                              rgb(220, 128, 255), rgb(220, 128, 255), rgb(50, 100, 255), rgb(18, 189, 140)};
}  // namespace palette

namespace radius {
constexpr double tiny = 2;
constexpr double small = 4;
constexpr double button = 8;   // buttons and key faces
constexpr double block = 5;    // block bodies
constexpr double card = 12;    // tiles, big pictures
}  // namespace radius

namespace stroke {
constexpr double hairline = 1;
constexpr double thin = 1.5;
constexpr double glyph = 4;      // pictogram strokes in the 48-unit glyph box
constexpr double outline = 2.5;  // outline of illustrations (mascot, home pictures) in 1x pixels
}  // namespace stroke

namespace font {
constexpr const char* family = "M PLUS 1";  // the application font family; glyph outlines become paths
}

}  // namespace artgen
