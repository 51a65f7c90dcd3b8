// The control channel of the package player: one local controlling program
// drives the player over TCP on the loopback interface. Both directions are
// UTF-16LE text without byte-order mark; commands are lines ending with LF,
// lower-cased on arrival and queued oldest first; replies are single lines.
// The event pump reports the client's data and close as WM_SOCKET_EVENT to
// the main window, whose procedure calls Receive or ends the program.
//
// The controller is outside input: each Receive takes everything waiting
// (up to kReceiveStepBytes, so a flood cannot hold the program), a line
// longer than kMaxCommandLength is dropped whole up to its LF, and the
// queue keeps the newest kMaxQueued commands, never dropping a "shutdown".
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/control_channel.h"
#include "platform/text.h"

class ZEngine;

class ZSocketControl final : public ZControlChannel {
 public:
  static constexpr uint16_t kDefaultPort = 9000;
  // One Receive takes what is waiting, at most this many bytes.
  static constexpr size_t kReceiveStepBytes = size_t{4} << 20;
  // Longest command in characters (far above the longest the protocol
  // needs: "load" with a path); a longer line is dropped whole.
  static constexpr size_t kMaxCommandLength = 4096;
  // Commands kept waiting; beyond it the oldest that is not "shutdown" goes.
  static constexpr size_t kMaxQueued = 32;

  explicit ZSocketControl(ZEngine* engine);
  ~ZSocketControl() override;
  ZSocketControl(const ZSocketControl&) = delete;
  ZSocketControl& operator=(const ZSocketControl&) = delete;

  // Listens on 127.0.0.1 at the port (0: a free one). 0, or 19 when the
  // socket cannot be made, bound or put to listen; the engine's message
  // funnel then says so with the port (caption "VRX Player").
  int Start(uint16_t port = kDefaultPort);
  // Waits for the controlling program, sends "connected\n" and has the
  // main window (when there is one) told of its data and its close. 0, or
  // 20 when no connection could be accepted.
  int Accept();
  // Sends every byte of the text; 0 (also without a client), or 21.
  int Send(ZStringView text);
  // Takes everything the client has sent that is waiting (at most
  // kReceiveStepBytes). 0, or 22 when the receive fails. A close of the
  // client ends the program.
  int Receive() override;
  // The bytes of one receive: an odd trailing byte waits for its pair and
  // text after the last LF waits for its LF.
  void AcceptBytes(const uint8_t* bytes, size_t count);
  bool IsPending() const { return pending_ != 0; }
  // The oldest command (empty when none), now held in the command buffer.
  const ZString& PopCommand();
  void ClearQueue() override;

  uint16_t Port() const { return port_; }
  int ListeningSocket() const { return listening_; }
  int ClientSocket() const { return client_; }
  size_t QueueSize() const { return queue_.size(); }

 private:
  ZEngine* engine_;
  int listening_ = -1;
  int client_ = -1;
  uint16_t port_ = 0;
  uint8_t pending_ = 0;
  bool oddByteHeld_ = false;
  uint8_t oddByte_ = 0;
  void Queue(ZString command);

  ZString partial_;  // text since the last LF
  bool overlong_ = false;  // the line since the last LF is being dropped
  ZString command_;
  std::deque<ZString> queue_;
  std::vector<uint8_t> buffer_;  // one receive's bytes
};
