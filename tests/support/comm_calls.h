// Test stand-in for the communication library: installed while the object lives, it records the
// name of each call and succeeds.
#pragma once

#include <string>
#include <vector>

#include "comm/bvcomm.h"

class CommCalls : public comm::ICommCalls {
 public:
  CommCalls() { comm::SetCommCalls(this); }
  ~CommCalls() override { comm::SetCommCalls(nullptr); }
  CommCalls(const CommCalls&) = delete;
  CommCalls& operator=(const CommCalls&) = delete;

  int Shutdown() override {
    calls.push_back("MWShutdown");
    return 0;
  }
  int ServerClose() override {
    calls.push_back("MWServerClose");
    return 0;
  }

  std::vector<std::string> calls;
};
