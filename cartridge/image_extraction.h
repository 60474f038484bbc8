#pragma once
// Takes a cartridge image apart into the files of a working folder: the engine image and the
// four graphics assets as their blocks hold them, one ROM file per game, and for each game the
// settings record that makes a build in that folder write the game's header again. Where no
// file or record could give the same bytes back (patched data, titles the settings database
// cannot hold, scales no percentage gives), the game carries notes saying why.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game.h"
#include "files/file.h"
#include "files/status.h"
#include "cartridge/image_reader.h"
#include "core/cartridge_size.h"
#include "core/rom_file.h"

namespace tarvos {

struct ExtractedGame {
  ImageGame game;        // the record as the image holds it
  std::string fileName;  // safe on Linux and Windows, unique in the folder
  // The ROM file: blankHeader zero bytes (a blank copier header, 512 when the size rule would
  // otherwise skip 512 bytes of the data), then the first dataLength bytes of the data block,
  // unpadded when that is what the header's CRC was taken of. copyGameFile writes it.
  std::size_t blankHeader = 0;
  std::uint64_t dataLength = 0;
  std::uint32_t fileCrc = 0;       // the CRC a build computes of the file
  GameSettings record;             // the settings database's record for fileCrc
  bool patched = false;            // the data does not match the header's CRC
  bool recordKept = true;          // false: an earlier game with the same data gave the record
  std::vector<std::string> notes;  // why a build from the files would differ, if it would

  std::uint64_t fileSize() const { return blankHeader + dataLength; }
};

// What an extraction keeps of each game, for an image of any number of games (20 bytes): the
// rest (title, settings, file name, notes) is made again from the game's header, read from the
// image once more.
struct KeptGame {
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  std::uint32_t offset = 0;   // of the record's header in the image (an image is at most 32 MiB)
  std::uint32_t fileCrc = 0;  // the CRC a build computes of the file
  // The earlier game with the same file CRC, whose record a build gives both; kNone: none.
  std::uint32_t sameDataAs = kNone;
  std::uint32_t headerHash = 0;  // of the header as first read, to tell that the image changed
  // The file name's number, " (n)", 0: none (an image holds fewer than 2^20 games, so no name
  // needs more).
  std::uint32_t copy : 20 = 0;
  std::uint32_t padding : 2 = 0;         // trailing bytes of the data block the file leaves out
  std::uint32_t blankHeader : 1 = 0;     // a blank copier header comes before the data
  std::uint32_t patched : 1 = 0;         // the data does not match the header's CRC
  std::uint32_t settingsDiffer : 1 = 0;  // with sameDataAs: its settings differ from that game's
};

// An image taken apart, game by game: the engine image, the assets and each game's ROM file
// are copied from the image in blocks; of a game only its KeptGame is held. The image stays
// open until the extraction is dropped.
class ImageExtraction {
public:
  ImageExtraction();
  ~ImageExtraction();
  ImageExtraction(const ImageExtraction&) = delete;
  ImageExtraction& operator=(const ImageExtraction&) = delete;

  // Reads and takes apart the image at path. Fails, naming the file and the reason, on an image
  // that is unreadable, malformed or larger than a cartridge holds (an image Tarvos never
  // built). The games' data is read in blocks for its checksums and not kept.
  Status open(const std::string& path, std::uint64_t engineSize);

  const std::string& path() const { return path_; }
  const ImageContents& layout() const { return layout_; }
  std::size_t gameCount() const { return games_.size(); }
  const KeptGame& kept(std::size_t index) const { return games_.at(index); }

  // Game index whole, made again from its header: file name, record and notes.
  Status game(std::size_t index, ExtractedGame& game);
  // Game index's file name alone; empty when its header cannot be read again (status() says why).
  std::string fileName(std::size_t index);
  // The engine image (block 0) or asset block 1 to 4, handed to write in blocks.
  Status copyBlock(std::size_t block, const std::function<bool(const std::uint8_t*, std::size_t)>& write);
  std::uint64_t blockSize(std::size_t block) const;
  // The size of game index's ROM file; 0 when its header cannot be read again.
  std::uint64_t fileSize(std::size_t index);
  // Game index's ROM file, handed to write in blocks (see copyGameFile).
  Status copyGameFile(std::size_t index, const std::function<bool(const std::uint8_t*, std::size_t)>& write);

  // The first failure of a read after open(): the image could not be read again, or its
  // headers are no longer those first read (it changed meanwhile).
  const Status& status() const { return status_; }

private:
  // ahead: the headers after it are read too, for a pass over the games in order.
  bool readHeader(std::size_t index, GameSettings& header, bool ahead = true);
  std::string nameOf(std::size_t index, bool ahead);

  std::string path_;
  FilePtr file_;
  ImageContents layout_;
  std::vector<KeptGame> games_;
  std::vector<std::uint8_t> window_;  // the headers read last, from windowStart_ on
  std::uint64_t windowStart_ = 0;
  Status status_ = Status::success();
};

struct ExtractedImage {
  ImageContents layout;
  std::vector<std::uint8_t> engine;
  std::array<std::vector<std::uint8_t>, 4> assets;  // background picture and palette, font and palette
  std::vector<ExtractedGame> games;
  // The image, kept open: the games' files are copied from it in blocks, never held whole.
  std::string path;
  FilePtr file;
};

// Reads and takes apart the image at path, every game held whole (ImageExtraction::open, then
// each game). For images of a few games, and for tests.
Status extractCartridgeImage(const std::string& path, std::uint64_t engineSize, ExtractedImage& image);

// Hands the bytes of a game's ROM file to write, block by block, read again from the image; a
// failure names the image (a read) or is write's (false ends the copy with
// Status::sinkFailed(): the writer knows why).
Status copyGameFile(const ExtractedImage& image, const ExtractedGame& game,
                    const std::function<bool(const std::uint8_t* bytes, std::size_t size)>& write);

// A file name made from a title (Latin-1 bytes), safe on Linux and Windows: characters Windows
// forbids and control bytes become '_', trailing dots and spaces go, a reserved device name
// (CON, NUL, COM1...) gets a '_' in front, an empty name becomes "game N" (position + 1); the
// text is UTF-8. No extension.
std::string fileNameForTitle(std::string_view title, std::size_t position);

// The settings record, keyed by crc, that gives a game's header back: the title up to its first
// zero byte (as a record holds titles), the flags, settings, scroll addresses and offset, and the
// scale as percentForHeaderScale gives it (exactScale as there).
GameSettings recordForHeader(const GameSettings& header, std::uint32_t crc, bool& exactScale);

// The smallest percentage whose header value (headerScale) is the given one; exact tells
// whether one gives it exactly, else the percentage gives the nearest value above it.
std::int32_t percentForHeaderScale(std::int32_t headerValue, bool& exact);

}  // namespace tarvos
