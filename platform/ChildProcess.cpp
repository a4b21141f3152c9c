/*
 * Starts a program with fork and execvp, making the read end of a pipe its standard input, so the
 * parent can stream bytes in, then close the pipe and reap the child or kill it. pid_ and input_
 * hold the state: start sets both, finish and kill reset both to -1, and the destructor kills a
 * child still running. A sigaction handler turns SIGINT and SIGTERM into a flag for polling.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

volatile sig_atomic_t interruptFlag = 0;

void onInterrupt(int) {
    interruptFlag = 1;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0) kill();
}

std::string ChildProcess::start(const std::vector<std::string>& args, bool quiet) {
    if (args.empty()) return "no program to start";
    int fds[2];
    if (pipe(fds) != 0) return std::string("cannot create a pipe: ") + std::strerror(errno);
    std::vector<char*> argv;
    // The pointers refer to the strings in args; fork gives the child its own copy of that memory,
    // so they stay valid for execvp.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::string("cannot start ") + args[0] + ": " + std::strerror(errno);
    }
    if (pid == 0) {
        // Its own process group: Ctrl-C reaches only us, and we stop it cleanly.
        setpgid(0, 0);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (quiet) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
        }
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; _exit leaves unflushed the stdio buffers copied from the
        // parent.
        _exit(127);
    }
    close(fds[0]);
    pid_ = pid;
    input_ = fds[1];
    // A child that dies must not kill us with SIGPIPE; write reports it instead.
    signal(SIGPIPE, SIG_IGN);
    return "";
}

bool ChildProcess::write(const void* data, size_t bytes) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t n = ::write(input_, p, bytes);
        // Retries a write interrupted by a signal; a short write advances p and loops until every
        // byte is sent.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

int ChildProcess::finish() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A child ended by a signal has no exit code, so -1 is returned.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::kill() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

bool programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return false;
    std::string dirs = path;
    size_t start = 0;
    // Using <= visits the entry after the last colon, including an empty one at the end.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

void catchInterrupts() {
    struct sigaction action {};
    // No SA_RESTART flag is set, so blocking calls that the signal interrupts fail with EINTR;
    // write, finish and kill retry in that case.
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() {
    return interruptFlag != 0;
}

}  // namespace platform
