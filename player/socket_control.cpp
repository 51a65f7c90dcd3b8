#include "player/socket_control.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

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
  if (listening_ < 0) {
    // Said before the program ends: a controller waiting on the port would
    // otherwise never learn why nobody answers.
    const std::string why = std::strerror(errno);
    if (engine_)
      engine_->ShowMessage(u"VRX Player", u"The control channel cannot listen on port " +
                                              plat::Utf8ToUtf16(std::to_string(port)) + u": " +
                                              plat::Utf8ToUtf16(why));
    return 19;
  }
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
  // Everything waiting, not one small piece per call: the caller comes back
  // only every step of its loop, and a controller that sends faster than
  // that must not leave its later commands waiting for hours.
  constexpr size_t kPiece = 65536;
  buffer_.resize(kPiece);
  size_t taken = 0;
  while (taken < kReceiveStepBytes) {
    bool wouldBlock = false;
    const int64_t n = plat::ReceiveSome(client_, buffer_.data(), buffer_.size(), &wouldBlock);
    if (n < 0) return wouldBlock || taken > 0 ? 0 : 22;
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
    AcceptBytes(buffer_.data(), static_cast<size_t>(n));
    taken += static_cast<size_t>(n);
  }
  return 0;
}

void ZSocketControl::Queue(ZString command) {
  if (queue_.size() >= kMaxQueued) {
    // A flood drops its oldest commands, but an order to end stays.
    const auto old = std::find_if(queue_.begin(), queue_.end(), [](const ZString& c) { return c != u"shutdown"; });
    if (old == queue_.end()) return;  // nothing but "shutdown" waits: that is enough
    queue_.erase(old);
  }
  queue_.push_back(std::move(command));
}

void ZSocketControl::AcceptBytes(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  auto take = [&](ZChar unit) {
    const ZChar c = plat::ToLowerChar(unit);
    if (c == u'\n') {
      if (!overlong_) Queue(std::move(partial_));
      partial_.clear();
      overlong_ = false;
    } else if (overlong_) {
      // The rest of a line that is too long goes with it.
    } else if (partial_.size() < kMaxCommandLength) {
      partial_.push_back(c);
    } else {
      overlong_ = true;
      partial_.clear();
      partial_.shrink_to_fit();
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
