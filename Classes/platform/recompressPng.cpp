/*
 * Rewrites a PNG as an 8-bit palette image of 256 entries. The file is decoded to RGBA in one
 * shared record, a PngQuantizer learns its colours, the palette is reordered, and each pixel is
 * mapped to its index while writing. Output goes to a temporary file that takes the target's name
 * only once it is complete. A libpng error jumps to the return point kept in the shared record, so
 * reading and each writing step set that point anew, free their libpng structures and return their
 * own result.
 */
#include "platform/recompressPng.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/platform/FileUtils.h"
#include "platform/PngQuantizer.h"

namespace {

// The image record shared by the reader, the quantiser and the writer; one per call.
struct PngImageInfo {
    bool gammaPresent = false;
    double gamma = 0.0;
    bool srgbPresent = false;
    bool backgroundPresent = false;
    uint8_t backgroundRed = 0, backgroundGreen = 0, backgroundBlue = 0;
    bool textPresent = false;
    std::string author;
    png_uint_32 width = 0, height = 0;
    size_t rowBytes = 0;
    int channels = 0;
    int interlaced = PNG_INTERLACE_NONE;
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;
    // How many palette entries, counted from index 0, have an alpha below 255. With 0, no
    // transparency chunk is written.
    int transparencyCount = 0;
    std::vector<png_byte> rgba;
    // Pointers into rgba, which must not be resized once they are set.
    std::vector<png_bytep> rows;
    std::vector<png_byte> indexed;          // one row, or the whole image when interlaced
    std::vector<png_bytep> indexedRows;
    png_structp writer = nullptr;
    png_infop writerInfo = nullptr;
    // Valid only while the function that last called setjmp on it is still running.
    std::jmp_buf errorReturn;
};

// libpng does not allow its error handler to return, hence the jump. The record arrives through
// the error pointer given when the structure was created.
void pngErrorHandler(png_structp png, png_const_charp message) {
    std::fprintf(stderr, "rwpng libpng error: %s\n", message);
    std::fflush(stderr);
    auto* info = static_cast<PngImageInfo*>(png_get_error_ptr(png));
    std::longjmp(info->errorReturn, 1);
}

uint8_t scaledSample(png_uint_16 value, int bitDepth) {
    if (bitDepth == 16) return static_cast<uint8_t>(value >> 8);
    // Stretches a small range to the full one: a 4-bit 7 becomes 7 * 255 / 15 = 119, and a 1-bit 1
    // becomes 255.
    if (bitDepth < 8) return static_cast<uint8_t>(value * 255 / ((1 << bitDepth) - 1));
    return static_cast<uint8_t>(value);
}

// Must run before png_read_update_info, while type and depth still describe the file itself,
// because the background is stored in those terms. Leaving early keeps backgroundPresent false, so
// no background is written.
void readBackground(png_structp png, png_infop info, PngImageInfo& image) {
    png_color_16p background = nullptr;
    if (!png_get_bKGD(png, info, &background) || background == nullptr) return;
    int colourType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &palette, &count) || background->index >= count) return;
        image.backgroundRed = palette[background->index].red;
        image.backgroundGreen = palette[background->index].green;
        image.backgroundBlue = palette[background->index].blue;
    } else if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
        image.backgroundRed = image.backgroundGreen = image.backgroundBlue = scaledSample(background->gray, bitDepth);
    } else {
        image.backgroundRed = scaledSample(background->red, bitDepth);
        image.backgroundGreen = scaledSample(background->green, bitDepth);
        image.backgroundBlue = scaledSample(background->blue, bitDepth);
    }
    image.backgroundPresent = true;
}

PngResult readPngImage(FILE* file, PngImageInfo& image) {
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) return PngResult::NotPng;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &image, pngErrorHandler, nullptr);
    if (png == nullptr) return PngResult::ReadSetupFailed;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PngResult::ReadSetupFailed;
    }
    // Set only when both structures exist, so the error path can free them. Neither pointer
    // changes afterwards, which keeps their values defined after the jump.
    if (setjmp(image.errorReturn)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngResult::ReadFailed;
    }
    png_init_io(png, file);
    // The signature check has already consumed these 8 bytes, so libpng must not expect them
    // again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.interlaced = png_get_interlace_type(png, info);
    int colourType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    // Together these requests turn each kind of PNG into 8-bit RGBA: palettes and small greys are
    // expanded, a transparency chunk becomes alpha, 16-bit samples lose their low byte, grey is
    // spread over three channels, and images without alpha get an opaque one.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand(png);
    if (hasTransparency) png_set_expand(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency) png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);

    double gamma = 0.0;
    if (png_get_gAMA(png, info, &gamma)) {
        image.gammaPresent = true;
        image.gamma = gamma;
    }
    int intent = 0;
    image.srgbPresent = png_get_sRGB(png, info, &intent) != 0;
    readBackground(png, info, image);

    // Has to be asked for before the update below. png_read_image then merges the passes of an
    // interlaced file into whole rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.rowBytes = png_get_rowbytes(png, info);
    image.channels = png_get_channels(png, info);
    // The quantiser and mapRow step through the pixels 4 bytes at a time without row padding, so
    // another layout is refused.
    if (image.channels != 4 || image.rowBytes != static_cast<size_t>(image.width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngResult::ReadFailed;
    }

    image.rgba.resize(image.rowBytes * image.height);
    image.rows.resize(image.height);
    for (png_uint_32 y = 0; y < image.height; ++y) image.rows[y] = image.rgba.data() + y * image.rowBytes;
    png_read_image(png, image.rows.data());
    // Text may also stand behind the image data, so it is fetched only after the end has been
    // read.
    png_read_end(png, info);

    png_textp texts = nullptr;
    int textCount = 0;
    if (png_get_text(png, info, &texts, &textCount) > 0) {
        image.textPresent = true;
        for (int i = 0; i < textCount; ++i) {
            if (texts[i].key != nullptr && std::strncmp(texts[i].key, "author", 6) == 0) {
                image.author.assign(texts[i].text != nullptr ? texts[i].text : "", texts[i].text_length);
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return PngResult::Success;
}

// Does nothing without a writer and clears both pointers, so calling it again is harmless.
void releaseWriter(PngImageInfo& image) {
    if (image.writer != nullptr) png_destroy_write_struct(&image.writer, &image.writerInfo);
    image.writer = nullptr;
    image.writerInfo = nullptr;
}

// On success the writer stays open in the record for the row or image functions that follow; on
// failure it has already been released. The palette must be in its output order by now.
PngResult beginPngWrite(FILE* file, PngImageInfo& image, png_byte backgroundIndex) {
    image.writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &image, pngErrorHandler, nullptr);
    if (image.writer == nullptr) return PngResult::WriteSetupFailed;
    image.writerInfo = png_create_info_struct(image.writer);
    if (image.writerInfo == nullptr) {
        releaseWriter(image);
        return PngResult::WriteSetupFailed;
    }
    if (setjmp(image.errorReturn)) {
        releaseWriter(image);
        return PngResult::PrepareFailed;
    }
    png_init_io(image.writer, file);
    png_set_compression_level(image.writer, 9);
    png_set_IHDR(image.writer, image.writerInfo, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE,
                 image.interlaced, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(image.writer, image.writerInfo, image.palette.data(), static_cast<int>(image.palette.size()));
    if (image.transparencyCount > 0) {
        // PNG treats palette entries beyond the end of this chunk as opaque. With the translucent
        // ones in front, 40 of them need 40 bytes instead of 256.
        png_set_tRNS(image.writer, image.writerInfo, image.transparency.data(), image.transparencyCount, nullptr);
    }
    // The gamma stays 0 when the source stated none, and then none is written.
    if (image.gamma > 0) png_set_gAMA(image.writer, image.writerInfo, image.gamma);
    if (image.backgroundPresent) {
        png_color_16 background{};
        background.index = backgroundIndex;
        png_set_bKGD(image.writer, image.writerInfo, &background);
    }
    if (image.textPresent) {
        const char* keys[] = {"Title", "Author", "Description", "Copyright", "E-mail", "URL"};
        png_text texts[6];
        // Clears the fields that the loop does not set.
        std::memset(texts, 0, sizeof texts);
        for (int i = 0; i < 6; ++i) {
            texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
            texts[i].key = const_cast<char*>(keys[i]);
            texts[i].text = const_cast<char*>(i == 1 ? image.author.c_str() : "");
            texts[i].text_length = i == 1 ? image.author.size() : 0;
        }
        png_set_text(image.writer, image.writerInfo, texts, 6);
    }
    png_write_info(image.writer, image.writerInfo);
    return PngResult::Success;
}

PngResult writePngRow(PngImageInfo& image) {
    // The return point left by beginPngWrite is dead since that function returned, so each row
    // sets its own.
    if (setjmp(image.errorReturn)) {
        releaseWriter(image);
        return PngResult::WriteRowFailed;
    }
    png_write_row(image.writer, image.indexed.data());
    return PngResult::Success;
}

// Used for interlaced output: png_write_image goes over the rows once for each pass and so needs
// all of them in memory.
PngResult writePngImageWhole(PngImageInfo& image) {
    if (setjmp(image.errorReturn)) {
        releaseWriter(image);
        return PngResult::WriteImageFailed;
    }
    png_write_image(image.writer, image.indexedRows.data());
    png_write_end(image.writer, nullptr);
    releaseWriter(image);
    return PngResult::Success;
}

PngResult finishPngWrite(PngImageInfo& image) {
    if (setjmp(image.errorReturn)) {
        releaseWriter(image);
        return PngResult::WriteRowFailed;
    }
    png_write_end(image.writer, nullptr);
    releaseWriter(image);
    return PngResult::Success;
}

// An sRGB mark outranks a stated gamma, and 1.8 serves images that have neither.
double quantiserGamma(const PngImageInfo& image) {
    if (image.srgbPresent) return 0.45455;
    if (image.gammaPresent && image.gamma > 0) return image.gamma;
    return 1.8;
}

// Maps every pixel of one row (or of the whole image) to its output index. A run of one colour is
// looked up once: the search costs a pass over the palette, and pictures are mostly such runs.
void mapRow(const PngQuantizer& quantizer, const int* remap, const png_byte* rgba, png_byte* out, png_uint_32 width) {
    const png_byte* previous = nullptr;
    png_byte index = 0;
    for (png_uint_32 x = 0; x < width; ++x) {
        const png_byte* p = rgba + x * 4;
        // All four bytes are compared, so a change in alpha alone also brings a new lookup. The
        // null start makes the first pixel of a row look up its colour.
        if (!previous || std::memcmp(p, previous, 4) != 0) {
            index = static_cast<png_byte>(remap[quantizer.findPaletteIndex(p[3], p[2], p[1], p[0])]);
            previous = p;
        }
        out[x] = index;
    }
}

PngResult writeIndexed(FILE* file, PngImageInfo& image, const PngQuantizer& quantizer, const int* remap) {
    png_byte backgroundIndex = 0;
    if (image.backgroundPresent) {
        // The background has no alpha of its own and is looked up as an opaque colour. It gets the
        // nearest palette entry, not necessarily its exact colour.
        backgroundIndex = static_cast<png_byte>(
            remap[quantizer.findPaletteIndex(255, image.backgroundBlue, image.backgroundGreen, image.backgroundRed)]);
    }
    PngResult result = beginPngWrite(file, image, backgroundIndex);
    if (result != PngResult::Success) return result;
    // Interlaced output needs the whole index image at once; otherwise one row buffer is filled
    // and written again and again, which saves width times height bytes.
    if (image.interlaced != PNG_INTERLACE_NONE) {
        image.indexed.resize(static_cast<size_t>(image.width) * image.height);
        image.indexedRows.resize(image.height);
        for (png_uint_32 y = 0; y < image.height; ++y) {
            image.indexedRows[y] = image.indexed.data() + static_cast<size_t>(y) * image.width;
            mapRow(quantizer, remap, image.rows[y], image.indexedRows[y], image.width);
        }
        return writePngImageWhole(image);
    }
    image.indexed.resize(image.width);
    for (png_uint_32 y = 0; y < image.height; ++y) {
        mapRow(quantizer, remap, image.rows[y], image.indexed.data(), image.width);
        result = writePngRow(image);
        if (result != PngResult::Success) return result;
    }
    return finishPngWrite(image);
}

// The comparison is case-sensitive: "a.PNG" does not match, and its result is stored as
// "a.PNG.png".
bool endsWithPng(const std::string& path) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0;
}

}  // namespace

PngResult recompressPng(const std::string& path) {
    std::string source = engine::FileUtils::getInstance()->fullPathForFilename(path);
    // A name that the search paths do not know is tried as it was given.
    if (source.empty()) source = path;
    FILE* input = std::fopen(source.c_str(), "rb");
    if (input == nullptr) return PngResult::FileFailed;
    PngImageInfo image;
    PngResult result = readPngImage(input, image);
    // Closed before any writing, since the pixels are in memory and the target is usually this
    // same file.
    std::fclose(input);
    if (result != PngResult::Success) return result;

    PngQuantizer quantizer(quantiserGamma(image));
    quantizer.learn(image.rgba.data(), static_cast<size_t>(image.width) * image.height);

    // Opaque entries take the indices from the top, the translucent ones from 0, so the latter come first.
    int remap[PngQuantizer::kColours];
    // Each entry draws one number from one of the two ends, so all 256 indices are used once. With
    // 3 translucent entries, those get 0 to 2 and the opaque ones 255 down to 3.
    int opaqueNext = PngQuantizer::kColours - 1;
    int translucentNext = 0;
    const auto& palette = quantizer.palette();
    for (int i = 0; i < PngQuantizer::kColours; ++i) remap[i] = palette[i].alpha == 255 ? opaqueNext-- : translucentNext++;
    image.transparencyCount = translucentNext;
    image.palette.resize(PngQuantizer::kColours);
    image.transparency.assign(PngQuantizer::kColours, 255);
    for (int i = 0; i < PngQuantizer::kColours; ++i) {
        // Palette and transparency are filled through the same mapping that mapRow applies to the
        // pixels, so an index means the same colour in all three.
        image.palette[remap[i]] = {palette[i].red, palette[i].green, palette[i].blue};
        image.transparency[remap[i]] = palette[i].alpha;
    }

    const std::string target = endsWithPng(source) ? source : source + ".png";
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces the old file in a single step.
    std::string temporary = target + ".XXXXXX";
    int descriptor = mkstemp(&temporary[0]);
    if (descriptor < 0) return PngResult::FileFailed;
    struct stat original;
    // mkstemp creates the file readable by its owner only, so the source's permissions are copied,
    // or 0644 if they cannot be read.
    fchmod(descriptor, stat(source.c_str(), &original) == 0 ? (original.st_mode & 07777) : 0644);
    FILE* output = fdopen(descriptor, "wb");
    if (output == nullptr) {
        // Without a stream the descriptor is still ours to close; later fclose does it.
        close(descriptor);
        unlink(temporary.c_str());
        return PngResult::FileFailed;
    }
    result = writeIndexed(output, image, quantizer, remap);
    // The data is forced to disk before the rename, so that after a crash the target's name does
    // not stand for a half-written file.
    bool stored = std::fflush(output) == 0 && fsync(fileno(output)) == 0;
    // fclose stands first in the condition, so the stream is closed even if flushing failed, and
    // its own failure counts too.
    stored = std::fclose(output) == 0 && stored;
    if (result == PngResult::Success && stored && std::rename(temporary.c_str(), target.c_str()) == 0) {
        return PngResult::Success;
    }
    unlink(temporary.c_str());
    // An encoding failure is reported as it is; a failed flush, close or rename becomes
    // FileFailed. The old target is untouched in both cases.
    return result == PngResult::Success ? PngResult::FileFailed : result;
}
