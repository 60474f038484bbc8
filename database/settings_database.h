#pragma once
// The CRC-keyed store of every game the tool has seen, ordered by crc as unsigned numbers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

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

private:
  std::map<std::uint32_t, GameSettings> records_;
};

}  // namespace tarvos
