#include "platform/NameBeside.h"

#include <climits>
#include <cstdint>
#include <unistd.h>

namespace {

constexpr std::size_t HashDigits = 16;

// FNV-1a: small, and the same in every build, so every program on the file agrees.
std::uint64_t NameHash(const std::string& name) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char byte : name) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

std::size_t LongestNameIn(const std::filesystem::path& folder) {
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

std::string NameWithin(const std::string& name, std::size_t room) {
    if (name.size() <= room)
        return name;
    std::size_t kept = room > HashDigits + 1 ? room - HashDigits - 1 : 0;
    // A name cut inside a character would show as damage in every file listing.
    while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept;
    static const char digits[] = "0123456789abcdef";
    std::string hash(HashDigits, '0');
    std::uint64_t value = NameHash(name);
    for (std::size_t i = HashDigits; i-- > 0; value >>= 4)
        hash[i] = digits[value & 0xF];
    return name.substr(0, kept) + "~" + hash;
}
