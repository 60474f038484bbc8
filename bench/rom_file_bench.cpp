// Throughput of inspecting a ROM file (rounded size, CRC-32 and header detection) for files
// of 1 to 8 MiB, and of the CRC-32 alone over memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "bench_files.h"
#include "files/file.h"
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

}  // namespace

BENCHMARK_MAIN();
