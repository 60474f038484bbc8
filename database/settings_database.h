#pragma once
// The CRC-keyed store of every game the tool has seen, ordered by crc as unsigned numbers.
// It remembers which records were stored with other settings than it held since it was loaded
// or last saved: a save writes back those, so that it never undoes another program's change to
// a record this one only read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "core/game.h"
#include "core/settings_store.h"

namespace tarvos {

class SettingsDatabase : public SettingsStore {
public:
  const GameSettings* findByCrc(std::uint32_t crc) const override;
  void storeCopy(const GameSettings& record) override;
  // Visits every record in ascending crc order.
  void enumerate(const std::function<void(const GameSettings&)>& visit) const;
  std::size_t size() const { return records_.size(); }

  // The records whose line of the file would differ from the one they had when the store was
  // last marked unchanged (a new record, a field stored anew, or a patch text changed where it
  // is shared, as a build upper-cases it), as a store of their own.
  SettingsDatabase changes() const;
  // Every record counts as unchanged: it is as the file has it (after a load or a save).
  void markUnchanged();

private:
  std::map<std::uint32_t, GameSettings> records_;
  std::set<std::uint32_t> changed_;
  // The patch texts as they were when marked unchanged: a record's text is shared with the
  // game entries made from it, which change it in place.
  std::map<std::uint32_t, std::string> patchesAsMarked_;
};

// Whether two records give the same line of the database file (romSize is not part of it).
bool sameStoredSettings(const GameSettings& a, const GameSettings& b);

}  // namespace tarvos
