#include "tools/lv2/BankSave.h"

#include <atomic>
#include <span>
#include <vector>

#include "platform/OutputFile.h"
#include "song/SongEdit.h"

namespace instrument {

namespace {

// Through the tools' one writer: a file is replaced whole (a link's target),
// a device or pipe is written directly, a failure leaves nothing behind.
bool writeFile(const std::string& path, const std::string& text, std::string& error) {
    error = platform::writeOutputFile(
        path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (error.empty()) return true;
    error += "; the bank was not saved";
    return false;
}

// The bank's bytes, each read whole: the plugin may change them meanwhile.
std::vector<uint8_t> snapshot(const InstrumentBank& bank) {
    std::vector<uint8_t> image(bank.image.size());
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = std::atomic_ref<const uint8_t>(bank.image[i]).load(std::memory_order_relaxed);
    }
    return image;
}

}  // namespace

std::string sessionSource(const InstrumentBank& bank) {
    if (bank.source.empty()) return {};
    const std::vector<uint8_t> image = snapshot(bank);
    std::string text;
    std::string error;
    const std::string name = bank.sourcePath.empty() ? "the saved bank" : bank.sourcePath;
    return song::editSongSource(bank.source, name, image, text, error) ? text : std::string();
}

bool saveBank(const InstrumentBank& bank, const std::string& path, std::string& note) {
    note.clear();
    const std::vector<uint8_t> image = snapshot(bank);
    std::string text;
    std::string error;
    if (!bank.source.empty()) {
        const std::string name = bank.sourcePath.empty() ? "the bank's source" : bank.sourcePath;
        if (song::editSongSource(bank.source, name, image, text, error)) {
            return writeFile(path, text, note);
        }
        note = "written fresh: " + error;
    }
    if (!song::songTextFromImage(image, text, error)) {
        note = "cannot write the bank as song text: " + error;
        return false;
    }
    return writeFile(path, text, note);
}

}  // namespace instrument
