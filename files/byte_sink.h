#pragma once
// Where a writer puts its bytes. A sink that fails keeps failing and says why.
#include <cstddef>

#include "status.h"

namespace tarvos {

class ByteSink {
public:
  virtual ~ByteSink() = default;
  // Appends size bytes; false once anything has failed.
  virtual bool write(const void* data, std::size_t size) = 0;
  // The first failure, or success.
  virtual Status status() const = 0;
};

}  // namespace tarvos
