// The output file every tool writes through: what the user named takes the
// bytes (a file whole or not at all, a link's target, a FIFO or device as a
// stream), and every failure is one line with the reason and no leftovers.
#include "platform/OutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder named by process id and test name, cleared before and after the
// test.
class OutputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tarsk-output-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Names in the folder: nothing temporary may stay.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Views the string's bytes without copying, so the string must outlive the span.
    static std::span<const uint8_t> bytes(const std::string& text) {
        return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
    }

    fs::path folder_;
};

TEST_F(OutputFileTest, ARegularFileIsReplacedWholeAndKeepsItsMode) {
    EXPECT_EQ(writeOutputFile(path("a.song"), bytes("new file")), "");
    EXPECT_EQ(read(path("a.song")), "new file");
    struct stat info {};
    // The mode is set to 0640 before the replacement, which must keep it rather than take a
    // default.
    ASSERT_EQ(chmod(path("a.song").c_str(), 0640), 0);
    EXPECT_EQ(writeOutputFile(path("a.song"), bytes("replaced")), "");
    EXPECT_EQ(read(path("a.song")), "replaced");
    ASSERT_EQ(stat(path("a.song").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Only a.song remains, so the replacement left no temporary file behind.
    EXPECT_EQ(names(), std::vector<std::string>{"a.song"});
}

TEST_F(OutputFileTest, ALinkIsFollowedAndStaysALink) {
    fs::create_directories(folder_ / "real");
    // A dangling relative link; the write creates its target through it.
    fs::create_symlink("real/target.wav", folder_ / "link.wav");  // target not there yet
    EXPECT_EQ(writeOutputFile(path("link.wav"), bytes("one")), "");
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.wav"));
    EXPECT_EQ(read(path("real/target.wav")), "one");
    fs::create_symlink("link.wav", folder_ / "chain.wav");  // a link to a link
    // Written through a link to a link, the final target gets the bytes and both links stay links.
    EXPECT_EQ(writeOutputFile(path("chain.wav"), bytes("two")), "");
    EXPECT_TRUE(fs::is_symlink(folder_ / "chain.wav"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.wav"));
    EXPECT_EQ(read(path("real/target.wav")), "two");
    EXPECT_EQ(names(), (std::vector<std::string>{"chain.wav", "link.wav", "real"}));
}

TEST_F(OutputFileTest, AFifoIsStreamedNotReplaced) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    std::string got;
    // The reader opens the FIFO for reading, which the write side needs in order to complete; 1
    // MiB makes the writer block until the reader drains.
    std::thread reader([&] { got = read(path("pipe")); });
    const std::string sent(1 << 20, 'x');  // more than a pipe holds at once
    EXPECT_EQ(writeOutputFile(path("pipe"), bytes(sent)), "");
    reader.join();
    EXPECT_EQ(got.size(), sent.size());
    // The FIFO is still a FIFO, not replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(folder_ / "pipe"));
    EXPECT_EQ(names(), std::vector<std::string>{"pipe"});
}

// /dev/fd/N and /proc/self/fd/N (as /dev/stdout is), named or linked to,
// write to that descriptor.
TEST_F(OutputFileTest, OurOwnDescriptorsAreWrittenThrough) {
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", "link:/dev/fd/"}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // Names the write end of a fresh pipe; in the link case, folder_/out points at /dev/fd/N
        // and that path is used instead.
        std::string name = prefix + std::to_string(ends[1]);
        if (name.rfind("link:", 0) == 0) {
            fs::create_symlink(name.substr(5), folder_ / "out");
            name = path("out");
        }
        EXPECT_EQ(writeOutputFile(name, bytes("through")), "") << name;
        // Closing the write end lets the read return exactly the 7 bytes of "through".
        close(ends[1]);
        char buffer[16] = {};
        EXPECT_EQ(::read(ends[0], buffer, sizeof(buffer)), 7) << name;
        EXPECT_EQ(std::string(buffer), "through");
        close(ends[0]);
    }
}

TEST_F(OutputFileTest, FailuresAreOneLineWithTheReasonAndLeaveNothing) {
    fs::create_directories(folder_ / "dir");
    // /dev/full through a link: were the link replaced, /dev/full stays.
    fs::create_symlink("/dev/full", folder_ / "full");
    struct Case {
        std::string name;
        std::string message;
    };
    // A full device reached through a link, a directory, a missing parent folder and an empty
    // name; each message is one line with the path and the system's reason.
    const Case cases[] = {
        {path("full"), "cannot write '" + path("full") + "': No space left on device"},
        {path("dir"), "cannot write '" + path("dir") + "': Is a directory"},
        {path("missing/x.wav"),
         "cannot write '" + path("missing/x.wav") + "': No such file or directory"},
        {"", "cannot write '': no file name"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writeOutputFile(c.name, bytes("data")), c.message);
    }
    // Only the directory and the link remain, so there are no temporaries and the link to
    // /dev/full was not replaced.
    EXPECT_EQ(names(), (std::vector<std::string>{"dir", "full"}));
    EXPECT_TRUE(fs::is_symlink(folder_ / "full"));
}

TEST_F(OutputFileTest, AnAbandonedOutputLeavesTheOldFile) {
    ASSERT_EQ(writeOutputFile(path("keep.png"), bytes("old")), "");
    {
        // Opened and written but never committed; destroying it without a commit must leave the
        // old bytes.
        OutputFile file;
        ASSERT_EQ(file.open(path("keep.png")), "");
        ASSERT_EQ(file.write(bytes("half")), "");
    }  // never committed
    EXPECT_EQ(read(path("keep.png")), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"keep.png"});
}

TEST_F(OutputFileTest, SameFileSeesThroughLinksAndNames) {
    ASSERT_EQ(writeOutputFile(path("take.mid"), bytes("MThd")), "");
    fs::create_symlink("take.mid", folder_ / "alias.mid");
    // sameFile matches through a link and through '.' and '..' segments in the name.
    EXPECT_TRUE(sameFile(path("take.mid"), path("alias.mid")));
    EXPECT_TRUE(sameFile(path("take.mid"), path("./take.mid")));
    EXPECT_TRUE(sameFile(path("take.mid"),
                         folder_.string() + "/../" + folder_.filename().string() + "/take.mid"));
    // A file that does not exist is never the same, and once it exists it is still a different
    // file.
    EXPECT_FALSE(sameFile(path("take.mid"), path("other.mid")));  // not there
    ASSERT_EQ(writeOutputFile(path("other.mid"), bytes("MThd")), "");
    EXPECT_FALSE(sameFile(path("take.mid"), path("other.mid")));
}

}  // namespace
}  // namespace platform
