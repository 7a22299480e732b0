#pragma once
// A simulated socket's chip file as the socket watches it (sim/SimChipFolder.h): a file that
// appears is a chip plugged in, one that goes is a chip pulled out, another file in its place
// (a new inode, or the same one rewritten) is another chip. The file last taken or written is
// held open, so that while it is no new file can get its inode: a chip pulled out and another
// plugged in within one tick of the file clock still shows as another file. What a run wrote is
// written back only while the file is still the one taken; a chip whose file has gone or was
// replaced meanwhile was pulled out, and its file is no longer its own.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// A file as stat saw it: a file made anew or renamed into place is another inode, and one
// rewritten in place has another time or size.
struct SimFileStamp {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t Size = 0;
    bool operator==(const SimFileStamp&) const = default;
};

class SimChipFile {
public:
    explicit SimChipFile(std::filesystem::path file);
    ~SimChipFile();
    SimChipFile(const SimChipFile&) = delete;
    SimChipFile& operator=(const SimChipFile&) = delete;

    const std::filesystem::path& Path() const { return File; }

    // True when the file is not the one last taken or written: another one, a new one, or none.
    bool Changed() const;

    // The file as it is now, which is then the one held: its bytes, or nothing where there is
    // no file or it cannot be read (Refused: there is one, but it cannot be read, or it is too
    // large or no regular file). A file that could not be opened is not looked at again until it
    // changes.
    struct Taken {
        std::optional<std::string> Bytes;
        bool Refused = false;
    };
    Taken Take();

    // Writes the chip back through write (given the path; it replaces the file whole), where
    // the file is still the one taken; the new file is then the one held. False when the file
    // has changed meanwhile or the write failed.
    bool WriteBack(const std::function<bool(const std::filesystem::path&)>& write);
    // Holds no file: the next look takes the file there is as a chip plugged in.
    void Forget() { Hold(-1); }

private:
    void Hold(int fd);

    std::filesystem::path File;
    int HeldFile = -1;
    std::optional<SimFileStamp> Loaded;
};
