#include "platform/InotifyFileWatch.h"

#ifdef __linux__

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Written and closed, or moved in: editors that save through a temporary file
// and a rename show up as the second. The folder itself going away ends its
// watch (IN_IGNORED follows).
constexpr uint32_t kWatchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr size_t kReadBufferSize = 16384;

class InotifyFileWatch final : public FileWatch {
  public:
    InotifyFileWatch(int descriptor, std::vector<std::string> directories)
        : descriptor_(descriptor),
          directories_(std::move(directories)),
          ids_(directories_.size(), kNotWatched),
          told_(directories_.size(), false) {
        for (size_t i = 0; i < directories_.size(); ++i) watch(i, false);
    }
    ~InotifyFileWatch() override { close(descriptor_); }
    InotifyFileWatch(const InotifyFileWatch&) = delete;
    InotifyFileWatch& operator=(const InotifyFileWatch&) = delete;

    std::vector<std::string> takeChanges() override {
        std::vector<std::string> changed;
        alignas(inotify_event) char buffer[kReadBufferSize];
        for (;;) {
            const ssize_t length = read(descriptor_, buffer, sizeof(buffer));
            if (length <= 0) break;  // EAGAIN: nothing more pending
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                handle(*event, changed);
            }
        }
        // Folders that are missing are tried again; one that is back has
        // all its files reported, as they may all be new.
        for (size_t i = 0; i < directories_.size(); ++i) {
            if (ids_[i] == kNotWatched && watch(i, true)) listFiles(i, changed);
        }
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        return changed;
    }

    std::vector<std::string> takeProblems() override { return std::move(problems_); }

  private:
    static constexpr int kNotWatched = -1;

    bool watch(size_t index, bool again) {
        const int id = inotify_add_watch(descriptor_, directories_[index].c_str(), kWatchedEvents);
        if (id < 0) {
            // Told once until the folder is watched again; a missing folder
            // is expected to come back, anything else (the watch limit) too.
            if (!told_[index]) {
                problems_.push_back(directories_[index] + ": not watched (" + std::strerror(errno) +
                                    "); tried again on every frame");
                told_[index] = true;
            }
            return false;
        }
        ids_[index] = id;
        if (again && told_[index]) problems_.push_back(directories_[index] + ": watched again");
        told_[index] = false;
        return true;
    }

    void listFiles(size_t index, std::vector<std::string>& changed) const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(directories_[index], error)) {
            std::error_code entryError;
            if (!entry.is_regular_file(entryError)) continue;
            changed.push_back(directories_[index] + "/" + entry.path().filename().string());
        }
    }

    void handle(const inotify_event& event, std::vector<std::string>& changed) {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: every file may have changed.
            for (size_t i = 0; i < directories_.size(); ++i) {
                if (ids_[i] != kNotWatched) listFiles(i, changed);
            }
            return;
        }
        const auto found = std::find(ids_.begin(), ids_.end(), event.wd);
        if (found == ids_.end()) return;
        const auto index = static_cast<size_t>(found - ids_.begin());
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            // The folder went (deleted, moved, unmounted): watched again when it is back.
            inotify_rm_watch(descriptor_, event.wd);
            ids_[index] = kNotWatched;
            problems_.push_back(directories_[index] +
                                ": the folder went away; it is watched again when it is back");
            told_[index] = true;
            return;
        }
        if (event.len == 0 || (event.mask & IN_ISDIR)) return;
        changed.push_back(directories_[index] + "/" + event.name);
    }

    int descriptor_;
    std::vector<std::string> directories_;
    std::vector<int> ids_;    // the watch of each directory, kNotWatched while it has none
    std::vector<bool> told_;  // a problem with the directory was told
    std::vector<std::string> problems_;
};

}  // namespace

std::unique_ptr<FileWatch> openInotifyFileWatch(const std::vector<std::string>& directories) {
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) return nullptr;
    return std::make_unique<InotifyFileWatch>(descriptor, directories);
}

}  // namespace platform

#endif  // __linux__
