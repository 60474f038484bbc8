#pragma once
// A minimal PNG writer for the window's screenshot: 8-bit RGB, one zlib stream.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvos::win32 {

// rgb holds width * height pixels, 3 bytes each, rows top to bottom. The path is UTF-8. Gives
// false when the file cannot be written completely (a partial file is removed).
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace tarvos::win32
