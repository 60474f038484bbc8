// tarvos-menu-screenshot IMAGE OUTPUT.png [KEY...]: runs a cartridge image in the emulator
// until its first screen shows, presses the keys (up, down, left, right, a, b, l, r) and saves
// the screen as a PNG picture; docs/menu.png is made with it.
#include <cstdio>
#include <map>
#include <string>

#include "handheld_host.h"
#include "picture/png_writer.h"
#include "support/test_support.h"

using namespace tarvos::test;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IMAGE OUTPUT.png [KEY...]\n", argv[0]);
    return 2;
  }
  const std::map<std::string, HandheldKey> keys = {{"up", KeyUp},       {"down", KeyDown}, {"left", KeyLeft},
                                                   {"right", KeyRight}, {"a", KeyA},       {"b", KeyB},
                                                   {"l", KeyL},         {"r", KeyR}};
  HandheldHost host(argv[1]);
  if (!host.error().empty() || host.runUntilShown(6000) < 0) {
    std::fprintf(stderr, "%s does not show a screen: %s\n", argv[1], host.error().c_str());
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const auto key = keys.find(argv[i]);
    if (key == keys.end()) {
      std::fprintf(stderr, "unknown key %s\n", argv[i]);
      return 2;
    }
    host.press(key->second);
  }
  writeFile(argv[2], tarvos::encodeRgbPng(240, 160, host.picture()));
  return 0;
}
