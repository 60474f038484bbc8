// Building a cartridge image of about 32 MiB from eight ROM files (seven of 4 MiB and one of
// 3 MiB, so that the image with its engine and assets stays within 32 MiB), beside a plain copy
// of the same files into one file. The peak resident memory of the process is reported as a
// counter; run the build alone (--benchmark_filter=BM_BuildCartridgeImage) for a figure that
// belongs to the build only. bench/image-build.sh also times cat on the same files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <sys/resource.h>

#include "bench_files.h"
#include "files/file.h"
#include "core/game.h"
#include "core/rom_file.h"
#include "app/image_build.h"

namespace {

constexpr int kRomCount = 8;
// Eight files of 4 MiB would take the whole 32 MiB, leaving no room for the engine and assets:
// the last one is of 3 MiB.
constexpr std::size_t romSize(int index) { return std::size_t{index == kRomCount - 1 ? 3u : 4u} << 20; }
constexpr std::size_t kTotalRomSize = (std::size_t{kRomCount} * 4 - 1) << 20;

// image-rom-<i>.smc in the bench folder, written once in small pieces so that making them
// does not raise the peak memory the build is measured by.
std::string romFile(int index) {
  const std::string path =
      tarvos::bench::benchDirectory().file("image-rom-" + std::to_string(index) + ".smc");
  std::error_code error;
  const std::size_t size = romSize(index);
  if (std::filesystem::file_size(path, error) == size && !error) return path;
  tarvos::FilePtr file = tarvos::openFile(path, "wb");
  std::mt19937 random(static_cast<std::uint32_t>(index) + 1);
  std::vector<std::uint8_t> piece(1 << 16);
  for (std::size_t written = 0; written < size; written += piece.size()) {
    for (auto& byte : piece) byte = static_cast<std::uint8_t>(random());
    std::fwrite(piece.data(), 1, piece.size(), file.get());
  }
  return path;
}

// An empty folder: every asset comes from its built-in copy.
std::string assetFreeDirectory() {
  const std::string path = tarvos::bench::benchDirectory().file("image-work");
  std::filesystem::create_directories(path);
  return path;
}

std::vector<std::unique_ptr<tarvos::GameEntry>> makeEntries() {
  std::vector<std::unique_ptr<tarvos::GameEntry>> entries;
  for (int i = 0; i < kRomCount; ++i) {
    const std::string path = romFile(i);
    auto entry = std::make_unique<tarvos::GameEntry>();
    const std::filesystem::path asPath(path);
    entry->directory = std::make_shared<const std::string>(asPath.parent_path().string());
    entry->fileName = asPath.filename().string();
    const auto inspection = tarvos::inspectRomFile(path);
    entry->headerSkip = inspection->headerSkip;
    entry->settings.romSize = inspection->romSize();
    entry->settings.crc = inspection->crc;
    tarvos::setTitle(entry->settings, "Game " + std::to_string(i));
    entry->settings.patchText = std::make_shared<std::string>("|1F0=EAEA,200=00\n");
    entries.push_back(std::move(entry));
  }
  return entries;
}

double peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// The whole build of the image from the eight files: reading and checking each ROM, the
// headers and assets, writing the image, its flush to disk and the rename into place.
void BM_BuildCartridgeImage(benchmark::State& state) {
  const auto owned = makeEntries();
  std::vector<tarvos::GameEntry*> entries;
  for (const auto& entry : owned) entries.push_back(entry.get());
  tarvos::BuildOptions options;
  options.workingDirectory = assetFreeDirectory();
  const std::string output = tarvos::bench::benchDirectory().file("image-built.gba");

  std::uint64_t imageSize = 0;
  for (auto _ : state) {
    const tarvos::BuildResult result = tarvos::buildCartridgeImage(output, entries, options);
    if (!result.ok()) {
      state.SkipWithError(result.message.c_str());
      break;
    }
    imageSize = result.imageSize;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(imageSize));
  state.counters["image_MiB"] = static_cast<double>(imageSize) / (1 << 20);
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_BuildCartridgeImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the build: the same files copied into one file with a 1 MiB buffer, without
// the image's checks, headers or the sync before the rename.
void BM_ConcatenateRomFiles(benchmark::State& state) {
  std::vector<std::string> paths;
  for (int i = 0; i < kRomCount; ++i) paths.push_back(romFile(i));
  const std::string output = tarvos::bench::benchDirectory().file("image-concatenated.bin");
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    tarvos::FilePtr out = tarvos::openFile(output, "wb");
    for (const std::string& path : paths) {
      tarvos::FilePtr in = tarvos::openFile(path, "rb");
      std::size_t got = 0;
      while ((got = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0) {
        std::fwrite(buffer.data(), 1, got, out.get());
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTotalRomSize));
}
BENCHMARK(BM_ConcatenateRomFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
