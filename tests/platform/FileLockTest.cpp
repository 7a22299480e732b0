// The lock that serialises programs working on one file.
#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include <unistd.h>

#include "platform/FileReplacement.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

// While this program holds the lock of heldPath, a second program that asks for the lock of
// askedPath must wait; it gets the lock once the first lets go. The second program starts
// before the lock is taken: a child made later would share the held lock's descriptor.
void ExpectSecondProgramWaits(const fs::path& heldPath, const fs::path& askedPath, const fs::path& marker,
                              const std::function<void()>& whileHeld) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t second = StartChild([&] {
        close(go[1]);
        char byte = 0;
        if (read(go[0], &byte, 1) != 1) return 2;
        FileLock lock(askedPath);
        if (!lock.Held()) return 1;
        WriteText(marker, "got it");
        return 0;
    });
    close(go[0]);
    std::optional<FileLock> held(std::in_place, heldPath);
    EXPECT_TRUE(held->Held()) << held->Error();
    whileHeld();
    EXPECT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    // Time enough for the second program to take a lock that nobody holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(marker)) << "the second program took a lock that was held";
    held.reset();
    EXPECT_EQ(WaitChild(second), 0);
    EXPECT_EQ(ReadText(marker), "got it");
}

TEST(FileLockTest, ASecondProgramWaitsEvenWhenTheFileIsReplacedMeanwhile) {
    ScratchDirectory scratch;
    const fs::path file = scratch.File("language.enu");
    WriteText(file, "[Default]\n");
    ExpectSecondProgramWaits(file, file, scratch.File("marker"),
                             [&] { ASSERT_TRUE(ReplaceFileContents(file, "[Default]\nA=A\n").Ok()); });
}

TEST(FileLockTest, ALinkAndTheFileItNamesShareOneLock) {
    ScratchDirectory scratch;
    fs::create_symlink("chip.state", scratch.File("link.state"));
    // Neither file exists yet: the lock is there before the first write.
    ExpectSecondProgramWaits(scratch.File("link.state"), scratch.File("chip.state"), scratch.File("marker"), [] {});
    EXPECT_FALSE(fs::exists(scratch.File("chip.state")));
}

// A program that must not wait (a window would hang before it shows) is refused at once while
// the lock is held, and gets it once it is free.
TEST(FileLockTest, ALockThatMustNotWaitIsRefusedWhileHeldElsewhere) {
    ScratchDirectory scratch;
    const fs::path file = scratch.File("chip.state");
    std::optional<FileLock> held(std::in_place, file);
    ASSERT_TRUE(held->Held());
    const FileLock refused(file, LockWait::Refuse);
    EXPECT_FALSE(refused.Held());
    EXPECT_EQ(refused.Error(), EWOULDBLOCK);
    held.reset();
    const FileLock free(file, LockWait::Refuse);
    EXPECT_TRUE(free.Held()) << free.Error();
}

TEST(FileLockTest, APlaceWhereNoLockCanBeMadeSaysWhy) {
    ScratchDirectory scratch;
    EXPECT_EQ(FileLock(scratch.File("no-such-folder") / "x.ini").Error(), ENOENT);
    // A folder or a device is no file to replace: no lock file is made beside it.
    fs::create_directory(scratch.File("folder"));
    EXPECT_EQ(FileLock(scratch.File("folder")).Error(), EISDIR);
    EXPECT_EQ(FileLock(scratch.Path() / "").Error(), EISDIR);
    EXPECT_FALSE(FileLock("/dev/null").Held());
    EXPECT_FALSE(fs::exists("/dev/null.lock"));
    EXPECT_FALSE(fs::exists(scratch.File("folder.lock")));
}

}  // namespace
