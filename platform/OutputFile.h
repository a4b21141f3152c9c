#pragma once
// Writing a file the user named, as the user meant it:
//
// - a regular file (or a name that does not exist yet) is written under a
//   temporary name beside it and renamed over it when complete, so it
//   appears whole or not at all, with the mode the old file had;
// - a symbolic link is followed: its target is written, the link stays;
// - a device, a FIFO, a socket or one of our own streams (/dev/stdout,
//   /dev/fd/N) is written directly, streamed, and never replaced;
// - a directory is refused.
//
// Every write is checked to its last byte, and so is the close; a failure is
// one line, "cannot write 'NAME': reason", and leaves no temporary file.
// Used by every tool that writes (song compiler, capture, the plug-in's save).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();  // an output never committed is abandoned
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // "" or the error.
    std::string open(const std::string& path);
    // Every byte, or the error (after which only abandon is useful).
    std::string write(const void* data, size_t size);
    std::string write(std::span<const uint8_t> bytes) { return write(bytes.data(), bytes.size()); }
    // Closes the output and, for a regular file, puts it in place. "" or the error.
    std::string commit();
    // Closes the output and removes the temporary file, if any.
    void abandon();

    // True while writing to a device, FIFO or stream rather than a file.
    bool streaming() const { return streaming_; }

  private:
    std::string failure(const std::string& reason);

    std::string name_;       // as the user gave it, for messages
    std::string target_;     // what is written: the name with its links followed
    std::string temporary_;  // empty when streaming
    bool streaming_ = false;
    intptr_t handle_ = -1;
};

// The whole of bytes to path through an OutputFile. "" or the error.
std::string writeOutputFile(const std::string& path, std::span<const uint8_t> bytes);

// True when both names lead to one existing file (after links): an output
// that would overwrite an input.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace platform
