// InstrumentBank: what the instrument plays with, taken from a song: its
// global effect parameters, patch map and speech texts (its notes are not
// used). The bank owns the song image its layout points into, so it can be
// kept, swapped and saved as one value. Loading allocates and may read files:
// never on the sound thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "song/SongImage.h"
#include "synth/Patch.h"

namespace instrument {

struct InstrumentBank {
    std::vector<uint8_t> image;
    song::SongLayout layout;
    // A globals block shorter than the engine reads is padded with zeros, as the player does.
    uint8_t globals[synth::kGlobalParamCount] = {};
    // Set when the bank was compiled from a song source file: the file and its
    // text as read, so saving can rewrite just the edited values and the file
    // can be watched.
    std::string sourcePath;
    std::string sourceText;
    int64_t sourceStamp = 0;  // sourceStamp(sourcePath) when it was read
};

// When and how large the file was last written, as one number; 0 when it cannot be read.
int64_t sourceStamp(const std::string& path);

// The bank of a song image (copied); null with a one-line error when it does not parse.
std::unique_ptr<InstrumentBank> bankFromImage(std::span<const uint8_t> image, std::string& error);

// The bank of the show's own song.
std::unique_ptr<InstrumentBank> showBank();

// The bank of a file: a song source (text, compiled here) or a song image,
// told apart by what the file holds, whatever its name. Null with a one-line
// error naming the file.
std::unique_ptr<InstrumentBank> bankFromFile(const std::string& path, std::string& error);

}  // namespace instrument
