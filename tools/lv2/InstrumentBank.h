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
    // The song source the image was compiled from; empty when it came as an image.
    std::string source;
    song::SongLayout layout;
    // A globals block shorter than the engine reads is padded with zeros, as the player does.
    uint8_t globals[synth::kGlobalParamCount] = {};
    // The song source file the bank was read from, watched for saves; empty
    // when it came as an image or from elsewhere.
    std::string sourcePath;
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

// The same for a file's bytes already read (a session's saved bank), name
// standing for the file in errors.
std::unique_ptr<InstrumentBank> bankFromSongBytes(const std::vector<uint8_t>& bytes,
                                                  const std::string& name, std::string& error);

}  // namespace instrument
