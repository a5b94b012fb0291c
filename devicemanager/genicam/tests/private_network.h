// Moves the calling process into a network namespace of its own with only the loopback interface up, so GigE Vision
// traffic of a test (discovery broadcasts included) never leaves the machine. Call it before any thread exists.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tzdm::genicam::testsupport {

/// Empty when the process now runs in its own network namespace; otherwise what went wrong.
inline std::string enterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) {
        return std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::string("socket failed: ") + std::strerror(errno);
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string problem;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        problem = std::string("SIOCGIFFLAGS failed: ") + std::strerror(errno);
    } else {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) {
            problem = std::string("cannot bring lo up: ") + std::strerror(errno);
        }
    }
    ::close(fd);
    return problem;
}

} // namespace tzdm::genicam::testsupport
