// Loading and saving a database file of 100,000 games, and the text work on its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "bench_files.h"
#include "core/game.h"
#include "database/database_file.h"
#include "database/settings_database.h"

namespace {

// 100,000 games, or as many as TARVOS_BENCH_RECORDS names: the test that runs every benchmark
// once only shows that none breaks, and takes a few.
std::size_t recordCount() {
  static const std::size_t count = [] {
    const char* given = std::getenv("TARVOS_BENCH_RECORDS");
    const long number = given ? std::strtol(given, nullptr, 10) : 0;
    return number > 0 ? static_cast<std::size_t>(number) : std::size_t{100000};
  }();
  return count;
}

// Games with random titles and numbers; one in twenty carries a patch text.
const tarvos::SettingsDatabase& sampleDatabase() {
  static const tarvos::SettingsDatabase database = [] {
    tarvos::SettingsDatabase made;
    std::mt19937 random(2024);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _-";
    while (made.size() < recordCount()) {
      tarvos::GameSettings settings;
      settings.crc = static_cast<std::uint32_t>(random()) | 1u;
      std::string title(8 + random() % 24, ' ');
      for (char& c : title) c = letters[random() % letters.size()];
      tarvos::setTitle(settings, title);
      settings.flags = static_cast<std::uint32_t>(random() & 0xFFFF001F);
      settings.scrollAddress1 = static_cast<std::uint32_t>(random() & 0xFFFFFF);
      settings.scrollScale = static_cast<std::int32_t>(random() % 400) - 200;
      settings.scrollOffset = static_cast<std::int32_t>(random() % 64) - 32;
      if (random() % 20 == 0) settings.patchText = std::make_shared<std::string>("|1FF0=EAEA,2000=00\n");
      made.storeCopy(settings);
    }
    return made;
  }();
  return database;
}

// tarvos-100k.dat in the bench folder, written once by the code under test (a smaller sample
// by another name, so that it never stands in for the full file other tools are timed on).
const std::string& sampleFile() {
  static const std::string path = [] {
    const std::string name =
        recordCount() == 100000 ? "tarvos-100k.dat" : "tarvos-" + std::to_string(recordCount()) + ".dat";
    const std::string file = tarvos::bench::benchDirectory().file(name);
    if (!tarvos::saveDatabaseFile(sampleDatabase(), file).ok()) std::abort();
    return file;
  }();
  return path;
}

// Reading the file and parsing its 100,000 lines into a database.
void BM_LoadDatabaseFile(benchmark::State& state) {
  const std::string& path = sampleFile();
  for (auto _ : state) {
    tarvos::SettingsDatabase database;
    if (!tarvos::loadDatabaseFile(database, path).ok()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(database.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(recordCount()));
}
BENCHMARK(BM_LoadDatabaseFile)->UseRealTime()->Unit(benchmark::kMillisecond);

// A save with one game changed since the last, as a build that adds a game makes it: the lock,
// reading the file back and merging, writing the new file, its flush to disk and the rename
// over the old one. A save that would change nothing writes nothing, so each iteration changes
// the title of one game first.
void BM_SaveDatabaseFile(benchmark::State& state) {
  tarvos::SettingsDatabase database = sampleDatabase();
  const std::string path = tarvos::bench::benchDirectory().file("tarvos-100k-saved.dat");
  tarvos::GameSettings changed;
  changed.crc = 2;  // even: none of the sample's games has it
  std::int64_t change = 0;
  for (auto _ : state) {
    tarvos::setTitle(changed, "Changed game " + std::to_string(++change));
    database.storeCopy(changed);
    if (!tarvos::saveDatabaseFile(database, path).ok()) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(recordCount()));
}
BENCHMARK(BM_SaveDatabaseFile)->UseRealTime()->Unit(benchmark::kMillisecond);

// Parsing the text of the file, already in memory, into a database.
void BM_ReadDatabaseText(benchmark::State& state) {
  const std::string text = tarvos::formatDatabaseText(sampleDatabase());
  for (auto _ : state) {
    tarvos::SettingsDatabase database;
    tarvos::readDatabaseText(database, text);
    benchmark::DoNotOptimize(database.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(recordCount()));
}
BENCHMARK(BM_ReadDatabaseText)->UseRealTime()->Unit(benchmark::kMillisecond);

// Collecting, sorting by title and formatting, without the file.
void BM_FormatDatabaseText(benchmark::State& state) {
  const tarvos::SettingsDatabase& database = sampleDatabase();
  for (auto _ : state) benchmark::DoNotOptimize(tarvos::formatDatabaseText(database));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(recordCount()));
}
BENCHMARK(BM_FormatDatabaseText)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
