// Child processes on Windows: CreateProcessW with a pipe to the child's
// standard input. The command line is built by the quoting rules the C
// runtime's argument parser undoes, so every argument arrives as given.

#include <windows.h>

#include <string>

#include "platform/ChildProcess.h"
#include "platform/win32/Win32Text.h"

namespace platform {
namespace {

// Set by the console handler and read by interrupted(); the Interlocked calls keep both sides
// atomic.
volatile LONG interruptFlag = 0;

// Ctrl+C, Ctrl+Break and console close are only recorded, so the process keeps running until it
// checks interrupted(); other events go on to the next handler.
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        InterlockedExchange(&interruptFlag, 1);
        return TRUE;
    }
    return FALSE;
}

// One argument in double quotes; backslashes before a quote are doubled.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    line.push_back(L'"');
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of n backslashes before a quote becomes 2n+1 so the quote survives as a character,
        // e.g. a\"b becomes a\\\"b; backslashes before any other character are copied unchanged.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line.push_back(c);
    }
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
}

std::string lastError(const std::string& what) {
    return what + " (Windows error " + std::to_string(GetLastError()) + ")";
}

// The program's full path, found on PATH with the usual .exe suffix.
std::wstring findOnPath(const std::string& name) {
    wchar_t found[MAX_PATH];
    const std::wstring wide = widen(name);
    DWORD length = SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr);
    // SearchPathW returns the needed size when the buffer is too small, so a length of MAX_PATH or
    // more means no usable path.
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    return std::wstring(found, length);
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0) kill();
}

std::string ChildProcess::start(const std::vector<std::string>& args, bool quiet) {
    if (args.empty()) return "no program to start";
    const std::wstring program = findOnPath(args[0]);
    if (program.empty()) return "cannot start " + args[0] + ": not found on PATH";

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return lastError("cannot create a pipe");
    // Only the child's end is inherited.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nullOutput = INVALID_HANDLE_VALUE;
    if (quiet) {
        nullOutput = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                 0, nullptr);
    }

    std::wstring line;
    for (const auto& arg : args) {
        if (!line.empty()) line.push_back(L' ');
        appendQuoted(line, widen(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = quiet ? nullOutput : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = quiet ? nullOutput : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // Inheritance is on so the child gets the pipe's read end and the NUL handle; the new process
    // group keeps a console Ctrl+C from reaching the child.
    const BOOL started =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &info);
    // The error text is taken before the CloseHandle calls below, which could change GetLastError.
    const std::string error = started ? "" : lastError("cannot start " + args[0]);
    // The parent keeps only the write end; closing its copy of the read end lets the child see end
    // of input once writeEnd is closed.
    CloseHandle(readEnd);
    if (nullOutput != INVALID_HANDLE_VALUE) CloseHandle(nullOutput);
    if (!started) {
        CloseHandle(writeEnd);
        return error;
    }
    CloseHandle(info.hThread);
    processHandle_ = info.hProcess;
    inputHandle_ = writeEnd;
    pid_ = static_cast<int>(info.dwProcessId);
    return "";
}

bool ChildProcess::write(const void* data, size_t bytes) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        // WriteFile takes a DWORD count, so large buffers go in chunks; a short write just
        // advances and loops.
        const DWORD chunk = bytes > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(inputHandle_), p, chunk, &written, nullptr) ||
            written == 0) {
            return false;
        }
        p += written;
        bytes -= written;
    }
    return true;
}

int ChildProcess::finish() {
    // Closing the input first gives the child end of input, which it may need before it exits, so
    // this comes before the wait.
    if (inputHandle_) CloseHandle(static_cast<HANDLE>(inputHandle_));
    inputHandle_ = nullptr;
    if (pid_ <= 0) return -1;
    WaitForSingleObject(static_cast<HANDLE>(processHandle_), INFINITE);
    DWORD status = 0;
    const BOOL known = GetExitCodeProcess(static_cast<HANDLE>(processHandle_), &status);
    CloseHandle(static_cast<HANDLE>(processHandle_));
    processHandle_ = nullptr;
    pid_ = -1;
    // Returns -1 when no child runs or its exit code cannot be read; a second call also gives -1.
    return known ? static_cast<int>(status) : -1;
}

void ChildProcess::kill() {
    if (inputHandle_) CloseHandle(static_cast<HANDLE>(inputHandle_));
    inputHandle_ = nullptr;
    if (pid_ <= 0) return;
    // The wait makes sure the process has ended before its handle is closed.
    TerminateProcess(static_cast<HANDLE>(processHandle_), 1);
    WaitForSingleObject(static_cast<HANDLE>(processHandle_), INFINITE);
    CloseHandle(static_cast<HANDLE>(processHandle_));
    processHandle_ = nullptr;
    pid_ = -1;
}

bool programOnPath(const std::string& name) {
    // Only bare names are searched; anything with a slash or backslash counts as absent.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) return false;
    return !findOnPath(name).empty();
}

void catchInterrupts() {
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool interrupted() {
    // Exchanging 0 for 0 reads the flag atomically without changing it, so it stays set once
    // raised.
    return InterlockedCompareExchange(&interruptFlag, 0, 0) != 0;
}

}  // namespace platform
