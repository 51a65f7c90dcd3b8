// A channel through which another program drives this one: the package
// player's variant opens one. The engine hub only hands it the window's
// socket events and frees it; what the commands mean is the variant's.
#pragma once

class ZControlChannel {
 public:
  virtual ~ZControlChannel() = default;
  // Takes what the client has sent; 0, or the variant's error code.
  virtual int Receive() = 0;
  virtual void ClearQueue() = 0;
};
