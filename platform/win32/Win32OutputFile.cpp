// Output files on Windows: a temporary file beside the target, renamed over
// it when complete (MoveFileEx replaces an existing file). Windows has no
// FIFOs or device files a user names as outputs, so every output is a file;
// CON and NUL are written directly.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/OutputFile.h"
#include "platform/win32/Win32Text.h"

namespace platform {

namespace {

// Appended to the target path to name the file written before commit renames it into place; for
// example "out.wav" is first written as "out.wav.partial".
constexpr const char kTemporarySuffix[] = ".partial";

// Two passes: the first call, with no buffer, returns the UTF-8 byte count, and the second fills a
// string of exactly that size. A failing first call gives an empty string.
std::string narrow(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            size, nullptr, nullptr);
    }
    return out;
}

// FormatMessageW allocates the buffer itself, so it is released with LocalFree. When the system
// has no text for the code, the result is "error " followed by the number.
std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message =
        length > 0 ? narrow(std::wstring(text, length)) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    // System messages end in a period and CRLF; stripping them lets the text close the "cannot
    // write '...': reason" sentence.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

// Matches the console and null device names and any "\\.\" device path without regard to ASCII
// case. Such paths are opened as they are, with no temporary file.
bool isDevice(const std::string& path) {
    std::string upper;
    for (char c : path) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return upper == "CON" || upper == "NUL" || upper.rfind("\\\\.\\", 0) == 0;
}

}  // namespace

OutputFile::~OutputFile() {
    abandon();
}

// Abandons first, so a failed open or write closes the handle and deletes the temporary file. The
// message names the path as the caller gave it.
std::string OutputFile::failure(const std::string& reason) {
    abandon();
    return "cannot write '" + name_ + "': " + reason;
}

// Any earlier file is abandoned first, so one object can be opened again. On success it returns ""
// and leaves handle_ open for write and commit.
std::string OutputFile::open(const std::string& path) {
    abandon();
    name_ = path;
    target_ = path;
    if (path.empty()) return failure("no file name");
    streaming_ = isDevice(path);
    if (!streaming_) {
        const DWORD attributes = GetFileAttributesW(widen(path).c_str());
        // A directory is refused before any temporary file is created beside it.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return failure("Is a directory");
        }
        temporary_ = path + kTemporarySuffix;
    }
    const std::string opened = streaming_ ? path : temporary_;
    // A device must already exist and is opened as it is. A file's temporary is created or
    // truncated, with sharing mode 0, so no one else can open it while it is written.
    HANDLE file =
        CreateFileW(widen(opened).c_str(), GENERIC_WRITE, 0, nullptr,
                    streaming_ ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        temporary_.clear();  // never created
        return failure(systemMessage(code));
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    return "";
}

std::string OutputFile::write(const void* data, size_t size) {
    if (handle_ == -1) return "cannot write '" + name_ + "': it is not open";
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // WriteFile takes a DWORD count, so large sizes go out in 1 GiB pieces; 3 GiB takes three
        // calls. The loop also resumes after a short write from where it stopped.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes, chunk, &written, nullptr)) {
            return failure(systemMessage(GetLastError()));
        }
        // A call that succeeds but writes nothing would otherwise repeat forever.
        if (written == 0) return failure("nothing was written");
        bytes += written;
        size -= written;
    }
    return "";
}

std::string OutputFile::commit() {
    if (handle_ == -1) return "cannot write '" + name_ + "': it is not open";
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // handle_ is reset before closing, so if the close fails, failure's abandon does not close the
    // handle again but still deletes the temporary.
    handle_ = -1;
    if (!CloseHandle(file)) return failure(systemMessage(GetLastError()));
    if (!temporary_.empty()) {
        // The rename has to wait until the handle is closed. MOVEFILE_REPLACE_EXISTING lets it
        // overwrite an existing target.
        if (!MoveFileExW(widen(temporary_).c_str(), widen(target_).c_str(),
                         MOVEFILE_REPLACE_EXISTING)) {
            return failure(systemMessage(GetLastError()));
        }
        // Cleared once renamed, so a later abandon, including the destructor's, has nothing to
        // delete.
        temporary_.clear();
    }
    streaming_ = false;
    return "";
}

// Returns the object to its closed state from any state, so it can be called any number of times.
void OutputFile::abandon() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    if (!temporary_.empty()) DeleteFileW(widen(temporary_).c_str());
    temporary_.clear();
    streaming_ = false;
}

// Open, write everything, commit. The first error message is returned, and the destructor's
// abandon removes any temporary file left by a failure.
std::string writeOutputFile(const std::string& path, std::span<const uint8_t> bytes) {
    OutputFile file;
    if (std::string error = file.open(path); !error.empty()) return error;
    if (std::string error = file.write(bytes); !error.empty()) return error;
    return file.commit();
}

// Two paths name the same file when the volume serial and the 64-bit file index both match, even
// when they are spelled differently. A path that cannot be opened gives false.
bool sameFile(const std::string& a, const std::string& b) {
    auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        // Access 0 and full sharing open the file only to read its metadata.
        // FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened too.
        HANDLE file = CreateFileW(widen(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const bool ok = GetFileInformationByHandle(file, &info) != 0;
        CloseHandle(file);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    if (!identity(a, first) || !identity(b, second)) return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace platform
