/*
 * Checks recompressPng by writing small PNGs with libpng, running the function on their path and
 * reading the result back. writeTestPng builds the source from a pixel list; readFacts records the
 * header facts of the result and expands its pixels to RGBA, so that channelError can compare them
 * with the source. Reducing to a palette may shift colours, hence the tolerances. The failure
 * tests compare raw bytes instead, because a file that could not be converted must stay as it was.
 */
#include "platform/recompressPng.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/KDFileUtils.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"

namespace {

// readFacts lets libpng write decoded rows straight into an array of these, so the struct must
// stay four bytes in the order red, green, blue, alpha.
struct Rgba { uint8_t r, g, b, a; };

// Writes an 8-bit RGBA (or RGB when `alpha` is false) PNG, optionally interlaced and with chunks.
void writeTestPng(const std::string& path, int width, int height, const std::vector<Rgba>& pixels, bool alpha,
                  bool interlaced = false, bool withText = false, double gamma = 0.0, bool srgb = false) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // ASSERT macros return from the function they stand in, so this one must return void, and the
    // calling test still goes on.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (gamma > 0) png_set_gAMA(png, info, gamma);
    if (srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_text text{};
    if (withText) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("author");
        text.text = const_cast<char*>("Mika");
        png_set_text(png, info, &text, 1);
    }
    // Gamma, sRGB and text must be set before this call: png_write_end below gets no info, so
    // chunks set later would not be written.
    png_write_info(png, info);
    const int channels = alpha ? 4 : 3;
    // Pixel i starts at byte i * channels, so pixel 2 of an RGB image starts at byte 6. The list
    // may hold no more than width * height pixels; any left out stay zero.
    std::vector<uint8_t> data(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i) {
        data[i * channels] = pixels[i].r;
        data[i * channels + 1] = pixels[i].g;
        data[i * channels + 2] = pixels[i].b;
        if (alpha) data[i * channels + 3] = pixels[i].a;
    }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = data.data() + static_cast<size_t>(y) * width * channels;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// What a written file holds: header facts, palette, transparency table, texts and the decoded pixels.
struct PngFacts {
    bool ok = false;
    // The -1 defaults cannot pass for real values, since 0 already means greyscale and no
    // interlacing in libpng.
    int colourType = -1, bitDepth = 0, interlace = -1, paletteCount = 0;
    std::vector<uint8_t> transparency;
    bool hasGamma = false, hasSrgb = false;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<Rgba> pixels;
};

PngFacts readFacts(const std::string& path) {
    PngFacts facts;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return facts;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a read error by jumping back here. The caller then gets a fresh PngFacts with
    // ok false, not a half-filled one.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return PngFacts{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // The stored format must be read before png_read_update_info, which changes info to describe
    // the expanded rows.
    facts.colourType = png_get_color_type(png, info);
    facts.bitDepth = png_get_bit_depth(png, info);
    facts.interlace = png_get_interlace_type(png, info);
    png_colorp palette = nullptr;
    png_get_PLTE(png, info, &palette, &facts.paletteCount);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    // For a palette image this table holds one alpha per entry, from the first on, and may be
    // shorter than the palette; entries beyond it are opaque.
    if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr)) facts.transparency.assign(alphas, alphas + alphaCount);
    double gamma = 0;
    facts.hasGamma = png_get_gAMA(png, info, &gamma) != 0;
    int intent = 0;
    facts.hasSrgb = png_get_sRGB(png, info, &intent) != 0;
    // These settings bring each format to four bytes per pixel: palette and transparency are
    // expanded, 16 bits cut to 8, grey turned into RGB, and a missing alpha filled with 255. They
    // take effect in png_read_update_info, so they must come before it.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    facts.pixels.resize(static_cast<size_t>(width) * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(&facts.pixels[y * width]);
    png_read_image(png, rows.data());
    // Passing info also collects texts stored after the image data, so the texts are fetched only
    // afterwards.
    png_read_end(png, info);
    png_textp texts = nullptr;
    int textCount = 0;
    png_get_text(png, info, &texts, &textCount);
    for (int i = 0; i < textCount; ++i) facts.texts.emplace_back(texts[i].key, texts[i].text ? texts[i].text : "");
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    facts.ok = true;
    return facts;
}

// Four quadrants of flat colour; `translucent` makes the last two half and fully transparent.
std::vector<Rgba> quadrants(int width, int height, bool translucent) {
    const Rgba colours[4] = {{230, 30, 30, 255}, {30, 200, 40, 255},
                             {20, 40, 220, translucent ? uint8_t(128) : uint8_t(255)},
                             {250, 250, 250, translucent ? uint8_t(0) : uint8_t(255)}};
    std::vector<Rgba> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // The index is 2 for the lower half plus 1 for the right half. With 33 x 17 pixels, the
        // right half starts at x = 16 and the lower at y = 8, so pixel (20, 3) gets colour 1.
        for (int x = 0; x < width; ++x) pixels[y * width + x] = colours[(y >= height / 2) * 2 + (x >= width / 2)];
    }
    return pixels;
}

// Gives the largest difference of the four channels. The bytes are promoted to int before
// subtracting, so 30 - 33 is -3 and does not wrap.
int channelError(const Rgba& a, const Rgba& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

}  // namespace

TEST(recompressPng, OpaqueImageBecomesAPaletteWithoutTransparency) {
    const std::string path = testing_support::scratchDir() + "/opaque.png";
    auto pixels = quadrants(64, 48, false);
    writeTestPng(path, 64, 48, pixels, false);
    ASSERT_EQ(recompressPng(path), PngResult::Success);
    PngFacts facts = readFacts(path);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(facts.bitDepth, 8);
    EXPECT_EQ(facts.interlace, PNG_INTERLACE_NONE);
    EXPECT_GT(facts.paletteCount, 0);
    EXPECT_LE(facts.paletteCount, 256);
    EXPECT_TRUE(facts.transparency.empty());
    EXPECT_TRUE(facts.texts.empty());
    ASSERT_EQ(facts.pixels.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_LE(channelError(facts.pixels[i], pixels[i]), 8) << i;
}

TEST(recompressPng, TranslucentColoursComeFirstWithATableOfTheirNumber) {
    const std::string path = testing_support::scratchDir() + "/translucent.png";
    auto pixels = quadrants(80, 60, true);
    writeTestPng(path, 80, 60, pixels, true);
    ASSERT_EQ(recompressPng(path), PngResult::Success);
    PngFacts facts = readFacts(path);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_LE(facts.paletteCount, 256);
    ASSERT_FALSE(facts.transparency.empty());
    // An opaque entry inside the table would show that the translucent colours were not placed
    // first, since the table can only leave out entries at the end of the palette.
    for (uint8_t alpha : facts.transparency) EXPECT_LT(alpha, 255);
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i].a == 0) {
            // The colour of a fully transparent pixel cannot be seen, so only its alpha is
            // compared, and that exactly.
            ASSERT_EQ(facts.pixels[i].a, 0) << i;
        } else {
            ASSERT_LE(channelError(facts.pixels[i], pixels[i]), 8) << i;
        }
    }
}

TEST(recompressPng, InterlaceGammaAndAuthorAreCarried) {
    const std::string path = testing_support::scratchDir() + "/interlaced.png";
    auto pixels = quadrants(33, 17, false);
    // The source has only the key "author"; the result must hold all six fixed titles in this
    // order, with "Author" filled and the others empty. The odd size also leaves incomplete 8 x 8
    // blocks for the interlacing.
    writeTestPng(path, 33, 17, pixels, false, true, true, 0.5);
    ASSERT_EQ(recompressPng(path), PngResult::Success);
    PngFacts facts = readFacts(path);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.interlace, PNG_INTERLACE_ADAM7);
    EXPECT_TRUE(facts.hasGamma);
    EXPECT_FALSE(facts.hasSrgb);
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"Title", ""}, {"Author", "Mika"}, {"Description", ""}, {"Copyright", ""}, {"E-mail", ""}, {"URL", ""}};
    EXPECT_EQ(facts.texts, texts);
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_LE(channelError(facts.pixels[i], pixels[i]), 10) << i;

    // The texts belong to that file only: the next file without texts gets none.
    const std::string plain = testing_support::scratchDir() + "/plain.png";
    writeTestPng(plain, 33, 17, pixels, false);
    ASSERT_EQ(recompressPng(plain), PngResult::Success);
    EXPECT_TRUE(readFacts(plain).texts.empty());
}

TEST(recompressPng, SrgbIsNotWrittenAgain) {
    const std::string path = testing_support::scratchDir() + "/srgb.png";
    auto pixels = quadrants(32, 32, false);
    writeTestPng(path, 32, 32, pixels, false, false, false, 0.0, true);
    ASSERT_EQ(recompressPng(path), PngResult::Success);
    PngFacts facts = readFacts(path);
    ASSERT_TRUE(facts.ok);
    // The chunk is dropped, but the pixel values must still match the source.
    EXPECT_FALSE(facts.hasSrgb);
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_LE(channelError(facts.pixels[i], pixels[i]), 8) << i;
}

TEST(recompressPng, ANameWithoutPngGetsASecondFile) {
    const std::string path = testing_support::scratchDir() + "/picture.data";
    writeTestPng(path, 16, 16, quadrants(16, 16, false), false);
    const std::string before = KDFileUtils::getStringFromFile(path);
    ASSERT_EQ(recompressPng(path), PngResult::Success);
    EXPECT_EQ(KDFileUtils::getStringFromFile(path), before);
    // The suffix is appended to the whole name, giving picture.data.png.
    EXPECT_EQ(readFacts(path + ".png").colourType, PNG_COLOR_TYPE_PALETTE);
}

TEST(recompressPng, NonPngAndMissingFilesAreLeftAlone) {
    const std::string folder = testing_support::scratchDir();
    const std::string path = folder + "/fake.png";
    testing_support::writeFile(path, "GIF89a not a png at all");
    EXPECT_EQ(recompressPng(path), PngResult::NotPng);
    EXPECT_EQ(KDFileUtils::getStringFromFile(path), "GIF89a not a png at all");
    // The listing shows that no temporary or second file is left behind.
    EXPECT_EQ(KDFileUtils::listDirectory(folder), std::vector<std::string>{"fake.png"});
    EXPECT_EQ(recompressPng(folder + "/missing.png"), PngResult::FileFailed);
}

TEST(recompressPng, ATruncatedFileFailsAndStaysAsItWas) {
    const std::string path = testing_support::scratchDir() + "/cut.png";
    writeTestPng(path, 40, 40, quadrants(40, 40, true), true);
    std::string bytes = KDFileUtils::getStringFromFile(path);
    bytes.resize(bytes.size() / 2);
    testing_support::writeFile(path, bytes);
    // The first half still holds the PNG signature, so the failure comes from reading and not from
    // the NotPng check.
    EXPECT_EQ(recompressPng(path), PngResult::ReadFailed);
    EXPECT_EQ(KDFileUtils::getStringFromFile(path), bytes);
}

TEST(recompressPng, AFailedWriteKeepsTheOriginal) {
    const std::string folder = testing_support::scratchDir();
    const std::string path = folder + "/kept.png";
    writeTestPng(path, 64, 64, quadrants(64, 64, true), true);
    const std::string before = KDFileUtils::getStringFromFile(path);

    // Files may not grow past 100 bytes: the palette alone is larger, so writing the result fails.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process; when it is ignored, the write past the limit
    // returns an error instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, because a normal user could not raise the hard limit again.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    PngResult result = recompressPng(path);
    // The limit covers the whole process, so it is lifted before the checks, which might print or
    // read files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(result, PngResult::Success);
    EXPECT_EQ(KDFileUtils::getStringFromFile(path), before);
    EXPECT_EQ(KDFileUtils::listDirectory(folder), std::vector<std::string>{"kept.png"});
}

TEST(recompressPng, ManyColoursStillGiveAtMost256Entries) {
    const std::string path = testing_support::scratchDir() + "/gradient.png";
    const int width = 256, height = 64;
    std::vector<Rgba> pixels(width * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red differs in each column and green in each row, which makes 256 * 64 = 16384
            // different colours. The right half has alpha 0 to 252, so it holds no opaque pixel.
            pixels[y * width + x] = {uint8_t(x), uint8_t(y * 4), uint8_t(255 - x), uint8_t(x < 128 ? 255 : y * 4)};
        }
    }
    writeTestPng(path, width, height, pixels, true);
    ASSERT_EQ(recompressPng(path), PngResult::Success);
    PngFacts facts = readFacts(path);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.paletteCount, 256);
    EXPECT_LE(facts.transparency.size(), 256u);
    for (uint8_t alpha : facts.transparency) EXPECT_LT(alpha, 255);
    long total = 0;
    // With 256 entries for 16384 colours single pixels may be far off, so the average is checked.
    // The integer division rounds down, so the test passes while the total is below 24 * 16384 =
    // 393216.
    for (size_t i = 0; i < pixels.size(); ++i) total += channelError(facts.pixels[i], pixels[i]);
    EXPECT_LT(total / static_cast<long>(pixels.size()), 24);
}
