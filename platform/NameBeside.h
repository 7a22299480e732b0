#pragma once
// Names of the files this program keeps beside a file (its lock file, its temporary files) that
// the file system accepts however long the file's own name is. A name that leaves room keeps
// itself in full; a longer one is cut and a hash of the whole name added, so that two long
// names that begin alike still get names of their own, and every program finds the same name.
#include <cstddef>
#include <filesystem>
#include <string>

// The longest name, in bytes, that folder accepts (255 where the system cannot say).
std::size_t LongestNameIn(const std::filesystem::path& folder);

// name itself when it has at most room bytes; else its start, "~" and 16 hex digits of a hash
// of the whole name, room bytes in all (never a UTF-8 character cut in two).
std::string NameWithin(const std::string& name, std::size_t room);
