// The polling watch, and the choice of watch for this system.

#include "platform/FileWatch.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#ifdef __linux__
#include "platform/InotifyFileWatch.h"
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

// Both fields are compared, so a rewrite that keeps the modification time but changes the size
// still counts.
struct FileStamp {
    fs::file_time_type written;
    std::uintmax_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

class PollingFileWatch final : public FileWatch {
  public:
    // stamps_ is declared after directories_, missing_ and problems_, so the scan in its
    // initializer finds them built. That scan is the baseline: files present at opening are not
    // reported, but a missing directory is told as a problem.
    explicit PollingFileWatch(std::vector<std::string> directories)
        : directories_(std::move(directories)),
          missing_(directories_.size(), false),
          stamps_(scan()) {}

    std::vector<std::string> takeProblems() override { return std::move(problems_); }

    // A path is changed when it is new or its stamp differs; paths that vanished are simply
    // dropped. The map's key order makes the result sorted, with each path once.
    std::vector<std::string> takeChanges() override {
        std::map<std::string, FileStamp> now = scan();
        std::vector<std::string> changed;
        for (const auto& [path, stamp] : now) {
            auto before = stamps_.find(path);
            if (before == stamps_.end() || !(before->second == stamp)) changed.push_back(path);
        }
        stamps_ = std::move(now);
        return changed;
    }

  private:
    // A folder that is missing is told once, and again when it is back; its
    // files then count as new.
    std::map<std::string, FileStamp> scan() {
        std::map<std::string, FileStamp> stamps;
        for (size_t i = 0; i < directories_.size(); ++i) {
            const std::string& directory = directories_[i];
            std::error_code error;
            // The error_code form does not throw; a directory that cannot be opened leaves an end
            // iterator, so the loop below adds nothing.
            fs::directory_iterator entries(directory, error);
            const bool missing = static_cast<bool>(error);
            // Told only when the state flips; missing_ starts false, so a directory absent at
            // opening is told once.
            if (missing != missing_[i]) {
                problems_.push_back(missing ? directory + ": not watched (" + error.message() +
                                                  "); looked for on every frame"
                                            : directory + ": watched again");
                missing_[i] = missing;
            }
            for (const auto& entry : entries) {
                std::error_code entryError;
                // Per-entry errors skip that file instead of throwing.
                if (!entry.is_regular_file(entryError)) continue;
                FileStamp stamp{entry.last_write_time(entryError), entry.file_size(entryError)};
                if (entryError) continue;  // gone while we looked
                stamps[directory + "/" + entry.path().filename().string()] = stamp;
            }
        }
        return stamps;
    }

    std::vector<std::string> directories_;
    std::vector<bool> missing_;
    std::vector<std::string> problems_;
    std::map<std::string, FileStamp> stamps_;
};

}  // namespace

std::unique_ptr<FileWatch> openPollingFileWatch(const std::vector<std::string>& directories) {
    return std::make_unique<PollingFileWatch>(directories);
}

// Inotify where it can be opened, otherwise polling.
std::unique_ptr<FileWatch> openFileWatch(const std::vector<std::string>& directories) {
#ifdef __linux__
    if (auto watch = openInotifyFileWatch(directories)) return watch;
#endif
    return openPollingFileWatch(directories);
}

}  // namespace platform
