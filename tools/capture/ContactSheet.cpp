/*
 * Tiles equal-size RGB thumbnails into a grid on a dark grey sheet, with a gap around every cell,
 * and stamps each thumbnail's label in a tiny built-in pixel font. composeContactSheet works out
 * the sheet's size from the frame count and column count. It then copies each thumbnail row by row
 * into its cell and calls drawLabel, which plots each character's glyph doubled in size with an
 * offset shadow.
 */
#include "tools/capture/ContactSheet.h"

#include <algorithm>

namespace capture {
namespace {

constexpr int kGap = 4;
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
constexpr int kGlyphScale = 2;
constexpr uint8_t kLabelInk = 255;
constexpr uint8_t kLabelShadow = 0;
constexpr uint8_t kBackground = 40;

// 3 × 5 glyphs, one row per entry, top row first, bit 2 = left column.
const uint8_t* glyph(char c) {
    static const uint8_t digits[10][kGlyphHeight] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
    static const uint8_t dot[kGlyphHeight] = {0, 0, 0, 0, 2};
    static const uint8_t colon[kGlyphHeight] = {0, 2, 0, 2, 0};
    static const uint8_t s[kGlyphHeight] = {0, 7, 4, 1, 7};
    static const uint8_t blank[kGlyphHeight] = {0, 0, 0, 0, 0};
    // Any other character gets the blank glyph, so it draws nothing but still takes up a glyph's
    // width.
    if (c >= '0' && c <= '9') return digits[c - '0'];
    if (c == '.') return dot;
    if (c == ':') return colon;
    if (c == 's') return s;
    return blank;
}

void drawLabel(std::vector<uint8_t>& rgb, int width, int height, int x0, int y0,
               const std::string& text) {
    auto plot = [&](int x, int y, uint8_t value) {
        // Clipping here lets a label that runs past the sheet's edge be cut off instead of writing
        // outside the buffer.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = p[1] = p[2] = value;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* rows = glyph(text[i]);
        // Each character advances (3 + 1) × 2 = 8 pixels, which leaves one scaled blank column
        // between glyphs.
        int left = x0 + static_cast<int>(i) * (kGlyphWidth + 1) * kGlyphScale;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int col = 0; col < kGlyphWidth; ++col) {
                if (!(rows[row] & (4 >> col))) continue;
                for (int dy = 0; dy < kGlyphScale; ++dy) {
                    for (int dx = 0; dx < kGlyphScale; ++dx) {
                        int x = left + col * kGlyphScale + dx;
                        int y = y0 + row * kGlyphScale + dy;
                        // The shadow is plotted before the ink, so where the two overlap the ink
                        // wins.
                        plot(x + 1, y + 1, kLabelShadow);  // readable on bright frames too
                        plot(x, y, kLabelInk);
                    }
                }
            }
        }
    }
}

}  // namespace

std::vector<uint8_t> composeContactSheet(const std::vector<SheetFrame>& frames, int thumbWidth,
                                         int thumbHeight, int columns, int& sheetWidth,
                                         int& sheetHeight) {
    const int count = static_cast<int>(frames.size());
    // Rows round up: 7 frames in 3 columns need 3 rows. Columns must be positive.
    const int rows = (count + columns - 1) / columns;
    // For example, 3 columns of 160 pixels give 3·160 + 4·4 = 496 pixels.
    sheetWidth = columns * thumbWidth + (columns + 1) * kGap;
    sheetHeight = rows * thumbHeight + (rows + 1) * kGap;
    std::vector<uint8_t> sheet(static_cast<size_t>(sheetWidth) * sheetHeight * 3, kBackground);
    for (int i = 0; i < count; ++i) {
        const int x0 = kGap + (i % columns) * (thumbWidth + kGap);
        const int y0 = kGap + (i / columns) * (thumbHeight + kGap);
        const auto& frame = frames[static_cast<size_t>(i)];
        for (int y = 0; y < thumbHeight; ++y) {
            // Each frame's rgb must hold at least thumbWidth × thumbHeight × 3 bytes.
            std::copy_n(frame.rgb.data() + static_cast<size_t>(y) * thumbWidth * 3,
                        static_cast<size_t>(thumbWidth) * 3,
                        sheet.data() + (static_cast<size_t>(y0 + y) * sheetWidth + x0) * 3);
        }
        drawLabel(sheet, sheetWidth, sheetHeight, x0 + 4, y0 + 4, frame.label);
    }
    return sheet;
}

}  // namespace capture
