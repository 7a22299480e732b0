#include "ScratchDirectory.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace {

// Tests make read-only directories to provoke write errors; without write permission back
// nothing inside them could be removed.
void AllowRemoval(const std::filesystem::path& directory) {
    std::error_code ignored;
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    for (std::filesystem::directory_iterator it(directory, ignored), end; it != end; it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            AllowRemoval(it->path());
    }
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelorix-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch directory in " + std::filesystem::temp_directory_path().string());
    Directory = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    AllowRemoval(Directory);
    std::error_code ignored;
    std::filesystem::remove_all(Directory, ignored);
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    const std::string text = ReadText(file);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}
