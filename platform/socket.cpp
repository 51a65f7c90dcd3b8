#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/events.h"

namespace plat {

namespace {

struct Watch {
  int socket;
  Window* window;
  uint32_t message;
  int64_t readCode;
  int64_t closeCode;
  bool readPosted;
};

std::mutex gWatchMutex;
std::vector<Watch>& Watches() {
  static std::vector<Watch> w;
  return w;
}

sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

int ListenLoopback(uint16_t port, int backlog, int* stage) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    if (stage) *stage = 1;
    return -1;
  }
  // The port of a session that has just ended stays taken by its closed
  // connections for a minute or so; reusing the address lets the next run
  // listen at once (a second listener on the port is still refused).
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in a = LoopbackAddress(port);
  auto fail = [&](int which) {
    const int why = errno;
    ::close(s);
    errno = why;
    if (stage) *stage = which;
    return -1;
  };
  if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return fail(2);
  if (::listen(s, backlog) != 0) return fail(3);
  if (stage) *stage = 0;
  return s;
}

bool SocketAddress(int socket, std::string& address, uint16_t& port) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) return false;
  char text[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text)) return false;
  address = text;
  port = ntohs(a.sin_port);
  return true;
}

int AcceptConnection(int listening) {
  for (;;) {
    const int c = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0 || errno != EINTR) return c;
  }
}

int ConnectLoopback(uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  const sockaddr_in a = LoopbackAddress(port);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

bool SendAll(int socket, const void* bytes, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    // A peer that has gone must not raise SIGPIPE and end the program.
    const ssize_t n = ::send(socket, p, count, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

int64_t ReceiveSome(int socket, void* bytes, size_t capacity, bool* wouldBlock) {
  if (wouldBlock) *wouldBlock = false;
  {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    for (Watch& w : Watches())
      if (w.socket == socket) w.readPosted = false;
  }
  for (;;) {
    const ssize_t n = ::recv(socket, bytes, capacity, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    // A peer that closed with our data unread resets the connection: it
    // has gone all the same.
    if (errno == ECONNRESET) return 0;
    if (wouldBlock && (errno == EAGAIN || errno == EWOULDBLOCK)) *wouldBlock = true;
    return -1;
  }
}

void CloseSocket(int socket) {
  if (socket < 0) return;
  UnwatchSocket(socket);
  ::close(socket);
}

void WatchSocket(int socket, Window* window, uint32_t message, int64_t readCode, int64_t closeCode) {
  std::lock_guard<std::mutex> lock(gWatchMutex);
  for (Watch& w : Watches()) {
    if (w.socket == socket) {
      w = Watch{socket, window, message, readCode, closeCode, false};
      return;
    }
  }
  Watches().push_back(Watch{socket, window, message, readCode, closeCode, false});
}

void UnwatchSocket(int socket) {
  std::lock_guard<std::mutex> lock(gWatchMutex);
  auto& ws = Watches();
  for (size_t i = 0; i < ws.size(); ++i) {
    if (ws[i].socket == socket) {
      ws.erase(ws.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void PollWatchedSockets() {
  struct Post {
    Window* window;
    uint32_t message;
    int64_t code;
    Watch closed;  // the watch a close ends
    bool isClose;
  };
  std::vector<Post> posts;
  {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    auto& ws = Watches();
    for (size_t i = 0; i < ws.size();) {
      Watch& w = ws[i];
      pollfd p{w.socket, POLLIN | POLLRDHUP, 0};
      if (::poll(&p, 1, 0) <= 0) {
        ++i;
        continue;
      }
      // The peer's close is seen at once, however much it sent before it
      // that has not been read yet.
      bool closed = (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
      if (p.revents & POLLIN) {
        // Readable with nothing to read is the peer's orderly close.
        uint8_t probe;
        const ssize_t n = ::recv(w.socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) {
          closed = true;
        } else if (n > 0 && !w.readPosted) {
          // What came before the close is reported first.
          w.readPosted = true;
          posts.push_back({w.window, w.message, w.readCode, w, false});
        }
      }
      if (closed) {
        posts.push_back({w.window, w.message, w.closeCode, w, true});
        ws.erase(ws.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      ++i;
    }
  }
  for (const Post& p : posts) {
    if (PostWindowMessage(p.window, p.message, 0, p.code)) continue;
    // A full queue must not lose a report: it is made again next time.
    std::lock_guard<std::mutex> lock(gWatchMutex);
    if (p.isClose) {
      Watches().push_back(p.closed);
    } else {
      for (Watch& w : Watches())
        if (w.socket == p.closed.socket) w.readPosted = false;
    }
  }
}

}  // namespace plat
