// The communication library: the application's only use of it is to shut it down at exit.
#pragma once

// Both may be called once, in this order, with their results ignored; 0 is success.
int MWShutdown();
int MWServerClose();

namespace comm {

// What the library's calls do, which a test replaces to watch them: the default holds no
// connection and only succeeds. Installed with SetCommCalls, as the message boxes are.
class ICommCalls {
 public:
  virtual ~ICommCalls() = default;
  virtual int Shutdown() { return 0; }
  virtual int ServerClose() { return 0; }
};

// Installs the calls used from now on; nullptr restores the default.
void SetCommCalls(ICommCalls* calls);

}  // namespace comm
