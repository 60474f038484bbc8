// Frames the built-in menu takes in the emulator: to show the first list, and to answer each
// key, for images of 0, 10, 1,000 and 30,000 games. Counts of the handheld's frames (1/60 s
// each), which do not depend on the PC; printed as a table. bench/menu-frames.sh runs it.
#include <cstdio>
#include <string>
#include <vector>

#include "handheld_host.h"
#include "menu_images.h"

using namespace tarvos::test;

int main() {
  std::printf("%8s %12s %6s %12s %6s %6s %6s %6s\n", "games", "first list", "Down", "Down+scroll", "Right",
              "Left", "A", "B");
  for (std::size_t count : {0u, 10u, 1000u, 30000u}) {
    TempDir directory;
    writeFile(directory.file("cart.gba"), composeImage(builtInBlocks(), numberedGames(count)));
    HandheldHost host(directory.file("cart.gba"));
    if (!host.error().empty()) {
      std::fprintf(stderr, "%s\n", host.error().c_str());
      return 1;
    }
    const int shown = host.runUntilShown(6000);
    // Down within the page, then down on the last line (the list scrolls), a page each way, the
    // details screen and back. press() counts the frames from the press to the last change.
    const int down = host.press(KeyDown);
    for (int i = 0; i < 8; ++i) host.press(KeyDown);
    const int scroll = host.press(KeyDown);
    const int right = host.press(KeyRight);
    const int left = host.press(KeyLeft);
    const int details = host.press(KeyA);
    const int back = host.press(KeyB);
    std::printf("%8zu %12d %6d %12d %6d %6d %6d %6d\n", count, shown, down, scroll, right, left, details,
                back);
  }
  return 0;
}
