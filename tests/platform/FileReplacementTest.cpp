// Replacing a file through a temporary file and a rename: the old file stays whole whatever
// fails, a reader never sees half a file, and the file keeps what the user set on it.
#include "platform/FileReplacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

class FileReplacementTest : public ::testing::Test {
protected:
    // Every name in the scratch directory, so that a test sees what was left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Scratch.Path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    mode_t Mode(const fs::path& file) const {
        struct stat status {};
        stat(file.c_str(), &status);
        return status.st_mode & 07777;
    }

    ScratchDirectory Scratch;
    fs::path Target = Scratch.File("target.txt");
};

TEST_F(FileReplacementTest, ReplacesOrCreatesTheWholeFile) {
    ASSERT_TRUE(ReplaceFileContents(Target, "first\n").Ok());
    EXPECT_EQ(ReadText(Target), "first\n");
    ASSERT_TRUE(ReplaceFileContents(Target, "x").Ok());
    EXPECT_EQ(ReadText(Target), "x");
    EXPECT_EQ(Names(), std::vector<std::string>{"target.txt"}) << "no temporary file is left behind";
}

// A disk that fills up while the new contents are written: the write fails and the old file is
// still there, byte for byte.
TEST_F(FileReplacementTest, AFullDiskLeavesTheOldFileWhole) {
    const std::string old(4096, 'o');
    WriteText(Target, old);
    const int result = RunWithFileSizeLimit(1000, [&] {
        const FileReplaceResult replaced = ReplaceFileContents(Target, std::string(2000, 'n'));
        return replaced.Ok() ? 0 : replaced.Error == EFBIG ? 1 : 2;
    });
    EXPECT_EQ(result, 1) << "the write must fail with the disk's error";
    EXPECT_EQ(ReadText(Target), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"target.txt"});
}

// A program that has the file open while it is replaced reads the old contents to their end.
TEST_F(FileReplacementTest, AReaderOfTheOldFileKeepsReadingItWhole) {
    const std::string old(100000, 'a');
    WriteText(Target, old);
    std::ifstream reader(Target, std::ios::binary);
    char first[10];
    reader.read(first, sizeof first);
    ASSERT_TRUE(ReplaceFileContents(Target, "new").Ok());
    std::stringstream rest;
    rest << reader.rdbuf();
    EXPECT_EQ(std::string(first, sizeof first) + rest.str(), old);
    EXPECT_EQ(ReadText(Target), "new");
}

TEST_F(FileReplacementTest, KeepsTheTargetsPermissions) {
    WriteText(Target, "old");
    fs::permissions(Target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(ReplaceFileContents(Target, "new").Ok());
    EXPECT_EQ(Mode(Target), 0640u);

    // A new file is made as any other: 0666 less the umask.
    const mode_t mask = umask(022);
    ASSERT_TRUE(ReplaceFileContents(Scratch.File("new.txt"), "n").Ok());
    umask(mask);
    EXPECT_EQ(Mode(Scratch.File("new.txt")), 0644u);
}

TEST_F(FileReplacementTest, ASymbolicLinkIsWrittenThrough) {
    fs::create_directory(Scratch.File("real"));
    WriteText(Scratch.File("real") / "state", "old");
    fs::create_symlink("real/state", Scratch.File("link"));
    fs::create_symlink("link", Scratch.File("link-to-link"));

    ASSERT_TRUE(ReplaceFileContents(Scratch.File("link-to-link"), "new").Ok());
    EXPECT_TRUE(fs::is_symlink(Scratch.File("link")));
    EXPECT_TRUE(fs::is_symlink(Scratch.File("link-to-link")));
    EXPECT_EQ(ReadText(Scratch.File("real") / "state"), "new");
    EXPECT_EQ(FinalLinkTarget(Scratch.File("link-to-link")), Scratch.File("real") / "state");

    // A link to a file that does not exist yet creates that file.
    fs::create_symlink("real/later", Scratch.File("dangling"));
    ASSERT_TRUE(ReplaceFileContents(Scratch.File("dangling"), "made").Ok());
    EXPECT_EQ(ReadText(Scratch.File("real") / "later"), "made");
    EXPECT_TRUE(fs::is_symlink(Scratch.File("dangling")));
}

TEST_F(FileReplacementTest, WhatIsNotAWritableFileIsRefusedAndLeftAlone) {
    fs::create_directory(Scratch.File("folder"));
    EXPECT_EQ(ReplaceFileContents(Scratch.File("folder"), "x").Error, EISDIR);
    EXPECT_TRUE(fs::is_directory(Scratch.File("folder")));

    // A pipe is neither opened (which would wait for a writer) nor replaced.
    ASSERT_EQ(mkfifo(Scratch.File("pipe").c_str(), 0600), 0);
    EXPECT_EQ(ReplaceFileContents(Scratch.File("pipe"), "x").Error, EINVAL);
    EXPECT_TRUE(fs::is_fifo(Scratch.File("pipe")));

    EXPECT_EQ(ReplaceFileContents(Scratch.File("no-such-folder") / "x", "x").Error, ENOENT);

    if (geteuid() != 0) {
        WriteText(Target, "read-only");
        fs::permissions(Target, fs::perms::owner_read);
        EXPECT_EQ(ReplaceFileContents(Target, "x").Error, EACCES);
        EXPECT_EQ(ReadText(Target), "read-only");
    }
    EXPECT_EQ(Names().size(), geteuid() != 0 ? 3u : 2u) << "no temporary file is left behind";
}

// Every name the file system allows can be written, the longest too: the temporary name beside
// it is shortened where the target's own would not leave it room.
TEST_F(FileReplacementTest, EveryNameTheFileSystemAllowsCanBeWritten) {
    for (const std::size_t length : {200u, 219u, 220u, 237u, 238u, 251u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const FileReplaceResult first = ReplaceFileContents(Scratch.File(name), "first");
        ASSERT_TRUE(first.Ok()) << std::strerror(first.Error);
        ASSERT_TRUE(ReplaceFileContents(Scratch.File(name), "second").Ok());
        EXPECT_EQ(ReadText(Scratch.File(name)), "second");
        EXPECT_EQ(Names(), std::vector<std::string>{name}) << "no temporary file is left behind";
        fs::remove(Scratch.File(name));
    }
}

// A process id that is no process's any more.
pid_t GoneProcess() {
    const pid_t child = StartChild([] { return 0; });
    WaitChild(child);
    return child;
}

// A write killed before its rename (during the sync, say) leaves its temporary file; the next
// write to that target removes it, and nothing that may still be in use.
TEST_F(FileReplacementTest, TemporaryFilesOfProgramsThatAreGoneAreRemovedAtTheNextWrite) {
    const std::string gone = std::to_string(GoneProcess());
    const std::string live = std::to_string(getppid());
    const std::string own = std::to_string(getpid());
    const std::vector<std::string> left{".target.txt." + gone + ".0.4711.tmp", ".target.txt." + gone + ".12.9.tmp"};
    const std::vector<std::string> kept{
        ".target.txt." + live + ".0.4711.tmp",  // a program still writing it
        ".target.txt." + own + ".3.1.tmp",      // this one, on another thread
        ".other.txt." + gone + ".0.1.tmp",      // another target's
        ".target.txt.x" + gone + ".0.1.tmp",    // not a name of ours
        ".target.txt." + gone + ".0.tmp",
        ".target.txt." + gone + ".0.1.2.tmp",
        ".target.txt." + gone + ".0.1.tmp.bak",
        "target.txt." + gone + ".0.1.tmp",
    };
    for (const auto& name : left) WriteText(Scratch.File(name), "half");
    for (const auto& name : kept) WriteText(Scratch.File(name), "in use");

    ASSERT_TRUE(ReplaceFileContents(Target, "new").Ok());
    std::vector<std::string> expected = kept;
    expected.push_back("target.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

}  // namespace
