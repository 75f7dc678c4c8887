/*
 * Each server binds a non-blocking datagram socket named after its id with the .wake extension in
 * the installation's run folder. A producer on the same machine wakes all of them by sending one
 * byte to every such socket. Drain empties the socket so the next poll waits for new bytes. The
 * bytes carry nothing; only their arrival matters.
 */
#include "server/moxOutboxWakeup.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/app/Installation.h"

namespace {

namespace fs = std::filesystem;

fs::path RunFolder() { return korva::host::Installation::Home() / "run"; }

bool ToAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero, so a path as long as the field is refused.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

CmoxOutboxWakeup::CmoxOutboxWakeup(const std::string& serverId) {
    std::error_code ec;
    fs::create_directories(RunFolder(), ec);
    m_path = (RunFolder() / (serverId + ".wake")).string();
    sockaddr_un address;
    if (!ToAddress(m_path, address))
        throw std::system_error(ENAMETOOLONG, std::generic_category(), "the wake-up socket path " + m_path);
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    ::unlink(m_path.c_str());
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw std::system_error(error, std::generic_category(), "bind " + m_path);
    }
}

CmoxOutboxWakeup::~CmoxOutboxWakeup() {
    ::close(m_fd);
    ::unlink(m_path.c_str());
}

void CmoxOutboxWakeup::Drain() noexcept {
    char buffer[64];
    // Reads until recv fails, which on this non-blocking socket means it is empty; several
    // wake-ups collapse into one.
    while (::recv(m_fd, buffer, sizeof buffer, 0) > 0) {
    }
}

void CmoxOutboxWakeup::WakeLocalServers() noexcept {
    std::error_code ec;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // An error listing the folder goes into ec and ends the loop quietly.
    for (const auto& entry : fs::directory_iterator(RunFolder(), ec)) {
        if (entry.path().extension() != ".wake") continue;
        sockaddr_un address;
        if (!ToAddress(entry.path().string(), address)) continue;
        const char byte = 1;
        // ECONNREFUSED means no socket is bound to that file any more, so the file is removed;
        // other errors, such as a full queue, are ignored, since a byte already waiting will wake
        // the server.
        if (::sendto(fd, &byte, 1, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 &&
            errno == ECONNREFUSED)
            fs::remove(entry.path(), ec);  // its server is gone
    }
    ::close(fd);
}
