# Turns one binary file into a C++ source that defines its bytes and an accessor for them.
# Called at build time: cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=... -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.
#include \"assets/builtin_assets.h\"

namespace tarvos::builtin {
namespace {
const std::uint8_t kBytes[${size} + 1] = {
${bytes}0};
}  // namespace

std::span<const std::uint8_t> ${FUNCTION}() { return {kBytes, ${size}}; }

}  // namespace tarvos::builtin
")
