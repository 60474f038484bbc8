#pragma once
// Field-by-field comparison of settings records, naming the fields that differ.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/game.h"

namespace tarvos::test {

enum class RomSize { Compare, Ignore };
// Records copied from one another share their patch text object; a record read back from a
// file has a new object with the same text.
enum class Patch { SameObject, SameText };

// Every field equal: all 32 title bytes, the numbers and the patch text.
inline testing::AssertionResult sameSettings(const GameSettings& actual, const GameSettings& expected,
                                             RomSize romSize = RomSize::Compare,
                                             Patch patch = Patch::SameObject) {
  std::ostringstream diff;
  if (actual.title != expected.title) {
    diff << " title \"" << titleText(actual) << "\" (or its zero fill) vs \"" << titleText(expected) << "\";";
  }
  const auto number = [&](const char* name, auto a, auto e) {
    if (a != e) diff << ' ' << name << ' ' << std::hex << a << " vs " << e << std::dec << ';';
  };
  if (romSize == RomSize::Compare) number("romSize", actual.romSize, expected.romSize);
  number("crc", actual.crc, expected.crc);
  number("flags", actual.flags, expected.flags);
  number("evenMoreSettings", actual.evenMoreSettings, expected.evenMoreSettings);
  number("scrollAddress1", actual.scrollAddress1, expected.scrollAddress1);
  number("scrollAddress2", actual.scrollAddress2, expected.scrollAddress2);
  number("scrollScale", actual.scrollScale, expected.scrollScale);
  number("scrollOffset", actual.scrollOffset, expected.scrollOffset);
  if (patch == Patch::SameObject) {
    if (actual.patchText != expected.patchText) diff << " patchText is another object;";
  } else if (!actual.patchText != !expected.patchText) {
    diff << " patchText " << (actual.patchText ? "present" : "none") << " vs "
         << (expected.patchText ? "present" : "none") << ';';
  } else if (actual.patchText && *actual.patchText != *expected.patchText) {
    diff << " patchText \"" << *actual.patchText << "\" vs \"" << *expected.patchText << "\";";
  }
  if (diff.str().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "records differ:" << diff.str();
}

// A title array holding text followed by zero bytes only.
inline Title titleOf(std::string_view text) {
  Title title{};
  for (std::size_t i = 0; i < text.size() && i < title.size(); ++i) title[i] = text[i];
  return title;
}

}  // namespace tarvos::test
