/*
 * Reads a picture in stages that each can refuse it: the whole file into memory, then the size
 * from its header, then the pixels through stb_image as RGB. A PNG drawn in a palette is then
 * decoded a second time by readPngPaletteIndices, and its palette and indices are kept only if
 * they reproduce the colours already read. In the other direction, the writer hands finished PNG
 * bytes to a callback that gathers them in a vector.
 */
#include "image/picture_file.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "core/file.h"
#include "image/png_palette.h"

namespace tarvos {
namespace {

// A picture file of the sizes asked for is far smaller; the limit keeps a wrong file, say a
// whole film, from being read into memory.
constexpr std::uint64_t kMaxFileSize = 64 * 1024 * 1024;

struct StbFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

Status readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  // Cleared first, so that an errno left by an earlier call can't pass for the reason this open
  // failed.
  errno = 0;
  FilePtr file = openRegularFileForReading(path);
  if (!file) return Status::failure("Can't read " + path + ": " + openFailureReason(path, errno) + ".");
  const std::optional<std::uint64_t> length = fileLength(file.get());
  if (!length || !seekTo(file.get(), 0)) return Status::failure(describeErrno("Can't read " + path, errno) + ".");
  // Checked before the resize, so the limit holds before any memory is taken for the contents.
  if (*length > kMaxFileSize) {
    return Status::failure(path + " is not a picture this tool reads: it has " +
                           std::to_string(*length) + " bytes.");
  }
  bytes.resize(static_cast<std::size_t>(*length));
  // An empty file passes here, since 0 bytes asked for and 0 read are equal; readPicture refuses
  // it afterwards.
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return Status::failure(describeErrno("Can't read " + path, errno) + ".");
  }
  return Status::success();
}

// Callback for stb_image_write: context is the byte vector that encodeRgbPng passes along, and
// each call appends to what is already there.
void collect(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

Status readPicture(const std::string& path, std::size_t width, std::size_t height,
                   const std::string& what, Picture& picture) {
  picture = Picture{};
  std::vector<std::uint8_t> file;
  if (Status status = readWholeFile(path, file); !status) return status;
  const auto notAPicture = [&] {
    const char* reason = stbi_failure_reason();
    return Status::failure(path + " is not a PNG, JPEG, BMP or GIF picture" +
                           (reason ? std::string(" (") + reason + ")" : std::string()) + ".");
  };
  // stb_image takes the length as an int, so it must fit before the cast that follows.
  if (file.empty() || file.size() > static_cast<std::size_t>(INT32_MAX)) return notAPicture();
  const auto size = static_cast<int>(file.size());

  // The size first, so a picture of another size is refused before it is decoded.
  int fileWidth = 0;
  int fileHeight = 0;
  int channels = 0;
  if (!stbi_info_from_memory(file.data(), size, &fileWidth, &fileHeight, &channels)) return notAPicture();
  if (static_cast<std::size_t>(fileWidth) != width || static_cast<std::size_t>(fileHeight) != height) {
    return Status::failure(path + " is " + std::to_string(fileWidth) + " x " + std::to_string(fileHeight) +
                           " pixels; " + what + " must be " + std::to_string(width) + " x " +
                           std::to_string(height) + ".");
  }
  // The final 3 asks for three channels whatever the file holds, which is what the steps of 3 in
  // the loop below rely on; channels still receives the file's own count.
  std::unique_ptr<stbi_uc, StbFree> pixels(
      stbi_load_from_memory(file.data(), size, &fileWidth, &fileHeight, &channels, 3));
  if (!pixels) return notAPicture();

  picture.width = width;
  picture.height = height;
  picture.pixels.resize(width * height);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = Rgb{pixels.get()[3 * i], pixels.get()[3 * i + 1], pixels.get()[3 * i + 2]};
  }

  // A PNG drawn in a palette keeps its indices, provided they give the colours stb_image read.
  PaletteIndices indexed;
  if (readPngPaletteIndices(file, indexed) && indexed.width == width && indexed.height == height) {
    bool same = true;
    for (std::size_t i = 0; same && i < picture.pixels.size(); ++i) {
      // The lookup stays inside the palette because readPngPaletteIndices fails on an index beyond
      // it. One differing pixel leaves palette and indices empty, and the picture still succeeds
      // with its colours alone.
      same = indexed.palette[indexed.indices[i]] == picture.pixels[i];
    }
    if (same) {
      picture.palette = std::move(indexed.palette);
      picture.indices = std::move(indexed.indices);
    }
  }
  return Status::success();
}

std::vector<std::uint8_t> encodeRgbPng(std::size_t width, std::size_t height,
                                       std::span<const Rgb> pixels) {
  std::vector<std::uint8_t> bytes;
  // The writer reads width x height pixels, and counts their bytes, a filter byte a row, in an int.
  if (width == 0 || pixels.size() % width != 0 || pixels.size() / width != height || height == 0 ||
      3 * pixels.size() + height > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return bytes;
  }
  std::vector<std::uint8_t> rgb;
  rgb.reserve(3 * pixels.size());
  for (const Rgb& pixel : pixels) rgb.insert(rgb.end(), {pixel.red, pixel.green, pixel.blue});
  // Rows are packed without padding, so the stride is 3 * width bytes. A result of 0 is a failure,
  // which callers see as an empty vector.
  if (stbi_write_png_to_func(collect, &bytes, static_cast<int>(width), static_cast<int>(height), 3,
                             rgb.data(), static_cast<int>(3 * width)) == 0) {
    bytes.clear();
  }
  return bytes;
}

}  // namespace tarvos
