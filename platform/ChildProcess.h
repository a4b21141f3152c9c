#pragma once
// Starting another program with a pipe to its standard input (for the
// capture tool's video encoder), and noticing Ctrl-C.
//
// Programs are started from an argument list, never through a shell, so no
// argument can change which program runs or what it does.

#include <string>
#include <vector>

namespace platform {

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts args[0] (looked up on PATH) with args; its standard input reads
    // what write sends. Its output goes to ours unless quiet. "" or the error.
    std::string start(const std::vector<std::string>& args, bool quiet);

    // Writes all bytes to the child's input; false once the child is gone.
    bool write(const void* data, size_t bytes);

    // Closes the child's input and waits for it; its exit status, or -1.
    int finish();

    // Stops the child at once and reaps it.
    void kill();

  private:
    int pid_ = -1;
    int input_ = -1;
    // Where processes are handles, not numbers (Windows).
    void* processHandle_ = nullptr;
    void* inputHandle_ = nullptr;
};

// True when a program of that name is on PATH.
bool programOnPath(const std::string& name);

// After this, Ctrl-C (SIGINT) and SIGTERM only set a flag that interrupted()
// reads, so long work can stop cleanly.
void catchInterrupts();
bool interrupted();

}  // namespace platform
