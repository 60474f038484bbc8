#include "settings_database.h"

namespace tarvos {

const GameSettings* SettingsDatabase::findByCrc(std::uint32_t crc) const {
  const auto found = records_.find(crc);
  return found == records_.end() ? nullptr : &found->second;
}

void SettingsDatabase::storeCopy(const GameSettings& record) {
  records_.insert_or_assign(record.crc, record);
}

void SettingsDatabase::enumerate(const std::function<void(const GameSettings&)>& visit) const {
  for (const auto& [crc, record] : records_) visit(record);
}

}  // namespace tarvos
