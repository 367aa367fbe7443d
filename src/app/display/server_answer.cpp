/*
 * Finds out whether an X server answers within a time limit, so that a caller can avoid a blocking
 * XOpenDisplay on a silent one. askXServer splits the display name, connects by local socket or
 * TCP, sends a connection setup and polls for a reply. The waits for the connection and for the
 * reply share one deadline. The connected socket is handed back in probe for the caller to close.
 */
#include "tl/app/display/server_answer.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace tl {
namespace {

using Clock = std::chrono::steady_clock;

// X servers listen on TCP port 6000 + the display number.
constexpr int kXTcpPortBase = 6000;

// Never negative, because poll takes a negative timeout as a wait without end; 0 makes it check
// once and return.
int remainingMilliseconds(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A non-blocking connect, finished within the deadline; -1 when it fails.
int connectBefore(int domain, const sockaddr* address, socklen_t length,
                  Clock::time_point deadline) {
  const int fd = ::socket(domain, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, address, length) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd ready{fd, POLLOUT, 0};
    // A writable socket only means that the connect has finished; SO_ERROR tells whether it
    // succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    if (::poll(&ready, 1, remainingMilliseconds(deadline)) == 1 &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
      return fd;
  }
  ::close(fd);
  return -1;
}

int connectLocal(const std::string& number, Clock::time_point deadline) {
  const std::string path = "/tmp/.X11-unix/X" + number;
  // The abstract name first, as Xlib on Linux tries it, then the file.
  for (const bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // Every byte of an abstract name counts, so the length must be exact. For display 0 the path
    // has 17 characters; a leading zero byte (abstract) or a trailing one (file) makes 18 either
    // way.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               path.size() + (abstract ? 0 : 1));
    const int fd = connectBefore(AF_UNIX, reinterpret_cast<sockaddr*>(&address), length, deadline);
    if (fd >= 0) return fd;
  }
  return -1;
}

int connectTcp(const std::string& host, const std::string& number, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Display 10 gives port 6010. askXServer passes at most five digits, so stoi cannot throw here.
  const std::string port = std::to_string(kXTcpPortBase + std::stoi(number));
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next)
    fd = connectBefore(a->ai_family, a->ai_addr, a->ai_addrlen, deadline);
  ::freeaddrinfo(found);
  return fd;
}

}  // namespace

ServerAnswer askXServer(const std::string& name, std::chrono::milliseconds limit, int& probe) {
  // Set before any return, so the caller can test probe >= 0 whatever the answer.
  probe = -1;
  const std::size_t colon = name.rfind(':');
  if (colon == std::string::npos) return ServerAnswer::Unknown;
  const std::string host = name.substr(0, colon);
  std::string number = name.substr(colon + 1);
  // Drops the screen: "localhost:10.0" leaves "10". Without a dot, find gives npos and the whole
  // number stays.
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.size() > 5 ||
      number.find_first_not_of("0123456789") != std::string::npos ||
      host.find('/') != std::string::npos || (colon > 0 && name[colon - 1] == ':'))
    return ServerAnswer::Unknown;  // DECnet, launchd paths and the like

  const Clock::time_point deadline = Clock::now() + limit;
  const int fd = host.empty() || host == "unix" ? connectLocal(number, deadline)
                                                : connectTcp(host, number, deadline);
  if (fd < 0) return ServerAnswer::Unknown;
  probe = fd;
  // Byte order 'l', protocol 11.0, no authorisation.
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // MSG_NOSIGNAL turns a connection closed by the server into an error here instead of a SIGPIPE,
  // which would by default end the process.
  if (::send(fd, setup, sizeof setup, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof setup))
    return ServerAnswer::Unknown;
  pollfd ready{fd, POLLIN, 0};
  // A refusal or a hang-up also wakes poll, so Answered means that the server reacted, not that it
  // accepts clients.
  return ::poll(&ready, 1, remainingMilliseconds(deadline)) == 1 ? ServerAnswer::Answered
                                                                 : ServerAnswer::Silent;
}

}  // namespace tl
