// The lock that serialises programs working on one file.
#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <optional>
#include <thread>

#include <unistd.h>

#include "platform/Clock.h"
#include "platform/FileReplacement.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ReadOnlyLockPlace.h"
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

// A wait for a lock held elsewhere is told once, ends when asked to, and takes the lock once
// the other program lets go. The pauses pass on a virtual clock: nothing here waits for time.
TEST(FileLockTest, AWaitIsToldOnceAndEndsWhenGivenUp) {
    ScratchDirectory scratch;
    const fs::path file = scratch.File("chip.state");
    LockHolder holder(file);
    ASSERT_TRUE(holder.Holding());
    VirtualClock clock;
    int told = 0;
    int asked = 0;
    LockPatience patience{[&] { ++told; }, [&] { return ++asked == 5; }, &clock};
    const FileLock lock(file, LockWait::Wait, patience);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(lock.Error(), ECANCELED);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(asked, 5);
    EXPECT_GT(clock.TotalSleptMs(), 0) << "the tries must be apart";
}

TEST(FileLockTest, AWaitTakesTheLockOnceTheOtherProgramLetsGo) {
    ScratchDirectory scratch;
    const fs::path file = scratch.File("chip.state");
    LockHolder holder(file);
    ASSERT_TRUE(holder.Holding());
    VirtualClock clock;
    int told = 0;
    // The holder is let go when the wait is told; the wait then ends with the lock.
    LockPatience patience{[&] { ++told; holder.Release(); }, [] { return false; }, &clock};
    const FileLock lock(file, LockWait::Wait, patience);
    EXPECT_TRUE(lock.Held()) << lock.Error();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(holder.Result(), 0);
    // A lock that is free is taken without a word.
    const fs::path other = scratch.File("other.state");
    told = 0;
    EXPECT_TRUE(FileLock(other, LockWait::Wait, patience).Held());
    EXPECT_EQ(told, 0);
}

TEST(FileLockTest, OnAReadOnlyFileSystemTheReasonIsThatNoLockFileCanBeMade) {
    ScratchDirectory scratch;
    WriteText(scratch.File("chip.state"), "kept");
    WriteText(scratch.File("locked.state.lock"), "");
    std::optional<ReadOnlyLockPlace> readOnly(std::in_place);
    const FileLock missing(scratch.File("chip.state"));
    // A lock file made before the file system was made read-only still takes the lock.
    const FileLock existing(scratch.File("locked.state"));
    readOnly.reset();
    EXPECT_FALSE(missing.Held());
    EXPECT_EQ(missing.Error(), EROFS);
    EXPECT_TRUE(existing.Held()) << existing.Error();
}

// No empty lock file stays beside the user's file once the lock is let go.
TEST(FileLockTest, TheLockFileGoesWithTheLock) {
    ScratchDirectory scratch;
    const fs::path file = scratch.File("serial.txt");
    {
        const FileLock held(file);
        ASSERT_TRUE(held.Held());
        EXPECT_TRUE(fs::exists(LockFileOf(file)));
    }
    EXPECT_FALSE(fs::exists(LockFileOf(file)));
    // One that a killed program left is taken, and goes too.
    WriteText(LockFileOf(file), "");
    { const FileLock held(file); }
    EXPECT_FALSE(fs::exists(LockFileOf(file)));
}

// A program that waits for the lock holds the lock file the holder removes as it lets go: once it
// has the lock of that file it finds the name no longer the file's, and takes the lock anew on the
// lock file of that name. So a third program is refused while it holds the lock, and no two
// programs ever hold it at once.
TEST(FileLockTest, AProgramThatWaitedHoldsTheLockThatOthersSee) {
    ScratchDirectory scratch;
    const fs::path file = scratch.File("serial.txt");
    const fs::path marker = scratch.File("marker");
    // Each program a process of its own: this one holds no lock, so that the children made here
    // share none of its descriptors. The second is made first, so that it shares none of the
    // first's pipes either; it asks for the lock once told to.
    int go[2], release[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t second = StartChild([&] {
        close(go[1]);
        close(release[1]);
        char byte = 0;
        if (read(go[0], &byte, 1) != 1) return 3;
        const FileLock lock(file);
        if (!lock.Held()) return 1;
        WriteText(marker, "holding");
        return read(release[0], &byte, 1) == 1 ? 0 : 2;
    });
    close(go[0]);
    close(release[0]);
    LockHolder first(file);
    ASSERT_TRUE(first.Holding());
    // Its wait opens the lock file that is about to go.
    EXPECT_EQ(write(go[1], "g", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    first.Release();
    EXPECT_EQ(first.Result(), 0);
    for (int i = 0; i < 300 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(marker)) << "the second program never took the lock";
    {
        const FileLock third(file, LockWait::Refuse);
        EXPECT_FALSE(third.Held()) << "two programs hold the lock at once";
        EXPECT_EQ(third.Error(), EWOULDBLOCK);
        EXPECT_TRUE(fs::exists(LockFileOf(file)));
    }
    EXPECT_EQ(write(release[1], "r", 1), 1);
    close(release[1]);
    close(go[1]);
    EXPECT_EQ(WaitChild(second), 0);
    EXPECT_FALSE(fs::exists(LockFileOf(file)));
}

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// Every name the file system allows gets a lock: one that leaves room for ".lock" keeps the
// name users know, a longer one gets a shorter name of its own, the same for every program.
TEST(FileLockTest, EveryNameTheFileSystemAllowsCanBeLocked) {
    ScratchDirectory scratch;
    const std::size_t longest = 255;
    struct Case {
        std::string Name;
        bool KeepsItsName;
    };
    const std::string start(240, 's');
    const std::vector<Case> cases{
        {"chip.state", true},
        {std::string(longest - 5, 'a'), true},
        {std::string(longest - 4, 'b'), false},
        {std::string(longest, 'c'), false},
        {start + std::string(longest - 240, 'x'), false},
        {start + std::string(longest - 240, 'y'), false},
        // A cut through a character of several bytes keeps the name valid UTF-8.
        {std::string(52, 'd') + Repeated("\u00E9", 100), false},
    };
    std::vector<fs::path> lockFiles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name.size());
        const fs::path file = scratch.File(c.Name);
        const FileLock held(file);
        ASSERT_TRUE(held.Held()) << std::strerror(held.Error());
        // A second lock on the same name is the same lock.
        EXPECT_EQ(FileLock(file, LockWait::Refuse).Error(), EWOULDBLOCK);
        const fs::path lockFile = LockFileOf(file);
        EXPECT_TRUE(fs::exists(lockFile));
        EXPECT_LE(lockFile.filename().string().size(), longest);
        if (c.KeepsItsName) {
            EXPECT_EQ(lockFile.filename().string(), c.Name + ".lock");
        }
        lockFiles.push_back(lockFile);
    }
    // Two long names that begin alike have locks of their own.
    EXPECT_NE(lockFiles[4], lockFiles[5]);
    EXPECT_EQ(lockFiles[6].filename().string().find("\xC3~"), std::string::npos) << "a character cut in two";
}

}  // namespace
