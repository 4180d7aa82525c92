// A stream reading a file held in memory without copying it.
#pragma once
#include <cstdint>
#include <vector>

#include "Streams.h"

class TCustomMemoryStreamView : public TCustomMemoryStream {
 public:
  explicit TCustomMemoryStreamView(const std::vector<uint8_t>& Data) {
    SetPointer(const_cast<uint8_t*>(Data.data()), Int64(Data.size()));
  }
  LongInt Write(const void*, LongInt) override { return 0; }
};
