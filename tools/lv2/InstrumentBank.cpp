#include "tools/lv2/InstrumentBank.h"

#include <algorithm>
#include <filesystem>

#include "music/EmbeddedSong.h"
#include "song/SongEvents.h"
#include "song/WholeFile.h"

namespace instrument {

namespace {

// Far above any useful song; keeps a wrong file from being read whole.
constexpr uint64_t kMaxBankFileBytes = 16 << 20;

}  // namespace

std::unique_ptr<InstrumentBank> bankFromImage(std::span<const uint8_t> image, std::string& error) {
    auto bank = std::make_unique<InstrumentBank>();
    bank->image.assign(image.begin(), image.end());
    song::SongParseError parseError;
    if (!song::parseSongImage(bank->image, bank->layout, parseError)) {
        error = std::string("not a song image: ") + parseError.message;
        return nullptr;
    }
    const uint32_t count = std::min<uint32_t>(bank->layout.globalsSize, synth::kGlobalParamCount);
    std::copy_n(bank->layout.globals, count, bank->globals);
    return bank;
}

std::unique_ptr<InstrumentBank> showBank() {
    std::string error;
    return bankFromImage(music::embeddedSong(), error);
}

int64_t sourceStamp(const std::string& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) return 0;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return 0;
    // Size mixed in: a save within the clock's step still shows. Unsigned, so it wraps.
    const uint64_t stamp =
        static_cast<uint64_t>(time.time_since_epoch().count()) * 31u + static_cast<uint64_t>(size);
    return stamp == 0 ? 1 : static_cast<int64_t>(stamp);
}

std::unique_ptr<InstrumentBank> bankFromFile(const std::string& path, std::string& error) {
    const int64_t stamp = sourceStamp(path);
    std::string bytes;
    const song::FileRead read = song::readWholeFile(path, bytes, kMaxBankFileBytes);
    if (read == song::FileRead::cannotRead) {
        error = "cannot read bank '" + path + "'";
        return nullptr;
    }
    if (read == song::FileRead::tooLarge || bytes.empty()) {
        error = "bank '" + path + "' is empty or too large to be a song";
        return nullptr;
    }
    std::unique_ptr<InstrumentBank> bank =
        bankFromSongBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), path, error);
    if (bank && !bank->source.empty()) {
        bank->sourcePath = path;
        bank->sourceStamp = stamp;
    }
    return bank;
}

std::unique_ptr<InstrumentBank> bankFromSongBytes(const std::vector<uint8_t>& bytes,
                                                  const std::string& name, std::string& error) {
    // Source or image by what the file holds, as the tools decide, not by its name.
    std::vector<uint8_t> image;
    if (!song::songImageFromFile(bytes, name, image, error)) return nullptr;
    std::unique_ptr<InstrumentBank> bank = bankFromImage(image, error);
    if (!bank) {
        error = "bank '" + name + "' is " + error;
        return nullptr;
    }
    // An image reads as itself; a source compiles to something else.
    if (image != bytes) bank->source.assign(bytes.begin(), bytes.end());
    return bank;
}

}  // namespace instrument
