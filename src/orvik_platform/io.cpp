#include "orvik_platform/io.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace orvik::platform {

bool write_all(int fd, std::string_view text) noexcept {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void ignore_sigpipe() noexcept {
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace orvik::platform
