#pragma once
// The patch formats of ROM hacks and translations: IPS, UPS and BPS. A patch is known by its
// first bytes, never by its file's name. Every reader checks each number, offset and length
// against the patch, the source and the target before it is used, so a damaged or crafted patch
// is refused with a reason instead of reading or writing outside any buffer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/status.h"

namespace tarvos {

enum class PatchFormat { Ips, Ups, Bps };

// "IPS", "UPS" or "BPS".
std::string_view patchFormatName(PatchFormat format);

// What a patch says of itself before it is applied. IPS says nothing of its source or target.
struct PatchInfo {
  PatchFormat format = PatchFormat::Ips;
  std::uint64_t sourceSize = 0;  // UPS and BPS
  std::uint64_t targetSize = 0;  // UPS and BPS
  std::uint32_t sourceCrc = 0;   // UPS and BPS
  std::uint32_t targetCrc = 0;   // UPS and BPS
  bool hasSource() const { return format != PatchFormat::Ips; }
};

// Reads a patch's format and, for UPS and BPS, its sizes and checksums; the patch's own checksum
// is checked here, so a damaged UPS or BPS is found before its source is looked at. Fails with a
// reason (a sentence without the patch's name, e.g. "it is cut short") for anything else: an
// unknown format, an xdelta (VCDIFF) patch, a patch too short for its header, a number that
// overflows, a target larger than maxTarget.
Status readPatchInfo(std::span<const std::uint8_t> patch, std::uint64_t maxTarget, PatchInfo& info);

// Applies an IPS patch to data in place: records past the end grow it with zero bytes, and a
// truncation after the end mark shortens it. Fails, with data in any state, when a record is
// cut short, the end mark is missing, bytes other than a truncation follow it, or the data would
// grow past maxTarget.
Status applyIps(std::span<const std::uint8_t> patch, std::vector<std::uint8_t>& data,
                std::uint64_t maxTarget);

// The length applyIps would give data of sourceSize bytes, without applying it.
Status ipsPatchedSize(std::span<const std::uint8_t> patch, std::uint64_t sourceSize, std::uint64_t maxTarget,
                      std::uint64_t& size);

// Applies a UPS or BPS patch whose info readPatchInfo gave: source must be sourceSize bytes with
// the CRC-32 sourceCrc (the caller checks that first, to say whose ROM it is). target becomes
// the targetSize bytes, whose CRC-32 is checked. Fails with a reason on anything the patch does
// that reaches outside the patch, the source or the target.
Status applyUps(std::span<const std::uint8_t> patch, const PatchInfo& info,
                std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target);
Status applyBps(std::span<const std::uint8_t> patch, const PatchInfo& info,
                std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target);

}  // namespace tarvos
