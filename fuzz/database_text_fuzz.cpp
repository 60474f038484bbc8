// tarvos.dat as text: reading never fails on any bytes, and what is read survives a round trip
// through the writer unchanged (text -> records -> text -> records). The merge with a file on
// disk keeps every game of both sides.
#include <set>

#include "database/database_file.h"
#include "fuzz_support.h"

namespace {

using tarvos::GameSettings;
using tarvos::SettingsDatabase;

bool sameRecord(const GameSettings& a, const GameSettings& b) {
  const bool samePatch =
      (!a.patchText && !b.patchText) || (a.patchText && b.patchText && *a.patchText == *b.patchText);
  return a.crc == b.crc && a.title == b.title && a.flags == b.flags &&
         a.evenMoreSettings == b.evenMoreSettings && a.scrollAddress1 == b.scrollAddress1 &&
         a.scrollAddress2 == b.scrollAddress2 && a.scrollScale == b.scrollScale &&
         a.scrollOffset == b.scrollOffset && samePatch;
}

std::set<std::uint32_t> crcsOf(const SettingsDatabase& database) {
  std::set<std::uint32_t> crcs;
  database.enumerate([&](const GameSettings& record) { crcs.insert(record.crc); });
  return crcs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = tarvos::fuzz::asText(data, size);
  SettingsDatabase first;
  tarvos::readDatabaseText(first, input);
  const std::string written = tarvos::formatDatabaseText(first);

  SettingsDatabase second;
  const auto report = tarvos::readDatabaseText(second, written);
  FUZZ_CHECK(report.unreadLines == 0);
  FUZZ_CHECK(second.size() == first.size());
  first.enumerate([&](const GameSettings& record) {
    const GameSettings* again = second.findByCrc(record.crc);
    FUZZ_CHECK(again && sameRecord(record, *again));
  });
  FUZZ_CHECK(tarvos::formatDatabaseText(second) == written);

  // The input split in two: the first half as this run's store, the second as the file on
  // disk. The merged file holds every game of both, and this run's record where both have one.
  const std::size_t half = input.size() / 2;
  SettingsDatabase mine;
  SettingsDatabase onDisk;
  tarvos::readDatabaseText(mine, input.substr(0, half));
  tarvos::readDatabaseText(onDisk, input.substr(half));
  SettingsDatabase merged;
  tarvos::readDatabaseText(merged, tarvos::mergeDatabaseText(mine, input.substr(half)));
  std::set<std::uint32_t> expected = crcsOf(mine);
  for (std::uint32_t crc : crcsOf(onDisk)) expected.insert(crc);
  FUZZ_CHECK(crcsOf(merged) == expected);
  mine.enumerate([&](const GameSettings& record) {
    const GameSettings* kept = merged.findByCrc(record.crc);
    FUZZ_CHECK(kept && sameRecord(record, *kept));
  });
  onDisk.enumerate([&](const GameSettings& record) {
    if (mine.findByCrc(record.crc)) return;
    const GameSettings* kept = merged.findByCrc(record.crc);
    FUZZ_CHECK(kept && sameRecord(record, *kept));
  });
  return 0;
}
