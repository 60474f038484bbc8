// JSON texts of 8-bit titles and of file paths.
#include <gtest/gtest.h>

#include <string>

#include "cli/json.h"

namespace tarvos::cli {
namespace {

struct TextCase {
  std::string bytes;
  std::string json;
};

TEST(JsonText, EachByteBecomesTheCharacterOfTheSameCodePoint) {
  const TextCase cases[] = {
      {"", "\"\""},
      {"SPACE RACE", "\"SPACE RACE\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"\t\n\r\b\f", "\"\\t\\n\\r\\b\\f\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"CAF\xC9", "\"CAF\xC3\x89\""},                // É
      {"\x80\xA0\xFF", "\"\xC2\x80\xC2\xA0\xC3\xBF\""},  // every high byte takes two UTF-8 bytes
      {"\xC3\xA9", "\"\xC3\x83\xC2\xA9\""},          // UTF-8 in a title is still taken byte by byte
  };
  for (const auto& [bytes, json] : cases) EXPECT_EQ(jsonText(bytes), json) << bytes;
}

TEST(JsonPath, KeepsUtf8PathsAndTakesOthersAsLatin1) {
  const TextCase cases[] = {
      {"/roms/Space Race.smc", "\"/roms/Space Race.smc\""},
      {"/roms/caf\xC3\xA9.smc", "\"/roms/caf\xC3\xA9.smc\""},  // valid UTF-8: the same file name
      {"/roms/caf\xE9.smc", "\"/roms/caf\xC3\xA9.smc\""},      // a Latin-1 byte
      {"/roms/\"q\"\\\n", "\"/roms/\\\"q\\\"\\\\\\n\""},
      {"\xC0\xAF", "\"\xC3\x80\xC2\xAF\""},              // overlong form of '/': not UTF-8
      {"\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\""},  // a surrogate: not UTF-8
      {"\xE2\x82", "\"\xC3\xA2\xC2\x82\""},              // cut short: not UTF-8
      {"\xF0\x9F\x8E\xAE", "\"\xF0\x9F\x8E\xAE\""},      // four bytes: kept
  };
  for (const auto& [bytes, json] : cases) EXPECT_EQ(jsonPath(bytes), json) << bytes;
}

TEST(JsonObject, WritesMembersInOrderWithSignedAndUnsignedNumbers) {
  const std::string json = JsonObject()
                               .number("a", std::uint32_t{4294967295u})
                               .number("b", std::int32_t{-10})
                               .boolean("c", true)
                               .text("d", "\"")
                               .raw("e", "[1,2]")
                               .str();
  EXPECT_EQ(json, "{\"a\":4294967295,\"b\":-10,\"c\":true,\"d\":\"\\\"\",\"e\":[1,2]}");
  EXPECT_EQ(JsonObject().str(), "{}");
}

}  // namespace
}  // namespace tarvos::cli
