#pragma once
// A directory of its own for a test that reads and writes real files, and the small helpers
// that fill and read such files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Each instance makes a new, empty directory with a unique name (so tests running in parallel
// never share one) and removes it with everything in it when it goes.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return Directory; }
    std::filesystem::path File(const std::string& name) const { return Directory / name; }

private:
    std::filesystem::path Directory;
};

// Writes text byte for byte (no line-end translation), replacing the file.
void WriteText(const std::filesystem::path& file, const std::string& text);
// The whole file byte for byte, or an empty text when it cannot be read.
std::string ReadText(const std::filesystem::path& file);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
