#include "production/ProductionLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/FileLock.h"
#include "platform/FileRead.h"
#include "platform/FileReplacement.h"

namespace {

// One write() of all of text: a short one leaves the line cut, and a second write() for the
// rest could land after another program's line, so it is a failure (ENOSPC where the system
// gives no reason).
int WriteWhole(int fd, std::string_view text)
{
    ssize_t written;
    do {
        written = write(fd, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0)
        return errno;
    return static_cast<std::size_t>(written) == text.size() ? 0 : ENOSPC;
}


// The columns of a log line that say which number passed.
constexpr std::size_t SerialColumn = 4;
constexpr std::size_t ResultColumn = 11;

void NotePassed(const std::vector<std::string>& record, std::set<std::uint64_t>& passed)
{
    if (record.size() <= ResultColumn || record[ResultColumn] != "pass" || record[SerialColumn].empty())
        return;
    std::uint64_t number = 0;
    for (const char c : record[SerialColumn]) {
        if (c < '0' || c > '9' || number > (~std::uint64_t{0} - 9) / 10)
            return;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    passed.insert(number);
}

}  // namespace

std::set<std::uint64_t> PassedSerialNumbers(const std::filesystem::path& file)
{
    std::set<std::uint64_t> passed;
    // A log of years of chips is read whole, once a run.
    const FileReadResult read = ReadWholeFile(file, std::uintmax_t{1} << 32);
    if (read.Problem != FileReadProblem::None)
        return passed;
    if (const auto records = ReadCsvRecords(read.Bytes)) {
        for (const auto& record : *records)
            NotePassed(record, passed);
        return passed;
    }
    // A line spoilt by hand (an unclosed quote) would spoil every line after it: each line is
    // read on its own instead. A passing line holds no line break.
    std::string_view rest(read.Bytes);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (const auto records = ReadCsvRecords(line))
            for (const auto& record : *records)
                NotePassed(record, passed);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return passed;
}

ProductionLog::~ProductionLog() { Close(); }

bool ProductionLog::IsOpen() const
{
    const std::lock_guard<std::mutex> turn(Turn);
    return Descriptor >= 0;
}

void ProductionLog::Close()
{
    const std::lock_guard<std::mutex> turn(Turn);
    if (Descriptor >= 0)
        close(Descriptor);
    Descriptor = -1;
}

std::optional<ProductionProblem> ProductionLog::Problem(const char* message, const char* reason, int error) const
{
    return ProductionProblem{message, LogFile.string(), reason, error != 0 ? std::strerror(error) : ""};
}

std::optional<ProductionProblem> ProductionLog::Open(const std::filesystem::path& file, const LockPatience& patience,
                                                     LockWait wait)
{
    Close();
    const std::lock_guard<std::mutex> turn(Turn);
    LogFile = file;
    const FileReadResult place = CheckFileReadable(file, ~std::uintmax_t{0});
    if (place.Problem == FileReadProblem::Folder || place.Problem == FileReadProblem::NotRegularFile)
        return Problem(ProductionLogNotOpenedMessage, FileReadProblemText(place.Problem), 0);

    const FileLock lock(file, wait, patience);
    if (!lock.Held())
        return LockProblemOf(ProductionLogNotOpenedMessage, LogFile.string(), lock.Error());
    // Non-blocking, so that a pipe put in the file's place since cannot hang the open.
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return Problem(ProductionLogNotOpenedMessage, nullptr, errno);
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return Problem(ProductionLogNotOpenedMessage, FileIsNotRegularMessage, 0);
    }

    int error = 0;
    if (status.st_size == 0) {
        error = WriteWhole(fd, ProductionLogHeader());
        if (error == 0)
            SyncFolder(file.parent_path());
    } else {
        // The last byte, read through a descriptor of its own: ours only appends.
        const int reader = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        char last = '\n';
        if (reader >= 0) {
            if (pread(reader, &last, 1, status.st_size - 1) != 1)
                last = '\n';
            close(reader);
        }
        if (last != '\n')
            error = WriteWhole(fd, "\r\n");
    }
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (error != 0) {
        close(fd);
        return Problem(ProductionLogNotWrittenMessage, nullptr, error);
    }
    Descriptor = fd;
    return std::nullopt;
}

std::optional<ProductionProblem> ProductionLog::Append(const ProductionLogEntry& entry)
{
    const std::string line = ProductionLogLine(entry);
    const std::lock_guard<std::mutex> turn(Turn);
    if (Descriptor < 0)
        return Problem(ProductionLogNotWrittenMessage, nullptr, EBADF);
    int error = WriteWhole(Descriptor, line);
    if (error == 0 && fsync(Descriptor) != 0)
        error = errno;
    if (error != 0)
        return Problem(ProductionLogNotWrittenMessage, nullptr, error);
    return std::nullopt;
}
