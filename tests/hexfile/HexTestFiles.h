#pragma once
// Scratch files for the Intel HEX tests and the helpers that fill and read them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A directory of its own for one test, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string File(const std::string& name) const { return (Path / name).string(); }

private:
    std::filesystem::path Path;
};

void WriteTextFile(const std::string& fileName, const std::string& text);
std::string ReadTextFile(const std::string& fileName);
std::vector<std::uint8_t> ReadBinaryFile(const std::string& fileName);

// One data (or other) record with a correct checksum, as upper-case text without line end.
std::string MakeRecord(unsigned address, unsigned type, const std::vector<std::uint8_t>& data);

// Pseudo-random bytes with some erased 16-byte blocks and runs, the same every time.
std::vector<std::uint8_t> PatternImage(std::size_t length);
