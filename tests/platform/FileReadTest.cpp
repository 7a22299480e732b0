// Reading a data file whole, and refusing what cannot be one.
#include "platform/FileRead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

TEST(FileReadTest, EachKindOfPlaceGivesItsOwnAnswer) {
    ScratchDirectory scratch;
    WriteText(scratch.File("small.ini"), "[A]\nB=1\n");
    fs::create_directory(scratch.File("folder.ini"));
    ASSERT_EQ(mkfifo(scratch.File("pipe.ini").c_str(), 0600), 0);
    fs::create_symlink("small.ini", scratch.File("link.ini"));
    // A sparse file: large to the system, cheap to make.
    {
        std::ofstream huge(scratch.File("huge.ini"));
    }
    fs::resize_file(scratch.File("huge.ini"), MaxDataFileBytes + 1);

    struct Case {
        fs::path Path;
        FileReadProblem Problem;
        const char* Bytes;
    };
    const Case cases[] = {
        {scratch.File("small.ini"), FileReadProblem::None, "[A]\nB=1\n"},
        {scratch.File("link.ini"), FileReadProblem::None, "[A]\nB=1\n"},
        {scratch.File("missing.ini"), FileReadProblem::Missing, ""},
        {scratch.File("small.ini") / "below-a-file", FileReadProblem::Missing, ""},
        {scratch.File("folder.ini"), FileReadProblem::Folder, ""},
        // Neither is opened: a pipe would wait for a writer, a serial port would switch its lines.
        {scratch.File("pipe.ini"), FileReadProblem::NotRegularFile, ""},
        {"/dev/null", FileReadProblem::NotRegularFile, ""},
        {scratch.File("huge.ini"), FileReadProblem::TooLarge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path.string());
        const FileReadResult read = ReadWholeFile(c.Path);
        EXPECT_EQ(read.Problem, c.Problem);
        EXPECT_EQ(read.Bytes, c.Bytes);
        EXPECT_EQ(CheckFileReadable(c.Path).Problem, c.Problem);
    }
    EXPECT_EQ(ReadWholeFile(scratch.File("small.ini"), 7).Problem, FileReadProblem::TooLarge);
    EXPECT_EQ(ReadWholeFile(scratch.File("small.ini"), 8).Bytes, "[A]\nB=1\n");
}

TEST(FileReadTest, AFileThatCannotBeReadSaysWhy) {
    ScratchDirectory scratch;
    // Links that go round in a circle stop root as well as anybody.
    fs::create_symlink("b.state", scratch.File("a.state"));
    fs::create_symlink("a.state", scratch.File("b.state"));
    FileReadResult read = ReadWholeFile(scratch.File("a.state"));
    EXPECT_EQ(read.Problem, FileReadProblem::Unreadable);
    EXPECT_EQ(read.Error, ELOOP);
    EXPECT_STREQ(FileReadProblemText(read.Problem), FileIsUnreadableMessage);

    if (geteuid() == 0) return;  // permissions do not stop root
    WriteText(scratch.File("secret.state"), "x");
    fs::permissions(scratch.File("secret.state"), fs::perms::owner_write);
    read = ReadWholeFile(scratch.File("secret.state"));
    EXPECT_EQ(read.Problem, FileReadProblem::Unreadable);
    EXPECT_EQ(read.Error, EACCES);
}

}  // namespace
