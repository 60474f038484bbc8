#pragma once
// A strict reader of 8-bit RGB PNG files for the tests, written apart from the program's writer:
// it checks the signature, every chunk's CRC, the header and the end chunk with gtest
// expectations, and undoes each row's filter.
#include "support/test_support.h"

namespace tarvos::test {

struct DecodedPng {
  std::size_t width = 0;
  std::size_t height = 0;
  Bytes rgb;  // 3 bytes a pixel, rows from the top
};

DecodedPng decodeRgbPng(const Bytes& file);

}  // namespace tarvos::test
