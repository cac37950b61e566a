// KDImage: the pose editor's pixel edits on RGBA8888 pictures.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/KDImage.h"

namespace {

// Exclusive limit on the summed red, green and blue differences: 13, 13 and 13 make 39 and still
// match, while 14, 13 and 13 make 40 and do not.
constexpr int kMagicEraseDistance = 40;
// Both the depth of the strip that removeEdgeSpecks examines along each side and the distance from
// a window's centre to the lines that must be clear on either hand.
constexpr int kSpeckDepth = 6;

// Once this holds, one byte offset addresses the same pixel in both buffers, so callers can index
// the second picture without further range checks.
bool sameRgbaSize(const engine::Image& a, const engine::Image& b) {
    return a.hasAlpha() && b.hasAlpha() && a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
           a.getData() && b.getData() && a.getDataLen() == b.getDataLen();
}

// The cap comes before the narrowing cast, because a larger float does not fit a byte: 200 at
// factor 1.5 gives 300 and is stored as 255. Fractions are cut off.
uint8_t scaled(uint8_t value, float factor) {
    return static_cast<uint8_t>(std::min(static_cast<float>(value) * factor, 255.0f));
}

// Compares squared lengths, so no square root is needed, and the rim belongs to the disc: with r
// 5, a pixel 3 across and 4 down gives 25 <= 25 and is inside.
bool inDisc(int cx, int cy, int r, int px, int py) {
    const long dx = cx - px;
    const long dy = cy - py;
    return dy * dy + dx * dx <= static_cast<long>(r) * r;
}

}  // namespace

// Walks the disc's bounding square cut to the picture, so the centre may lie outside it. Colour is
// zeroed along with alpha, which leaves nothing of the old pixel behind.
void KDImage::eraseCircle(int x, int y, int r) {
    if (!hasAlpha() || _data.empty()) return;
    for (int py = std::max(y - r, 0); py <= std::min(y + r, _height - 1); ++py) {
        for (int px = std::max(x - r, 0); px <= std::min(x + r, _width - 1); ++px) {
            if (!inDisc(x, y, r, px, py)) continue;
            unsigned char* pixel = &_data[(static_cast<size_t>(py) * _width + px) * 4];
            pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
        }
    }
}

// Brings back colour and alpha from the original, so erased pixels return with their former
// transparency. Only colour is scaled; a brightness other than the one used in applyBrightness
// would make the patch stand out from its surroundings.
void KDImage::restoreCircle(const engine::Image& original, int x, int y, int r, float brightness) {
    if (!sameRgbaSize(*this, original)) return;
    const unsigned char* source = original.getData();
    for (int py = std::max(y - r, 0); py < std::min(y + r, _height); ++py) {
        for (int px = std::max(x - r, 0); px < std::min(x + r, _width); ++px) {
            if (!inDisc(x, y, r, px, py)) continue;
            const size_t at = (static_cast<size_t>(py) * _width + px) * 4;
            _data[at] = scaled(source[at], brightness);
            _data[at + 1] = scaled(source[at + 1], brightness);
            _data[at + 2] = scaled(source[at + 2], brightness);
            _data[at + 3] = source[at + 3];
        }
    }
}

// Flood fill from (x, y), limited to the disc, over pixels whose original colour is near the
// reference. Reached pixels first get alpha 1 as a visited mark, and a final sweep turns the marks
// into fully transparent pixels.
void KDImage::magicErase(const engine::Image& original, int x, int y, int r, const engine::Color3B& reference) {
    if (!sameRgbaSize(*this, original)) return;
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    const unsigned char* source = original.getData();
    auto acceptable = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= _width || py >= _height) return false;
        const size_t at = (static_cast<size_t>(py) * _width + px) * 4;
        const uint8_t alpha = _data[at + 3];
        // Refusing alpha 1 to 250 stops the fill at translucent edges and also at its own marks,
        // so a pixel is expanded only once and the loop ends. Alpha 0 passes, which lets the fill
        // cross areas erased earlier.
        if (alpha != 0 && alpha < 251) return false;
        // Measured on the original, not on the edited pixels, so brightness changes and earlier
        // erasing do not affect what matches.
        const int distance = std::abs(source[at] - reference.r) + std::abs(source[at + 1] - reference.g) +
                             std::abs(source[at + 2] - reference.b);
        return distance < kMagicEraseDistance;
    };
    auto mark = [&](int px, int py) { _data[(static_cast<size_t>(py) * _width + px) * 4 + 3] = 1; };
    // The eight neighbours in clockwise order, starting with the row above. Adding 1 to an index
    // turns 45 degrees clockwise, and adding 7 turns 45 degrees back.
    static const int kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const int kStepY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    struct Entry {
        int x;
        int y;
        int direction;
    };
    if (!acceptable(x, y)) return;
    mark(x, y);
    std::vector<Entry> stack;
    for (int d = 0; d < 8; ++d) stack.push_back({x + kStepX[d], y + kStepY[d], d});
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        if (!acceptable(entry.x, entry.y) || !inDisc(x, y, r, entry.x, entry.y)) continue;
        mark(entry.x, entry.y);
        // Goes on straight ahead and 45 degrees to either side, so a path bends by one step per
        // pixel at most. Arriving with direction 7, turn 1 gives 8 % 8 = 0, straight up.
        for (int turn : {0, 7, 1}) {
            const int d = (entry.direction + turn) % 8;
            stack.push_back({entry.x + kStepX[d], entry.y + kStepY[d], d});
        }
    }
    // Marked pixels all lie in the disc, so this box, one pixel wider on each side, reaches every
    // mark.
    for (int py = std::max(y - r - 1, 0); py <= std::min(_height - 1, y + r + 1); ++py) {
        for (int px = std::max(x - r - 1, 0); px <= std::min(_width - 1, x + r + 1); ++px) {
            unsigned char* pixel = &_data[(static_cast<size_t>(py) * _width + px) * 4];
            if (pixel[3] == 1) pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
        }
    }
}

// Computes from the original each time, so repeated calls do not add up and a lower brightness can
// follow a higher one without loss. Erased pixels are skipped and alpha is left alone.
void KDImage::applyBrightness(const engine::Image& original, float brightness) {
    if (!sameRgbaSize(*this, original)) return;
    const unsigned char* source = original.getData();
    for (size_t at = 0; at < _data.size(); at += 4) {
        if (_data[at + 3] == 0) continue;
        _data[at] = scaled(source[at], brightness);
        _data[at + 1] = scaled(source[at + 1], brightness);
        _data[at + 2] = scaled(source[at + 2], brightness);
    }
}

// Swaps left and right. Reversing whole 32-bit pixels rather than bytes keeps the channel order
// inside each pixel.
void KDImage::mirrorRows() {
    if (!hasAlpha() || _data.empty()) return;
    for (int y = 0; y < _height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(&_data[static_cast<size_t>(y) * _width * 4]);
        std::reverse(row, row + _width);
    }
}

void KDImage::mirrorColumns() {
    if (!hasAlpha() || _data.empty()) return;
    const size_t rowBytes = static_cast<size_t>(_width) * 4;
    // Stops at half the height, since going on would swap the rows back. With 5 rows, 0 and 4
    // change places, then 1 and 3, and row 2 stays.
    for (int y = 0; y < _height / 2; ++y) {
        std::swap_ranges(_data.begin() + y * rowBytes, _data.begin() + (y + 1) * rowBytes,
                         _data.begin() + (_height - 1 - y) * rowBytes);
    }
}

// Finds the smallest box around all pixels with nonzero alpha, with both ends inclusive. A missing
// or wholly transparent picture yields a default-constructed Bounds.
KDImage::Bounds KDImage::opaqueBounds() const {
    Bounds bounds;
    if (!hasAlpha() || _data.empty()) return bounds;
    auto opaque = [this](int x, int y) { return _data[(static_cast<size_t>(y) * _width + x) * 4 + 3] != 0; };
    auto rowHasOpaque = [&](int y) {
        for (int x = 0; x < _width; ++x) {
            if (opaque(x, y)) return true;
        }
        return false;
    };
    int minY = 0;
    while (minY < _height && !rowHasOpaque(minY)) ++minY;
    int maxY = _height - 1;
    while (maxY >= 0 && !rowHasOpaque(maxY)) --maxY;
    // Needs only the rows between minY and maxY, because the rows outside are already known to be
    // blank.
    auto columnHasOpaque = [&](int x) {
        for (int y = minY; y <= maxY; ++y) {
            if (opaque(x, y)) return true;
        }
        return false;
    };
    int minX = 0;
    while (minX < _width && !columnHasOpaque(minX)) ++minX;
    int maxX = _width - 1;
    while (maxX >= 0 && !columnHasOpaque(maxX)) --maxX;
    // In a blank picture minY ends at _height and maxY at -1, so no column finds anything, and
    // maxX -1 falls below minX.
    if (maxX < minX) return bounds;
    return Bounds{minX, minY, maxX, maxY};
}

// Slides a window along each side of the bounds and blanks its contents when a transparent frame
// cuts them off from the rest. The bounds should fit the current picture, and a true result means
// that they may now be too large.
bool KDImage::removeEdgeSpecks(const Bounds& bounds) {
    if (!hasAlpha() || _data.empty()) return false;
    // Positions outside the picture count as clear, so a speck in a corner can still be framed.
    auto clear = [this](int x, int y) {
        return x < 0 || y < 0 || x >= _width || y >= _height ||
               _data[(static_cast<size_t>(y) * _width + x) * 4 + 3] == 0;
    };
    auto columnClear = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            if (!clear(x, y)) return false;
        }
        return true;
    };
    auto rowClear = [&](int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x) {
            if (!clear(x, y)) return false;
        }
        return true;
    };
    bool changed = false;
    auto clearBox = [&](int x0, int y0, int x1, int y1) {
        for (int y = std::max(y0, 0); y <= std::min(y1, _height - 1); ++y) {
            for (int x = std::max(x0, 0); x <= std::min(x1, _width - 1); ++x) {
                unsigned char& alpha = _data[(static_cast<size_t>(y) * _width + x) * 4 + 3];
                if (alpha != 0) changed = true;
                alpha = 0;
            }
        }
    };
    const int depth = kSpeckDepth;
    const int L = bounds.minX, T = bounds.minY, R = bounds.maxX, B = bounds.maxY;
    // With T 0 and c 8, columns 2 and 14 must be clear in rows 0 to 5, and row 6 from 2 to 14.
    // Then columns 3 to 13 of rows 0 to 5 are blanked. The other three loops do the same for the
    // bottom, left and right.
    for (int c = L; c <= R; ++c) {
        if (columnClear(c - depth, T, T + depth - 1) && columnClear(c + depth, T, T + depth - 1) &&
            rowClear(T + depth, c - depth, c + depth)) {
            clearBox(c - depth + 1, T, c + depth - 1, T + depth - 1);
        }
    }
    for (int c = L; c <= R; ++c) {
        if (columnClear(c - depth, B - depth + 1, B) && columnClear(c + depth, B - depth + 1, B) &&
            rowClear(B - depth, c - depth, c + depth)) {
            clearBox(c - depth + 1, B - depth + 1, c + depth - 1, B);
        }
    }
    for (int r = T; r <= B; ++r) {
        if (rowClear(r - depth, L, L + depth - 1) && rowClear(r + depth, L, L + depth - 1) &&
            columnClear(L + depth, r - depth, r + depth)) {
            clearBox(L, r - depth + 1, L + depth - 1, r + depth - 1);
        }
    }
    for (int r = T; r <= B; ++r) {
        if (rowClear(r - depth, R - depth + 1, R) && rowClear(r + depth, R - depth + 1, R) &&
            columnClear(R - depth, r - depth, r + depth)) {
            clearBox(R - depth + 1, r - depth + 1, R, r + depth - 1);
        }
    }
    return changed;
}

// Heights count upward from the bottom row, so in a picture 100 high, height 0 is row 99. A side
// is cut away, edge line included, only if that line is blank within the view; a figure crossing
// the line keeps its outer part.
bool KDImage::clearBeyondView(int left, int bottom, int right, int top) {
    if (!hasAlpha() || _data.empty()) return false;
    auto opaqueAtHeight = [this](int x, int height) {
        return _data[(static_cast<size_t>(_height - 1 - height) * _width + x) * 4 + 3] != 0;
    };
    bool changed = false;
    auto clearHeights = [&](int x0, int x1, int h0, int h1) {
        for (int h = std::max(h0, 0); h <= std::min(h1, _height - 1); ++h) {
            for (int x = std::max(x0, 0); x <= std::min(x1, _width - 1); ++x) {
                unsigned char& alpha = _data[(static_cast<size_t>(_height - 1 - h) * _width + x) * 4 + 3];
                if (alpha != 0) changed = true;
                alpha = 0;
            }
        }
    };
    // A line outside the picture is blank by definition. A left edge beyond the right border
    // therefore clears the whole picture.
    auto columnEmpty = [&](int x) {
        if (x < 0 || x >= _width) return true;
        for (int h = std::max(bottom, 0); h <= std::min(top, _height - 1); ++h) {
            if (opaqueAtHeight(x, h)) return false;
        }
        return true;
    };
    auto heightEmpty = [&](int h) {
        if (h < 0 || h >= _height) return true;
        for (int x = std::max(left, 0); x <= std::min(right, _width - 1); ++x) {
            if (opaqueAtHeight(x, h)) return false;
        }
        return true;
    };
    if (left >= 0 && columnEmpty(left)) clearHeights(0, left, 0, _height - 1);
    if (right < _width && columnEmpty(right)) clearHeights(right, _width - 1, 0, _height - 1);
    if (top < _height && heightEmpty(top)) clearHeights(0, _width - 1, top, _height - 1);
    if (bottom >= 0 && heightEmpty(bottom)) clearHeights(0, _width - 1, 0, bottom);
    return changed;
}

// Cuts out the box, turns it by quarter turns and scales it, taking the nearest source pixel for
// each output pixel. Angles that are not multiples of 90 are treated as no turn.
KDImage* KDImage::createPoseImage(const Bounds& bounds, int rotation, float scale) const {
    // Written as a negated comparison so that a scale that is not a number is refused too.
    if (!hasAlpha() || _data.empty() || !(scale > 0)) return nullptr;
    const int w = bounds.maxX - bounds.minX + 1;
    const int h = bounds.maxY - bounds.minY + 1;
    if (w < 1 || h < 1) return nullptr;
    // Brings negative and large angles into 0 to 359: -90 becomes 270 and 450 becomes 90.
    const int turn = ((rotation % 360) + 360) % 360;
    const bool sideways = turn == 90 || turn == 270;
    const int turnedWidth = sideways ? h : w;
    const int turnedHeight = sideways ? w : h;
    const int outWidth = std::max(1, static_cast<int>(turnedWidth * scale));
    const int outHeight = std::max(1, static_cast<int>(turnedHeight * scale));
    std::vector<unsigned char> rgba;
    try {
        rgba.assign(static_cast<size_t>(outWidth) * outHeight * 4, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int oy = 0; oy < outHeight; ++oy) {
        // Samples at the pixel centre: at scale 2, outputs 0 and 1 read row 0 and output 2 reads
        // row 1. The cap matters when the size was raised to 1: 10 rows at scale 0.01 would read
        // row 50 and are held at 9.
        const int ry = std::min(static_cast<int>((oy + 0.5f) / scale), turnedHeight - 1);
        for (int ox = 0; ox < outWidth; ++ox) {
            const int rx = std::min(static_cast<int>((ox + 0.5f) / scale), turnedWidth - 1);
            int cx = rx;
            int cy = ry;
            // Maps an output position back into the unturned box. For a box 3 wide and 2 high at
            // 90 degrees, the output is 2 wide and 3 high, and its pixel (0, 0) reads (0, 1).
            if (turn == 90) {
                cx = ry;
                cy = h - 1 - rx;
            } else if (turn == 180) {
                cx = w - 1 - rx;
                cy = h - 1 - ry;
            } else if (turn == 270) {
                cx = w - 1 - ry;
                cy = rx;
            }
            const engine::Color4B pixel = getPixel(bounds.minX + cx, bounds.minY + cy);
            unsigned char* out = &rgba[(static_cast<size_t>(oy) * outWidth + ox) * 4];
            out[0] = pixel.r;
            out[1] = pixel.g;
            out[2] = pixel.b;
            out[3] = pixel.a;
        }
    }
    return fromRgba(std::move(rgba), outWidth, outHeight);
}
