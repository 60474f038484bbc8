#pragma once
// The store of settings records keyed by crc, as adding a game needs it. The settings
// database implements it; keeping the interface here lets game entries be made without
// depending on the database library.
#include <cstdint>

#include "game.h"

namespace tarvos {

class SettingsStore {
public:
  virtual ~SettingsStore() = default;
  // The record stored under crc, or null.
  virtual const GameSettings* findByCrc(std::uint32_t crc) const = 0;
  // Adds a copy of the record under its crc, or overwrites the whole stored record.
  virtual void storeCopy(const GameSettings& record) = 0;
};

}  // namespace tarvos
