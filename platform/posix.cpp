// SPDX-License-Identifier: MIT
// The system services on Linux and other POSIX systems (and in the browser build).
#include "platform/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <ctime>

namespace orza {

const char PATH_SEPARATORS[] = "/";

void init_standard_streams() {}

bool standard_input_ready() {
    pollfd p{0, POLLIN, 0};
    return poll(&p, 1, 0) > 0;  // POLLHUP (the end of input) counts as ready too
}

size_t read_standard_input(char* buffer, size_t size) {
    for (;;) {
        ssize_t n = read(0, buffer, size);
        if (n > 0) return size_t(n);
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

void steady_clock(uint32_t* seconds, int32_t* millis) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    *seconds = uint32_t(t.tv_sec);
    *millis = int32_t(t.tv_nsec / 1000000);
}

// A FIFO would block at the open, a device (a link to /dev/zero, say) could be read without end,
// and a directory or a socket cannot be read as a file. The descriptor is opened without
// blocking and checked again, so that a file swapped after the first check still cannot block;
// reading then blocks as usual.
std::FILE* open_regular_file(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    int flags = fcntl(fd, F_GETFL);
    std::FILE* f = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        f = fdopen(fd, "r");
    if (!f) close(fd);
    return f;
}

bool program_folder(std::string* folder) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    std::string path(exe, size_t(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    return true;
}

}  // namespace orza
