#pragma once
// Notice of changed files, for the studio's live reload.
//
// Offers: the paths (directory + "/" + name) of files written, created or
// moved into a set of watched directories since the last call, each once,
// without blocking. Uses the kernel's notification where there is one
// (inotify), and otherwise compares modification times and sizes at each call.
// A watched directory that is missing, or deleted or moved away, is watched
// again when it comes back, and its files are then reported as changed; so
// are all files when the kernel's queue overflowed. What went wrong with a
// watch is told once, as a one-line problem.
// Does not offer: subdirectories, deletions, or use from more than one thread.

#include <memory>
#include <string>
#include <vector>

namespace platform {

class FileWatch {
  public:
    virtual ~FileWatch() = default;

    // The files changed since the last call, sorted, each once.
    virtual std::vector<std::string> takeChanges() = 0;

    // What went wrong with the watch since the last call, one line each
    // ("DIR: not watched (...)", "DIR: watched again"), each told once.
    virtual std::vector<std::string> takeProblems() { return {}; }
};

// The best watch this system has; directories that do not exist yet are
// watched once they do.
std::unique_ptr<FileWatch> openFileWatch(const std::vector<std::string>& directories);

// The watch that compares modification times and sizes; works everywhere.
std::unique_ptr<FileWatch> openPollingFileWatch(const std::vector<std::string>& directories);

}  // namespace platform
