/*
 * Keeps records in two parts, a sorted vector filled in one go and a map for those stored singly
 * afterwards, and answers lookups and ordered visits across both. Storing a record whose settings
 * differ notes its crc, and marking the store unchanged clears those notes and snapshots the patch
 * texts. The changes are then the noted crcs plus the records whose text no longer matches its
 * snapshot.
 */
#include "settings_database.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tarvos {

bool sameStoredSettings(const GameSettings& a, const GameSettings& b) {
  // A record with no patch text compares equal to one whose text is empty.
  const auto patch = [](const GameSettings& record) {
    return record.patchText ? std::string_view(*record.patchText) : std::string_view();
  };
  return a.crc == b.crc && a.title == b.title && a.flags == b.flags &&
         a.evenMoreSettings == b.evenMoreSettings && a.scrollAddress1 == b.scrollAddress1 &&
         a.scrollAddress2 == b.scrollAddress2 && a.scrollScale == b.scrollScale &&
         a.scrollOffset == b.scrollOffset && patch(a) == patch(b);
}

GameSettings* SettingsDatabase::find(std::uint32_t crc) {
  const auto at =
      std::lower_bound(adopted_.begin(), adopted_.end(), crc,
                       [](const GameSettings& record, std::uint32_t key) { return record.crc < key; });
  if (at != adopted_.end() && at->crc == crc) return &*at;
  const auto found = stored_.find(crc);
  return found == stored_.end() ? nullptr : &found->second;
}

bool SettingsDatabase::readFromFile(std::uint32_t crc) const {
  const auto at =
      std::lower_bound(adopted_.begin(), adopted_.end(), crc,
                       [](const GameSettings& record, std::uint32_t key) { return record.crc < key; });
  return at != adopted_.end() && at->crc == crc;
}

const GameSettings* SettingsDatabase::findByCrc(std::uint32_t crc) const {
  return const_cast<SettingsDatabase*>(this)->find(crc);
}

void SettingsDatabase::storeCopy(const GameSettings& record) {
  GameSettings* found = find(record.crc);
  // Compared before the assignment below overwrites the held record. A patch text edited in place
  // through a shared pointer looks equal here, so changes() checks the texts separately.
  if (!found || !sameStoredSettings(*found, record)) changed_.insert(record.crc);
  if (found) {
    *found = record;
  } else {
    stored_.emplace(record.crc, record);
  }
}

void SettingsDatabase::adoptRecords(std::vector<GameSettings> records) {
  if (size() != 0) return;
  // romSize is no part of a record's line: it holds the reading order while the sort runs, so
  // that of one crc's records the last read is the one kept, without a stable sort's copy.
  for (std::size_t i = 0; i < records.size(); ++i) records[i].romSize = static_cast<std::uint32_t>(i);
  std::sort(records.begin(), records.end(), [](const GameSettings& a, const GameSettings& b) {
    return a.crc != b.crc ? a.crc < b.crc : a.romSize < b.romSize;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Only the last of a run of equal crcs passes. Crcs 5, 3, 5 sort to 3 (read as 1), 5 (0), 5
    // (2), and the 5 read as 2 is kept.
    if (i + 1 < records.size() && records[i + 1].crc == records[i].crc) continue;
    // The test avoids moving a record onto itself.
    if (kept != i) records[kept] = std::move(records[i]);
    records[kept++].romSize = 0;
  }
  records.resize(kept);
  // A copy costs as much again for a moment: only worth it where many lines gave no record.
  if (records.capacity() - kept > kept / 8) records.shrink_to_fit();
  adopted_ = std::move(records);
  markUnchanged();
}

void SettingsDatabase::enumerate(const std::function<void(const GameSettings&)>& visit) const {
  auto stored = stored_.begin();
  // A merge of two sorted parts: adopted 2 and 7 with stored 5 are visited as 2, 5, 7.
  for (const GameSettings& record : adopted_) {
    for (; stored != stored_.end() && stored->first < record.crc; ++stored) visit(stored->second);
    visit(record);
  }
  for (; stored != stored_.end(); ++stored) visit(stored->second);
}

SettingsDatabase SettingsDatabase::changes() const {
  SettingsDatabase changes;
  // The lookup cannot give null: storeCopy notes a crc only when it also holds its record, and no
  // method removes one.
  for (const std::uint32_t crc : changed_) changes.storeCopy(*findByCrc(crc));
  for (const auto& [crc, patch] : patchesAsMarked_) {
    const GameSettings* found = findByCrc(crc);
    if (found && found->patchText && *found->patchText != patch) changes.storeCopy(*found);
  }
  return changes;
}

void SettingsDatabase::markUnchanged() {
  changed_.clear();
  patchesAsMarked_.clear();
  enumerate([&](const GameSettings& record) {
    // Visits come in ascending crc order, so the end is the right hint for each insertion.
    if (record.patchText)
      patchesAsMarked_.emplace_hint(patchesAsMarked_.end(), record.crc, *record.patchText);
  });
}

}  // namespace tarvos
