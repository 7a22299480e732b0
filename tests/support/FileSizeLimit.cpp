#include "FileSizeLimit.h"

#include <csignal>
#include <stdexcept>

#include "ChildProcess.h"

ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t limitBytes) {
    if (getrlimit(RLIMIT_FSIZE, &Saved) != 0)
        throw std::runtime_error("cannot read the file size limit");
    SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit, so that the old one can be put back.
    rlimit limit = Saved;
    limit.rlim_cur = static_cast<rlim_t>(limitBytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("cannot set the file size limit");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, SavedHandler);
}

int RunWithFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& work) {
    return RunInChild([&] {
        try {
            const ScopedFileSizeLimit limit(limitBytes);
            return work();
        } catch (const std::runtime_error&) {
            return 124;
        }
    });
}
