#include "player/socket_control.h"

#include "core/engine.h"
#include "core/gl_window.h"
#include "platform/socket.h"

ZSocketControl::ZSocketControl(ZEngine* engine) : engine_(engine) {}

ZSocketControl::~ZSocketControl() {
  plat::CloseSocket(client_);
  plat::CloseSocket(listening_);
}

int ZSocketControl::Start(uint16_t port) {
  plat::CloseSocket(listening_);
  // Loopback only: the channel takes orders from this machine alone.
  listening_ = plat::ListenLoopback(port, 1);
  if (listening_ < 0) return 19;
  std::string address;
  if (!plat::SocketAddress(listening_, address, port_)) port_ = port;
  return 0;
}

int ZSocketControl::Accept() {
  if (listening_ < 0) return 20;
  const int c = plat::AcceptConnection(listening_);
  if (c < 0) return 20;
  plat::CloseSocket(client_);
  client_ = c;
  Send(u"connected\n");
  if (engine_ && engine_->mainWindow) {
    plat::WatchSocket(client_, engine_->mainWindow, WM_SOCKET_EVENT, kSocketRead, kSocketClose);
  }
  return 0;
}

int ZSocketControl::Send(ZStringView text) {
  if (client_ < 0) return 0;
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (ZChar c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return plat::SendAll(client_, bytes.data(), bytes.size()) ? 0 : 21;
}

int ZSocketControl::Receive() {
  if (client_ < 0) return 22;
  uint8_t buffer[kReceiveBytes];
  bool wouldBlock = false;
  const int64_t n = plat::ReceiveSome(client_, buffer, sizeof buffer, &wouldBlock);
  if (n < 0) return wouldBlock ? 0 : 22;
  if (n == 0) {
    // The controlling program has gone: the player ends, as on its close event.
    plat::CloseSocket(client_);
    client_ = -1;
    if (engine_) {
      engine_->quit = 1;
      engine_->closeRequested = 1;
    }
    return 0;
  }
  AcceptBytes(buffer, static_cast<size_t>(n));
  return 0;
}

void ZSocketControl::AcceptBytes(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  auto take = [&](ZChar unit) {
    const ZChar c = plat::ToLowerChar(unit);
    if (c == u'\n') {
      queue_.push_back(std::move(partial_));
      partial_.clear();
    } else if (partial_.size() < kMaxCommandLength) {
      partial_.push_back(c);
    }
  };
  if (oddByteHeld_ && count > 0) {
    take(static_cast<ZChar>(oddByte_ | (bytes[0] << 8)));
    oddByteHeld_ = false;
    i = 1;
  }
  for (; i + 1 < count; i += 2) take(static_cast<ZChar>(bytes[i] | (bytes[i + 1] << 8)));
  if (i < count) {
    oddByte_ = bytes[i];
    oddByteHeld_ = true;
  }
  pending_ = 1;
}

const ZString& ZSocketControl::PopCommand() {
  if (!queue_.empty()) {
    command_ = std::move(queue_.front());
    queue_.pop_front();
  } else {
    command_.clear();
  }
  if (queue_.empty()) pending_ = 0;
  return command_;
}

void ZSocketControl::ClearQueue() {
  queue_.clear();
  queue_.shrink_to_fit();
}
