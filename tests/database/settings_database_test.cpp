// The CRC-keyed store: lookup, whole-record overwrite, copies that share the patch text, and
// unsigned crc order.
#include "database/settings_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../core/settings_assertions.h"

namespace tarvos {
namespace {

using test::sameSettings;

GameSettings record(std::uint32_t crc, std::string_view title) {
  GameSettings settings;
  settings.crc = crc;
  setTitle(settings, title);
  return settings;
}

TEST(SettingsDatabase, EmptyStoreFindsNothing) {
  SettingsDatabase database;
  EXPECT_EQ(database.findByCrc(0), nullptr);
  EXPECT_EQ(database.findByCrc(0x12345678), nullptr);
  EXPECT_EQ(database.size(), 0u);
}

TEST(SettingsDatabase, StoringAgainOverwritesTheWholeRecord) {
  SettingsDatabase database;
  GameSettings first = record(0x0012ABCD, "First");
  first.romSize = 1024;
  first.flags = 0xFFFF001F;
  first.evenMoreSettings = 1;
  first.scrollAddress1 = 2;
  first.scrollAddress2 = 3;
  first.scrollScale = -4;
  first.scrollOffset = 5;
  first.patchText = std::make_shared<std::string>("|0=00\n");
  database.storeCopy(first);
  ASSERT_NE(database.findByCrc(0x0012ABCD), nullptr);
  EXPECT_TRUE(sameSettings(*database.findByCrc(0x0012ABCD), first));

  // Every field is replaced, the size and a patch text that the new record lacks included.
  const GameSettings second = record(0x0012ABCD, "Second");
  database.storeCopy(second);
  EXPECT_EQ(database.size(), 1u);
  EXPECT_TRUE(sameSettings(*database.findByCrc(0x0012ABCD), second));
}

TEST(SettingsDatabase, StoredCopyIsIndependentButSharesThePatchText) {
  SettingsDatabase database;
  GameSettings entry = record(7, "Game");
  entry.patchText = std::make_shared<std::string>("|1ff0=eaea\n");
  database.storeCopy(entry);

  setTitle(entry, "Changed");
  entry.flags = FLAG_16BIT;
  const GameSettings* stored = database.findByCrc(7);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(titleText(*stored), "Game");
  EXPECT_EQ(stored->flags, 0u);

  // A build upper-cases the text through the entry; the store sees it.
  EXPECT_EQ(stored->patchText, entry.patchText);
  *entry.patchText = "|1FF0=EAEA\n";
  EXPECT_EQ(*stored->patchText, "|1FF0=EAEA\n");
}

TEST(SettingsDatabase, EnumeratesInUnsignedCrcOrder) {
  SettingsDatabase database;
  for (const std::uint32_t crc : {0x80000000u, 0x00000001u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0u, 0x80000001u}) {
    database.storeCopy(record(crc, "x"));
  }
  std::vector<std::uint32_t> order;
  database.enumerate([&](const GameSettings& settings) { order.push_back(settings.crc); });
  // Keys with the top bit set come after every key without it; 0 is an ordinary key.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu}));
  EXPECT_NE(database.findByCrc(0), nullptr);
}

}  // namespace
}  // namespace tarvos
