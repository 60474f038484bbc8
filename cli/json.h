#pragma once
// Just enough JSON for the tool's output: quoted texts and flat objects of numbers, texts and
// values formatted elsewhere.
#include <concepts>
#include <string>
#include <string_view>

namespace tarvos::cli {

// An 8-bit text as a JSON string: each byte becomes the character of the same code point
// (Latin-1), written as UTF-8; quotes, backslashes and control characters are escaped.
std::string jsonText(std::string_view bytes);

// A file path as a JSON string: a path that is valid UTF-8 is kept as it is, so it names the
// same file; any other path is taken as 8-bit text, as jsonText does.
std::string jsonPath(std::string_view path);

// {"key":value,...} in the order the members are added.
class JsonObject {
public:
  template <std::integral T>
  JsonObject& number(std::string_view key, T value) {
    return raw(key, std::to_string(value));
  }
  JsonObject& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
  JsonObject& text(std::string_view key, std::string_view bytes) { return raw(key, jsonText(bytes)); }
  // A value already in JSON form.
  JsonObject& raw(std::string_view key, std::string_view json);
  std::string str() const { return body_ + "}"; }

private:
  std::string body_ = "{";
};

}  // namespace tarvos::cli
