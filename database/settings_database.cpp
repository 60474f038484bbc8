#include "settings_database.h"

#include <string_view>

namespace tarvos {

bool sameStoredSettings(const GameSettings& a, const GameSettings& b) {
  const auto patch = [](const GameSettings& record) {
    return record.patchText ? std::string_view(*record.patchText) : std::string_view();
  };
  return a.crc == b.crc && a.title == b.title && a.flags == b.flags &&
         a.evenMoreSettings == b.evenMoreSettings && a.scrollAddress1 == b.scrollAddress1 &&
         a.scrollAddress2 == b.scrollAddress2 && a.scrollScale == b.scrollScale &&
         a.scrollOffset == b.scrollOffset && patch(a) == patch(b);
}

const GameSettings* SettingsDatabase::findByCrc(std::uint32_t crc) const {
  const auto found = records_.find(crc);
  return found == records_.end() ? nullptr : &found->second;
}

void SettingsDatabase::storeCopy(const GameSettings& record) {
  const auto found = records_.find(record.crc);
  if (found == records_.end() || !sameStoredSettings(found->second, record)) changed_.insert(record.crc);
  records_.insert_or_assign(record.crc, record);
}

void SettingsDatabase::enumerate(const std::function<void(const GameSettings&)>& visit) const {
  for (const auto& [crc, record] : records_) visit(record);
}

SettingsDatabase SettingsDatabase::changes() const {
  SettingsDatabase changes;
  for (const std::uint32_t crc : changed_) changes.storeCopy(records_.at(crc));
  for (const auto& [crc, patch] : patchesAsMarked_) {
    const auto found = records_.find(crc);
    if (found != records_.end() && found->second.patchText && *found->second.patchText != patch) {
      changes.storeCopy(found->second);
    }
  }
  return changes;
}

void SettingsDatabase::markUnchanged() {
  changed_.clear();
  patchesAsMarked_.clear();
  for (const auto& [crc, record] : records_) {
    if (record.patchText) patchesAsMarked_.emplace(crc, *record.patchText);
  }
}

}  // namespace tarvos
