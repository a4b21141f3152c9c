#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path's links
constexpr mode_t kNewFileMode = 0666;
constexpr const char kTemporarySuffix[] = ".partial";

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

// One of this process's open descriptors by name (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1): written through a copy of that descriptor, so a shell's
// redirection (including >>) is honoured and nothing is replaced.
int ownDescriptor(const std::string& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t length = std::strlen(prefix);
        if (path.compare(0, length, prefix) != 0 || path.size() == length) continue;
        char* end = nullptr;
        const long fd = std::strtol(path.c_str() + length, &end, 10);
        if (*end == '\0' && fd >= 0 && fd <= INT_MAX) return static_cast<int>(fd);
    }
    return -1;
}

// The name with its symbolic links followed as far as they lead; a link to a
// name that does not exist yet gives that name. A chain that reaches one of
// our own descriptors stops there (own is then that descriptor, else -1).
// false with errno on a loop.
bool followLinks(const std::string& path, std::string& target, int& own) {
    target = path;
    own = -1;
    for (int i = 0; i < kMaxLinks; ++i) {
        own = ownDescriptor(target);
        if (own >= 0) return true;
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return false;
        if (length == 0 || static_cast<size_t>(length) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(link.data(), static_cast<size_t>(length));
        // /proc/PID/fd/N of a pipe or socket names no file: the link itself
        // opens the stream.
        if (next.find(":[") != std::string::npos) return true;
        target = next[0] == '/' ? next : directoryOf(target) + next;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

OutputFile::~OutputFile() {
    abandon();
}

std::string OutputFile::failure(const std::string& reason) {
    abandon();
    return "cannot write '" + name_ + "': " + reason;
}

std::string OutputFile::open(const std::string& path) {
    abandon();
    name_ = path;
    if (path.empty()) return failure("no file name");
    int own = -1;
    if (!followLinks(path, target_, own)) return failure(std::strerror(errno));
    if (own >= 0) {
        const int fd = fcntl(own, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return failure(std::strerror(errno));
        handle_ = fd;
        streaming_ = true;
        return "";
    }

    struct stat info {};
    const bool exists = stat(target_.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return failure(std::strerror(errno));
    if (exists && S_ISDIR(info.st_mode)) return failure(std::strerror(EISDIR));
    if (exists && !S_ISREG(info.st_mode)) {
        // A device, FIFO or socket: the thing itself takes the bytes.
        const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return failure(std::strerror(errno));
        handle_ = fd;
        streaming_ = true;
        return "";
    }

    std::string pattern = target_ + ".XXXXXX" + kTemporarySuffix;
    const int fd = mkstemps(pattern.data(), static_cast<int>(sizeof(kTemporarySuffix) - 1));
    if (fd < 0) return failure(std::strerror(errno));
    handle_ = fd;
    temporary_ = pattern;
    // mkstemp makes the file private; the result gets the old file's mode,
    // or what a newly created file would get.
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = kNewFileMode & ~mask;
    }
    if (fchmod(fd, mode) != 0) return failure(std::strerror(errno));
    return "";
}

std::string OutputFile::write(const void* data, size_t size) {
    if (handle_ < 0) return "cannot write '" + name_ + "': it is not open";
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(handle_), bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure(std::strerror(errno));
        }
        if (written == 0) return failure(std::strerror(EIO));
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return "";
}

std::string OutputFile::commit() {
    if (handle_ < 0) return "cannot write '" + name_ + "': it is not open";
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (close(fd) != 0) return failure(std::strerror(errno));
    if (!temporary_.empty()) {
        if (rename(temporary_.c_str(), target_.c_str()) != 0) return failure(std::strerror(errno));
        temporary_.clear();
    }
    streaming_ = false;
    return "";
}

void OutputFile::abandon() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    streaming_ = false;
}

std::string writeOutputFile(const std::string& path, std::span<const uint8_t> bytes) {
    OutputFile file;
    if (std::string error = file.open(path); !error.empty()) return error;
    if (std::string error = file.write(bytes); !error.empty()) return error;
    return file.commit();
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace platform
