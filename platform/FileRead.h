#pragma once
// Reading a whole file that the program keeps its data in (Device.ini, the settings and language
// files, a simulator state file), refusing what cannot be such a file: a folder, a device or a
// pipe (which is never opened: opening a serial port would switch its control lines), and a
// file far larger than any of them can sensibly be.
#include <cstdint>
#include <filesystem>
#include <string>

enum class FileReadProblem { None, Missing, Folder, NotRegularFile, TooLarge, Unreadable };

struct FileReadResult {
    FileReadProblem Problem = FileReadProblem::None;
    int Error = 0;      // the errno value behind Unreadable
    std::string Bytes;  // the whole file when Problem is None
};

// Far above the largest of these files (the largest chip's state is well under 1 MiB).
inline constexpr std::uintmax_t MaxDataFileBytes = 16u * 1024u * 1024u;

FileReadResult ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes = MaxDataFileBytes);
// Opens path for reading, only once stat has found a regular file of at most maxBytes there,
// and checks what was opened again (the name may have been replaced in between); -1 with
// result.Problem set otherwise. The caller closes the descriptor.
int OpenFileForReading(const std::filesystem::path& path, std::uintmax_t maxBytes, FileReadResult& result);
// The problem ReadWholeFile would meet, found without reading the file's contents.
FileReadResult CheckFileReadable(const std::filesystem::path& path, std::uintmax_t maxBytes = MaxDataFileBytes);

// The English text that names a problem, for a message after the file's name ("" for None).
// A caller translates it; for Unreadable the system's reason may follow it.
const char* FileReadProblemText(FileReadProblem problem);

inline constexpr const char* FileIsMissingMessage = "the file does not exist";
inline constexpr const char* FileIsFolderMessage = "this is a folder, not a file";
inline constexpr const char* FileIsNotRegularMessage = "this is not a regular file";
inline constexpr const char* FileIsTooLargeMessage = "the file is larger than 16 MiB";
inline constexpr const char* FileIsUnreadableMessage = "the file cannot be read";
