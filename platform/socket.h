// TCP sockets on the loopback interface for the control channel, and the
// watch list that the event pump polls (without waiting) to post a window
// message when a watched connection has data or has been closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

struct Window;  // platform/sdl_video.h

// A listening TCP socket bound to 127.0.0.1 (never every interface) at the
// port (0: the system picks a free one), backlog as given. -1 when the
// socket cannot be made, bound or put to listen; `stage` then says which:
// 1 the socket, 2 the bind, 3 the listen, and errno why. The address is
// reused (SO_REUSEADDR): the port of a session that has just ended can be
// listened on again at once, while a port another socket listens on stays
// refused.
int ListenLoopback(uint16_t port, int backlog, int* stage = nullptr);
// The address and port the socket is bound to ("127.0.0.1", 9000).
bool SocketAddress(int socket, std::string& address, uint16_t& port);
// Waits for one connection; its socket, or -1.
int AcceptConnection(int listening);
// A connection to 127.0.0.1 at the port (tests and tools); -1 on failure.
int ConnectLoopback(uint16_t port);
// Sends every byte, retrying partial sends; false when the connection fails.
bool SendAll(int socket, const void* bytes, size_t count);
// Takes what has arrived, without waiting: the byte count, 0 when the peer
// has closed (or reset) the connection, -1 when nothing is waiting (wouldBlock set) or
// the receive fails.
int64_t ReceiveSome(int socket, void* bytes, size_t capacity, bool* wouldBlock = nullptr);
void CloseSocket(int socket);

// Reports of a watched socket: a message to the window with the read or
// close code in lParam. A read is reported once until ReceiveSome has been
// called on the socket again; a close once, after which the watch ends. The
// peer's close is reported as soon as it comes, with data still unread
// (whose read report comes first).
void WatchSocket(int socket, Window* window, uint32_t message, int64_t readCode, int64_t closeCode);
void UnwatchSocket(int socket);
// Polls every watched socket without waiting and posts its reports; the
// event pump calls it on every pass.
void PollWatchedSockets();

}  // namespace plat
