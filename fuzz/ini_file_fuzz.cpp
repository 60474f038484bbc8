// The INI reader and writer: any bytes parse; a value that set() accepts reads back after the
// file is written and parsed again; every other key keeps its value; writing is a fixpoint.
#include <utility>
#include <vector>

#include "config/ini_file.h"
#include "fuzz_support.h"

namespace {

// Up to three NUL-separated fields (section, key, value), then the file's text.
std::vector<std::string_view> fields(std::string_view input, std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() < count) {
    const std::size_t end = input.find('\0');
    if (end == std::string_view::npos) break;
    parts.push_back(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  while (parts.size() < count) parts.emplace_back();
  parts.push_back(input);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fields(tarvos::fuzz::asText(data, size), 3);
  const std::string_view section = parts[0];
  const std::string_view key = parts[1];
  const std::string_view value = parts[2];
  tarvos::IniFile file = tarvos::IniFile::parse(parts[3]);

  const std::string written = file.text();
  FUZZ_CHECK(tarvos::IniFile::parse(written).text() == written);

  // The keys that may be there: those the program uses and the one being set. Each probe reads
  // the whole file, so only the first keys of a section are probed: a file of thousands of keys
  // would otherwise cost their square on every input.
  constexpr std::size_t kProbedKeys = 32;
  std::vector<std::pair<std::string, std::string>> probes = {
      {"config", "savelist"}, {"config", "romdir"}, {"romlist", "count"}, {"romlist", "0"}};
  const auto probeKeysOf = [&](std::string_view name) {
    std::size_t taken = 0;
    file.forEachKey(name, [&](std::string_view k, std::string_view) {
      if (taken++ < kProbedKeys) probes.emplace_back(name, k);
    });
  };
  probeKeysOf(section);
  probeKeysOf("config");
  std::vector<std::optional<std::string>> before;
  for (const auto& [s, k] : probes) before.push_back(file.get(s, k));

  if (!file.set(section, key, value)) {
    FUZZ_CHECK(file.text() == written);
    return 0;
  }
  const tarvos::IniFile again = tarvos::IniFile::parse(file.text());
  const std::optional<std::string> read = again.get(section, key);
  FUZZ_CHECK(read && *read == value);
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const auto& [s, k] = probes[i];
    if (tarvos::equalsIgnoringCase(s, section) && tarvos::equalsIgnoringCase(k, key)) continue;
    FUZZ_CHECK(again.get(s, k) == before[i]);
  }
  return 0;
}
