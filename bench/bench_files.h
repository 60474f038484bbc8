#pragma once
// Where the benchmarks keep their input files: the folder named by TARVOS_BENCH_DIR, left in
// place so that bench/run-benchmarks.sh can time other tools on the same files, or else a
// temporary folder removed at exit.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tarvos::bench {

class BenchDirectory {
public:
  BenchDirectory() {
    if (const char* given = std::getenv("TARVOS_BENCH_DIR"); given && *given) {
      path_ = given;
      std::filesystem::create_directories(path_);
      return;
    }
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("tarvos-bench-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
    owned_ = true;
  }
  ~BenchDirectory() {
    std::error_code ignored;
    if (owned_) std::filesystem::remove_all(path_, ignored);
  }
  BenchDirectory(const BenchDirectory&) = delete;
  BenchDirectory& operator=(const BenchDirectory&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
  bool owned_ = false;
};

// One folder for the whole run.
inline BenchDirectory& benchDirectory() {
  static BenchDirectory directory;
  return directory;
}

}  // namespace tarvos::bench
