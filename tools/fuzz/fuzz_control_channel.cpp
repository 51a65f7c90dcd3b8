// What the controlling program sends over the control channel: the first
// byte sets the size of the receives (1 to 255 bytes, as the socket may
// split the stream anywhere), the rest is the stream. Commands are popped
// as the player pops them. No command is longer than the bound, the queue
// never grows past its bound, and a "shutdown" line in the stream is never
// lost.
#include <algorithm>
#include <cstdlib>

#include "player/socket_control.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = std::max<size_t>(1, data[0] % 255 + 1);
  // Whether the stream holds a whole "shutdown" line, read as the channel
  // reads it: UTF-16LE units, lower-cased, lines ended by LF.
  bool shutdownSent = false;
  {
    ZString line;
    for (size_t i = 1; i + 1 < size; i += 2) {
      const ZChar c = plat::ToLowerChar(static_cast<ZChar>(data[i] | (data[i + 1] << 8)));
      if (c == u'\n') {
        shutdownSent = shutdownSent || line == u"shutdown";
        line.clear();
      } else if (line.size() <= 8) {
        line.push_back(c);
      }
    }
  }
  bool shutdownPopped = false;
  ZSocketControl channel(nullptr);
  auto take = [&] {
    const ZString& c = channel.PopCommand();
    if (c.size() > ZSocketControl::kMaxCommandLength) std::abort();
    if (c.find(u'\n') != ZString::npos) std::abort();
    shutdownPopped = shutdownPopped || c == u"shutdown";
  };
  for (size_t at = 1; at < size; at += step) {
    const size_t n = std::min(step, size - at);
    channel.AcceptBytes(data + at, n);
    if (!channel.IsPending()) std::abort();
    if (channel.QueueSize() > ZSocketControl::kMaxQueued) std::abort();
    if (data[at] & 1) take();
  }
  while (channel.IsPending()) take();
  if (shutdownSent && !shutdownPopped) std::abort();
  return 0;
}
