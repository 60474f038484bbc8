#pragma once
// Soft patching: the IPS, UPS and BPS patches of a game, found beside its ROM or named by the
// user, applied to its ROM data in memory whenever the data is read (when the game is added,
// when the image is built). The ROM and patch files are only ever read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/cartridge_size.h"
#include "core/game.h"
#include "core/patch_formats.h"
#include "core/rom_file.h"
#include "files/status.h"

namespace tarvos {

// No patch file larger is read: a BPS of a whole cartridge's bytes fits twice over.
inline constexpr std::uint64_t kMaxPatchFileLength = 2 * kCartridgeCapacity;

// Whether a file name is one patches are found by: .bps, .ups or .ips, or one of those followed
// by a digit from 1 to 9 (a link of a chain), in any letter case.
bool isPatchFileName(std::string_view name);

// The patch files of one folder, found by their names in any letter case: one listing of the
// folder serves all its ROMs. Only patch file names are kept.
class PatchFolder {
public:
  PatchFolder() = default;
  static PatchFolder list(const std::string& directory);
  // The name in the folder that is name in some letter case.
  std::optional<std::string> find(std::string_view name) const;
  const std::string& directory() const { return directory_; }

private:
  std::string directory_;
  std::unordered_map<std::string, std::string> names_;  // lower case -> as in the folder
};

struct FoundPatches {
  std::vector<PatchSource> patches;
  // The patch files passed over because one of another format takes their place, in words
  // ("Game.ups and Game.ips are not applied: Game.bps is."), one sentence per place; empty for none.
  std::vector<std::string> notes;
};

// The patches of a ROM (or of an archive of one ROM) called fileName in the folder: baseName.bps,
// .ups or .ips (BPS before UPS before IPS: the first there is applies), then the chain
// baseName.bps1 (or .ups1, .ips1), ...2 and so on up to 9, ending at the first number missing.
// The base name is fileName without its extension.
FoundPatches findPatchesBeside(const PatchFolder& folder, std::string_view fileName);

// "Game.bps", or "fix.ips in the archive set.zip": how messages and the window name a patch.
std::string patchLabel(const PatchSource& patch);

// Reads a patch file whole: at most kMaxPatchFileLength bytes. The failure names it.
Status readPatchFile(const PatchSource& patch, std::vector<std::uint8_t>& into);

// What one patch did to the data it was applied to.
struct AppliedPatch {
  std::string label;
  PatchFormat format = PatchFormat::Ips;
  std::uint32_t romCrc = 0;      // the data it was applied to, without copier header
  std::uint32_t patchedCrc = 0;  // the data it gave, without copier header
  bool wholeFile = false;        // applied to the file with its copier header
};

// Applies the patches in order to rom, the whole ROM file's bytes (its copier header, whose
// size headerSkip tells, included); on success rom holds the patched data without the copier
// header, at most kCartridgeCapacity bytes. A UPS or BPS applies to the data without the copier
// header when its source checksum matches that, else to the data with it (the header is then
// removed afterwards); an IPS to the data as it stands. romName names the ROM in messages. A
// patch that cannot be read, is damaged, is made for other data or would make the data too
// large fails with a message naming it and why; rom is then in any state.
Status applySoftPatches(std::vector<std::uint8_t>& rom, std::uint32_t headerSkip,
                        std::span<const PatchSource> patches, const std::string& romName,
                        std::vector<AppliedPatch>* applied = nullptr);

// The length of what applySoftPatches gives for a ROM file of romLength bytes, found from the
// patches alone (UPS and BPS state their sizes; an IPS's records are walked): the size a build
// reserves before it reads the ROM. applySoftPatches checks it all again.
Status softPatchedLength(std::uint64_t romLength, std::uint32_t headerSkip,
                         std::span<const PatchSource> patches, const std::string& romName,
                         std::uint64_t& length);

// The inspection of patched data, which never has a copier header: its CRC-32 and header bits,
// romSize its length rounded up to a multiple of 4.
RomInspection inspectPatchedData(std::span<const std::uint8_t> data);

// The ROM file at path (at most kCartridgeCapacity + its copier header), its patches applied:
// the inspection of the patched data, and what each patch did.
Status readPatchedRomFile(const std::string& path, std::span<const PatchSource> patches,
                          RomInspection& inspection, std::vector<AppliedPatch>& applied);

}  // namespace tarvos
