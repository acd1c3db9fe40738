// Test stand-in for the loader's encode of a plain upgrade text: installed while the object lives,
// each encode counted and made as the codec makes it unless the test said otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "authoring/program_load.h"
#include "protect/codec.h"

class EncodeCalls : public IProgramEncoder {
 public:
  EncodeCalls() { SetProgramEncoder(this); }
  ~EncodeCalls() override { SetProgramEncoder(nullptr); }
  EncodeCalls(const EncodeCalls&) = delete;
  EncodeCalls& operator=(const EncodeCalls&) = delete;

  int32_t Encode(uint32_t flags, const void* input, uint32_t inputLength, std::string& text) noexcept override {
    ++calls;
    if (watch) watch();
    return fail ? CODEC_E_ENCODE : IProgramEncoder::Encode(flags, input, inputLength, text);
  }

  int calls = 0;
  // Every encode fails with CODEC_E_ENCODE while set.
  bool fail = false;
  // Runs at each encode, before it is made.
  std::function<void()> watch;
};
