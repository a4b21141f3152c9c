#pragma once
// A grid of small frames across the show, each labelled with its show time.

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

struct SheetFrame {
    std::vector<uint8_t> rgb;  // thumbWidth × thumbHeight, top row first
    std::string label;         // digits, '.', ':' and 's'
};

// Lays the frames out left to right, top to bottom, with a gap between them.
// Returns the sheet's RGB pixels and sets its size.
std::vector<uint8_t> composeContactSheet(const std::vector<SheetFrame>& frames, int thumbWidth,
                                         int thumbHeight, int columns, int& sheetWidth,
                                         int& sheetHeight);

}  // namespace capture
