// The file watch as live reload uses it: writes, renames into the folder, and
// nothing reported twice or before it happens; both backends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/FileWatch.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Creates or truncates the file; out closes at scope end, so the write is complete when the
// function returns.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The parameter picks the backend: true for polling, false for native, and every test runs on
// both.
struct FileWatchTest : ::testing::TestWithParam<bool> {
    void SetUp() override {
        // The seed and a hash of the thread id keep the roots of runs apart.
        root = fs::temp_directory_path() /
               ("tarsk-watch-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
        fs::remove_all(root);
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
        writeFile(root / "a" / "x.fs", "one");
        // The third folder does not exist when the watch opens; it must be reported as a problem
        // and watched once it is made.
        const std::vector<std::string> folders = {(root / "a").string(), (root / "b").string(),
                                                  (root / "missing").string()};
        watch = GetParam() ? openPollingFileWatch(folders) : openFileWatch(folders);
    }
    void TearDown() override { fs::remove_all(root); }

    // Polling compares modification times: give the clock a step.
    void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

    fs::path root;
    std::unique_ptr<FileWatch> watch;
};

TEST_P(FileWatchTest, ReportsWritesAndRenamesOnceEach) {
    // A fresh watch reports nothing, not even x.fs, which was written before it opened.
    EXPECT_TRUE(watch->takeChanges().empty());
    settle();
    writeFile(root / "a" / "x.fs", "two, longer");
    // Written under a temporary name and renamed in, as a save does; only the final name is
    // asserted.
    writeFile(root / "b" / "tmp", "song");
    fs::rename(root / "b" / "tmp", root / "b" / "show.song");
    const std::vector<std::string> changes = watch->takeChanges();
    // Reported as the watched folder + "/" + name, on every system.
    const std::string x = (root / "a").string() + "/x.fs";
    const std::string song = (root / "b").string() + "/show.song";
    EXPECT_NE(std::find(changes.begin(), changes.end(), x), changes.end());
    EXPECT_NE(std::find(changes.begin(), changes.end(), song), changes.end());
    EXPECT_EQ(std::count(changes.begin(), changes.end(), x), 1);
    // Changes come back sorted, and takeChanges empties the queue, so a second call returns
    // nothing.
    EXPECT_TRUE(std::is_sorted(changes.begin(), changes.end()));
    EXPECT_TRUE(watch->takeChanges().empty());
}

TEST_P(FileWatchTest, SubfoldersAndUnwatchedFoldersAreNotReported) {
    fs::create_directories(root / "a" / "sub");
    fs::create_directories(root / "c");
    settle();
    // A write in a subfolder of a watched folder and one in an unwatched folder must both be
    // ignored.
    writeFile(root / "a" / "sub" / "y.fs", "y");
    writeFile(root / "c" / "z.fs", "z");
    EXPECT_TRUE(watch->takeChanges().empty());
}

TEST_P(FileWatchTest, AFolderRemovedAndMadeAgainIsWatchedAgain) {
    // As a checkout or an rsync does it: the folder goes, comes back with the
    // files, and later saves (through a rename, as editors save) still count.
    const std::string a = (root / "a").string();
    EXPECT_TRUE(watch->takeChanges().empty());
    const std::vector<std::string> atStart = watch->takeProblems();
    ASSERT_EQ(atStart.size(), 1u) << "the missing folder, told once";
    // rfind at position 0 checks that the problem begins with the folder's path followed by ': not
    // watched'.
    EXPECT_EQ(atStart[0].rfind((root / "missing").string() + ": not watched", 0), 0u) << atStart[0];

    fs::remove_all(root / "a");
    // Drains whatever the removal reported, so the next take shows only the recreation.
    watch->takeChanges();
    settle();
    fs::create_directories(root / "a");
    writeFile(root / "a" / "x.fs", "back");
    std::vector<std::string> changes = watch->takeChanges();
    EXPECT_NE(std::find(changes.begin(), changes.end(), a + "/x.fs"), changes.end());
    bool toldBack = false;
    // The recreation is reported as the problem line '<folder>: watched again'.
    for (const std::string& problem : watch->takeProblems()) {
        toldBack = toldBack || problem == a + ": watched again";
    }
    EXPECT_TRUE(toldBack);

    settle();
    writeFile(root / "a" / "new.tmp", "saved");
    fs::rename(root / "a" / "new.tmp", root / "a" / "x.fs");
    changes = watch->takeChanges();
    EXPECT_NE(std::find(changes.begin(), changes.end(), a + "/x.fs"), changes.end());

    // The missing folder, made now, is watched from then on.
    fs::create_directories(root / "missing");
    // Drains the creation of the folder itself before the file is written.
    watch->takeChanges();
    settle();
    writeFile(root / "missing" / "y.fs", "y");
    changes = watch->takeChanges();
    EXPECT_NE(std::find(changes.begin(), changes.end(), (root / "missing").string() + "/y.fs"),
              changes.end());
    // At most one more problem may appear here; a repeat of an earlier one would break this.
    EXPECT_TRUE(watch->takeProblems().size() <= 1u) << "each problem told once";
}

// Labels the instances Native and Polling in the test output.
INSTANTIATE_TEST_SUITE_P(Backends, FileWatchTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Polling" : "Native"; });

}  // namespace
}  // namespace platform
