// Throughput of inspecting a ROM file (rounded size, CRC-32 and header detection) for files
// of 1 to 8 MiB, of the CRC-32 alone over memory, and of making the entries of a list of 500
// small ROMs (what the window does with a remembered list at every start).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "bench_files.h"
#include "files/file.h"
#include "core/make_game_entry.h"
#include "core/rom_file.h"

namespace {

std::vector<char> randomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<char> bytes(size);
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// rom-<n>MiB.smc in the bench folder, made once with random contents.
std::string romFile(std::int64_t mebibytes) {
  const std::size_t size = static_cast<std::size_t>(mebibytes) << 20;
  const std::string path =
      tarvos::bench::benchDirectory().file("rom-" + std::to_string(mebibytes) + "MiB.smc");
  std::error_code error;
  if (std::filesystem::file_size(path, error) != size || error) {
    const std::vector<char> bytes = randomBytes(size, static_cast<std::uint32_t>(mebibytes));
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(size));
  }
  return path;
}

// Opening a ROM file of 1, 2, 4 or 8 MiB and inspecting it whole (the file is in the page
// cache after the first iteration, so this is the reading and the work, not the disk).
void BM_InspectRomFile(benchmark::State& state) {
  const std::string path = romFile(state.range(0));
  for (auto _ : state) {
    tarvos::FilePtr file = tarvos::openFile(path, "rb");
    if (!file) {
      state.SkipWithError("cannot open the ROM file");
      break;
    }
    benchmark::DoNotOptimize(tarvos::inspectRom(file.get()));
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(BM_InspectRomFile)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The CRC-32 of 8 MiB already in memory.
void BM_Crc32InMemory(benchmark::State& state) {
  const std::vector<char> bytes = randomBytes(static_cast<std::size_t>(state.range(0)) << 20, 1);
  for (auto _ : state) benchmark::DoNotOptimize(tarvos::crc32(bytes.data(), bytes.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Crc32InMemory)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// A store that keeps its records in a map, as the settings database does.
class MapStore final : public tarvos::SettingsStore {
public:
  const tarvos::GameSettings* findByCrc(std::uint32_t crc) const override {
    const auto found = records_.find(crc);
    return found == records_.end() ? nullptr : &found->second;
  }
  void storeCopy(const tarvos::GameSettings& record) override {
    records_.insert_or_assign(record.crc, record);
  }

private:
  std::map<std::uint32_t, tarvos::GameSettings> records_;
};

// 500 ROMs of 32 KiB in a folder of their own, made once, each with bytes of its own.
std::vector<tarvos::GameFile> smallRomList() {
  constexpr int kGames = 500;
  constexpr std::size_t kSize = 32768;
  const auto directory = std::make_shared<const std::string>(tarvos::bench::benchDirectory().file("list"));
  std::filesystem::create_directories(*directory);
  std::vector<tarvos::GameFile> files;
  for (int n = 0; n < kGames; ++n) {
    const std::string name = "game" + std::to_string(n) + ".sfc";
    const std::string path = (std::filesystem::path(*directory) / name).string();
    std::error_code error;
    if (std::filesystem::file_size(path, error) != kSize || error) {
      const std::vector<char> bytes = randomBytes(kSize, static_cast<std::uint32_t>(n + 100));
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          .write(bytes.data(), static_cast<std::streamsize>(kSize));
    }
    files.push_back({directory, name, {}});
  }
  return files;
}

// The entries of 500 small ROMs (in the page cache), each learnt by an empty store: one file
// after the other (0), or the whole list read on threads and then settled in order (1). The
// process's CPU time counts every thread.
void BM_MakeEntriesOfList(benchmark::State& state) {
  const std::vector<tarvos::GameFile> files = smallRomList();
  for (auto _ : state) {
    MapStore store;
    if (state.range(0) == 0) {
      for (const tarvos::GameFile& file : files) {
        benchmark::DoNotOptimize(tarvos::makeGameEntries(file.directory, file.fileName, store));
      }
    } else {
      benchmark::DoNotOptimize(tarvos::makeGameEntriesOfFiles(files, store));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}
BENCHMARK(BM_MakeEntriesOfList)
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
