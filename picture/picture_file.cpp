/*
 * Turns a PNG or JPEG, from a path or from bytes in memory, into a Picture of the requested size.
 * Both routes end in decode, which picks the decoder by the first bytes and hands it a
 * PictureReceiver. The decoder calls back checkSize first, which settles whether a PictureFitter
 * is needed; begin and row then act on that choice, and decode calls finish once the decoder has
 * succeeded. The receiver writes straight into the caller's Picture, so decode empties it before
 * starting and again on failure.
 */
#include "picture/picture_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "files/file.h"
#include "picture/jpeg_reader.h"
#include "picture/png_reader.h"

namespace tarvos {
namespace {

// Enough of a file's first bytes to tell its format.
constexpr std::size_t kFormatBytes = 16;

// Opens a picture file, refusing one larger than any picture, and reads its first bytes, which
// tell its format; the file is left at its start.
Status openPictureFile(const std::string& path, FilePtr& file, std::vector<std::uint8_t>& start) {
  // Cleared so that the reason reported below cannot come from an earlier, unrelated call.
  errno = 0;
  file = openRegularFileForReading(path);
  if (!file) return Status::failure("Can't read " + path + ": " + openFailureReason(path, errno) + ".");
  const std::optional<std::uint64_t> length = fileLength(file.get());
  if (!length || !seekTo(file.get(), 0))
    return Status::failure(describeErrno("Can't read " + path, errno) + ".");
  if (*length > kMaxPictureFileSize) {
    return Status::failure(path + " is not a picture this tool reads: it has " + std::to_string(*length) +
                           " bytes.");
  }
  // A file shorter than 16 bytes gives a shorter start; an empty one passes here with no bytes and
  // is refused in decode as neither format.
  start.resize(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kFormatBytes)));
  // The second seek matters because decoders read from where the file stands and need the
  // signature bytes again.
  if (std::fread(start.data(), 1, start.size(), file.get()) != start.size() || !seekTo(file.get(), 0)) {
    return Status::failure(describeErrno("Can't read " + path, errno) + ".");
  }
  return Status::success();
}

// Formats often taken for pictures that are read by neither decoder, by their first bytes.
std::string_view otherFormat(std::span<const std::uint8_t> file) {
  // The size is tested first so a short file is not read past its end, and the char is cast
  // because it may be signed while the file's bytes are not.
  const auto startsWith = [&](std::string_view magic) {
    return file.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), file.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (startsWith("BM")) return "BMP";
  if (startsWith("GIF8")) return "GIF";
  // RIFF also holds sound and video, so the four bytes at offset 8 decide.
  if (startsWith("RIFF") && file.size() >= 12 &&
      std::string_view(reinterpret_cast<const char*>(file.data()) + 8, 4) == "WEBP") {
    return "WebP";
  }
  // The lengths are given because a zero byte would otherwise end the literal early.
  if (startsWith(std::string_view("II*\0", 4)) || startsWith(std::string_view("MM\0*", 4))) return "TIFF";
  if (file.size() >= 12 && std::string_view(reinterpret_cast<const char*>(file.data()) + 4, 4) == "ftyp") {
    return "HEIF or AVIF";
  }
  if (startsWith(std::string_view("\0\0\1\0", 4))) return "ICO";
  return {};
}

std::string sizeText(std::size_t width, std::size_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

namespace {

// Takes the decoders' rows: a picture of the size asked for as it is (with its palette and
// indices, if it has them), any other fitted as its rows come, never held whole.
class PictureReceiver : public PictureRows {
public:
  PictureReceiver(const std::string& path, const PictureRequest& request, Picture& picture)
      : path_(path), request_(request), picture_(picture) {}

  // Must come before reduction, begin and row, which look only at whether fitter_ was set here.
  Status checkSize(std::size_t width, std::size_t height) override {
    if (request_.fit == Fit::Exact && (width != request_.width || height != request_.height)) {
      return Status::failure(path_ + " is " + sizeText(width, height) + " pixels; " + request_.what +
                             " must be " + sizeText(request_.width, request_.height) + "." +
                             (request_.sizeHint.empty() ? "" : " " + request_.sizeHint));
    }
    // The sides are tested before the product, which then stays within 2^28. 16384 x 1024 is
    // exactly 2^24 pixels and passes; 16384 x 1025 is refused. Zero sides stop here because the
    // fitter divides by them.
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
        width * height > kMaxPicturePixels) {
      return Status::failure(path_ + " is " + sizeText(width, height) +
                             " pixels; the largest picture read has " + std::to_string(kMaxPictureSide) +
                             " pixels a side and " + std::to_string(kMaxPicturePixels / (1024 * 1024)) +
                             " megapixels.");
    }
    picture_.fileWidth = width;
    picture_.fileHeight = height;
    // Exact with another size has already failed, so a fitter is made only for Crop or Pad. A
    // picture that already has the frame's size skips it and keeps its palette.
    if (width != request_.width || height != request_.height) {
      fitter_.emplace(width, height, request_.width, request_.height, request_.fit, request_.matte);
    }
    return Status::success();
  }

  // Without a fitter the rows are stored as they come, so they must have full size.
  std::size_t reduction() const override { return fitter_ ? fitter_->reduction() : 1; }

  void begin(std::size_t width, std::size_t height, std::span<const Rgb> palette) override {
    if (fitter_) {
      fitter_->begin(width, height);
      return;
    }
    picture_.palette.assign(palette.begin(), palette.end());
    picture_.pixels.reserve(width * height);
    if (!palette.empty()) picture_.indices.reserve(width * height);
  }

  void row(std::span<const Rgb> colours, std::span<const std::uint8_t> indices) override {
    if (fitter_) {
      fitter_->addRow(colours);
      return;
    }
    // Appending relies on rows arriving from the top: pixel (x, y) lands at y * width + x.
    picture_.pixels.insert(picture_.pixels.end(), colours.begin(), colours.end());
    picture_.indices.insert(picture_.indices.end(), indices.begin(), indices.end());
  }

  // Once every row came: the picture in the frame asked for.
  void finish() {
    picture_.width = request_.width;
    picture_.height = request_.height;
    if (!fitter_) {
      picture_.area = PictureArea{0, 0, request_.width, request_.height};
      return;
    }
    // Resampled colours are no longer the file's palette.
    FittedPicture fitted = fitter_->finish();
    // Palette and indices are still empty here, since begin and row return before filling them
    // when there is a fitter.
    picture_.pixels = std::move(fitted.pixels);
    picture_.area = fitted.area;
  }

private:
  const std::string& path_;
  const PictureRequest& request_;
  Picture& picture_;
  std::optional<PictureFitter> fitter_;
};

Status decode(const PictureInput& input, std::span<const std::uint8_t> start, const std::string& path,
              const PictureRequest& request, Picture& picture) {
  picture = Picture{};
  PictureReceiver receiver(path, request, picture);
  Status status = Status::success();
  if (looksLikePng(start)) {
    // Only PNG takes the matte, as JPEG has no transparency; padding gets it through the fitter.
    status = decodePng(input, path, request.matte, receiver);
  } else if (looksLikeJpeg(start)) {
    status = decodeJpeg(input, path, receiver);
  } else {
    const std::string_view other = otherFormat(start);
    status =
        Status::failure(path + " is not a PNG or JPEG picture" +
                        (other.empty() ? std::string() : " (it is a " + std::string(other) + " picture)") +
                        "; pictures are read from PNG and JPEG files only.");
  }
  if (!status) {
    // A failure midway may leave some rows in the picture; the caller gets an empty one instead.
    picture = Picture{};
    return status;
  }
  receiver.finish();
  return Status::success();
}

}  // namespace

Status decodePicture(std::span<const std::uint8_t> file, const std::string& path,
                     const PictureRequest& request, Picture& picture) {
  return decode(PictureInput{file, nullptr}, file.first(std::min(file.size(), kFormatBytes)), path, request,
                picture);
}

Status readPicture(const std::string& path, const PictureRequest& request, Picture& picture) {
  // decode is not reached when opening fails, so an old picture is cleared here too.
  picture = Picture{};
  FilePtr file;
  std::vector<std::uint8_t> start;
  if (Status status = openPictureFile(path, file, start); !status) return status;
  return decode(PictureInput{{}, file.get()}, start, path, request, picture);
}

Status readPicture(const std::string& path, std::size_t width, std::size_t height, const std::string& what,
                   Picture& picture) {
  return readPicture(path, PictureRequest{width, height, what, Fit::Exact, Rgb{}, {}}, picture);
}

}  // namespace tarvos
