#include "platform/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

FileReadResult Problem(FileReadProblem problem, int error = 0) {
    return {problem, error, {}};
}

// What stat tells of path; None when it is a regular file of a sensible size.
FileReadResult Inspect(const struct stat& status, std::uintmax_t maxBytes) {
    if (S_ISDIR(status.st_mode))
        return Problem(FileReadProblem::Folder);
    if (!S_ISREG(status.st_mode))
        return Problem(FileReadProblem::NotRegularFile);
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes)
        return Problem(FileReadProblem::TooLarge);
    return {};
}

FileReadResult StatProblem(int error) {
    return error == ENOENT || error == ENOTDIR ? Problem(FileReadProblem::Missing)
                                               : Problem(FileReadProblem::Unreadable, error);
}

}  // namespace

int OpenFileForReading(const std::filesystem::path& path, std::uintmax_t maxBytes, FileReadResult& result) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        result = StatProblem(errno);
        return -1;
    }
    result = Inspect(status, maxBytes);
    if (result.Problem != FileReadProblem::None)
        return -1;
    // O_NONBLOCK: should a pipe take the file's place after the stat, the open does not wait.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        result = StatProblem(errno);
        return -1;
    }
    if (fstat(fd, &status) != 0 || (result = Inspect(status, maxBytes)).Problem != FileReadProblem::None) {
        if (result.Problem == FileReadProblem::None)
            result = Problem(FileReadProblem::Unreadable, errno);
        close(fd);
        return -1;
    }
    return fd;
}

FileReadResult CheckFileReadable(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    FileReadResult result;
    const int fd = OpenFileForReading(path, maxBytes, result);
    if (fd >= 0)
        close(fd);
    return result;
}

FileReadResult ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    FileReadResult result;
    const int fd = OpenFileForReading(path, maxBytes, result);
    if (fd < 0)
        return result;
    // Read to the end, not to the size stat gave: the file may still grow, but never past the
    // limit.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = Problem(FileReadProblem::Unreadable, errno);
            break;
        }
        if (got == 0)
            break;
        if (result.Bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            result = Problem(FileReadProblem::TooLarge);
            break;
        }
        result.Bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return result;
}

const char* FileReadProblemText(FileReadProblem problem) {
    switch (problem) {
    case FileReadProblem::None: return "";
    case FileReadProblem::Missing: return FileIsMissingMessage;
    case FileReadProblem::Folder: return FileIsFolderMessage;
    case FileReadProblem::NotRegularFile: return FileIsNotRegularMessage;
    case FileReadProblem::TooLarge: return FileIsTooLargeMessage;
    case FileReadProblem::Unreadable: return FileIsUnreadableMessage;
    }
    return "";
}
