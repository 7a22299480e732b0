#include "ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

pid_t StartChild(const std::function<int()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        int result = 125;
        try {
            result = work();
        } catch (...) {
            result = 126;
        }
        // _exit: the child must not run the parent's exit handlers or flush its buffers again.
        _exit(result);
    }
    return child;
}

int WaitChild(pid_t child) {
    if (child < 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunInChild(const std::function<int()>& work) {
    return WaitChild(StartChild(work));
}
