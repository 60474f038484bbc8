// Reading the ROM members of any archive: the first byte chooses the form (.zip, .7z or .gz),
// the rest is the archive. No input may crash, hand over a member beyond the limit, or give a
// member without its bytes when all are asked for.
#include "core/rom_archive.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr const char* kKinds[] = {"x.zip", "x.7z", "x.gz"};
  const char* kind = kKinds[data[0] % 3];
  for (const tarvos::MemberData mode : {tarvos::MemberData::Always, tarvos::MemberData::WhenNeeded}) {
    const tarvos::Status status = tarvos::forEachRomMemberInMemory(
        data + 1, size - 1, kind, mode, [&](const tarvos::RomMember& member) {
          FUZZ_CHECK(member.length <= tarvos::kCartridgeCapacity);
          if (mode == tarvos::MemberData::Always) FUZZ_CHECK(member.data.size() == member.length);
          FUZZ_CHECK(tarvos::looksLikeRomMember(member.name, member.length, member.data) ||
                     member.data.empty());
          return tarvos::Status::success();
        });
    FUZZ_CHECK(status.ok() || !status.message().empty());
  }
  return 0;
}
