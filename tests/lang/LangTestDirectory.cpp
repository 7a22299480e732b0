#include "LangTestDirectory.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

LangTestDirectory::LangTestDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelorix-lang-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    Directory = pattern;
}

LangTestDirectory::~LangTestDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(Directory, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(Directory, ignored);
}

void LangTestDirectory::Write(const std::string& name, const std::string& text) const {
    std::ofstream file(File(name), std::ios::binary | std::ios::trunc);
    file << text;
}

std::string LangTestDirectory::Read(const std::string& name) const {
    std::ifstream file(File(name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
