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
#include <vector>

#include "core/game.h"
#include "core/settings_store.h"

namespace tarvos {

class SettingsDatabase : public SettingsStore {
public:
  const GameSettings* findByCrc(std::uint32_t crc) const override;
  void storeCopy(const GameSettings& record) override;
  // Visits every record in ascending crc order.
  void enumerate(const std::function<void(const GameSettings&)>& visit) const;
  std::size_t size() const { return adopted_.size() + stored_.size(); }

  // The records whose line of the file would differ from the one they had when the store was
  // last marked unchanged (a new record, a field stored anew, or a patch text changed where it
  // is shared, as a build upper-cases it), as a store of their own.
  SettingsDatabase changes() const;
  // Every record counts as unchanged: it is as the file has it (after a load or a save).
  void markUnchanged();

  // Fills an empty store with records in the order they were read, at the cost of one sort: a
  // later record with the same crc replaces an earlier one, as storeCopy would. Every record
  // counts as unchanged afterwards. Does nothing to a store that holds records.
  void adoptRecords(std::vector<GameSettings> records);

  // A store that was loaded without some of the file's records (the file held more than a
  // store may hold): a save then keeps the file's line of a crc it did not read, rather than
  // replace it with a record made anew.
  void markPartial() { partial_ = true; }
  bool partial() const { return partial_; }
  // Whether the record of crc came from the file read into the store (adoptRecords).
  bool readFromFile(std::uint32_t crc) const;

private:
  // The records, as two parts sorted by crc: those adopted at once, kept in one block so that
  // a large file costs little more than its records, and those stored one by one since.
  // A crc is in one part at most.
  std::vector<GameSettings> adopted_;
  std::map<std::uint32_t, GameSettings> stored_;
  std::set<std::uint32_t> changed_;
  // The patch texts as they were when marked unchanged: a record's text is shared with the
  // game entries made from it, which change it in place.
  std::map<std::uint32_t, std::string> patchesAsMarked_;
  bool partial_ = false;

  GameSettings* find(std::uint32_t crc);
};

// Whether two records give the same line of the database file (romSize is not part of it).
bool sameStoredSettings(const GameSettings& a, const GameSettings& b);

}  // namespace tarvos
