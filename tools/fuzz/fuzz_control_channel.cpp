// What the controlling program sends over the control channel: the first
// byte sets the size of the receives (1 to 255 bytes, as the socket may
// split the stream anywhere), the rest is the stream. Commands are popped
// as the player pops them.
#include <algorithm>
#include <cstdlib>

#include "player/socket_control.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = std::max<size_t>(1, data[0] % ZSocketControl::kReceiveBytes + 1);
  ZSocketControl channel(nullptr);
  for (size_t at = 1; at < size; at += step) {
    const size_t n = std::min(step, size - at);
    channel.AcceptBytes(data + at, n);
    if (!channel.IsPending()) std::abort();
    if (data[at] & 1) {
      const ZString& c = channel.PopCommand();
      if (c.size() > ZSocketControl::kMaxCommandLength) std::abort();
      if (c.find(u'\n') != ZString::npos) std::abort();
    }
  }
  while (channel.IsPending()) {
    if (channel.PopCommand().size() > ZSocketControl::kMaxCommandLength) std::abort();
  }
  return 0;
}
