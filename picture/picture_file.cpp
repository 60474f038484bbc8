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

Status readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  errno = 0;
  FilePtr file = openRegularFileForReading(path);
  if (!file) return Status::failure("Can't read " + path + ": " + openFailureReason(path, errno) + ".");
  const std::optional<std::uint64_t> length = fileLength(file.get());
  if (!length || !seekTo(file.get(), 0)) return Status::failure(describeErrno("Can't read " + path, errno) + ".");
  if (*length > kMaxPictureFileSize) {
    return Status::failure(path + " is not a picture this tool reads: it has " +
                           std::to_string(*length) + " bytes.");
  }
  bytes.resize(static_cast<std::size_t>(*length));
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return Status::failure(describeErrno("Can't read " + path, errno) + ".");
  }
  return Status::success();
}

// Formats often taken for pictures that are read by neither decoder, by their first bytes.
std::string_view otherFormat(std::span<const std::uint8_t> file) {
  const auto startsWith = [&](std::string_view magic) {
    return file.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.begin(),
                                                     [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (startsWith("BM")) return "BMP";
  if (startsWith("GIF8")) return "GIF";
  if (startsWith("RIFF") && file.size() >= 12 && std::string_view(reinterpret_cast<const char*>(file.data()) + 8, 4) == "WEBP") {
    return "WebP";
  }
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

Status decodePicture(std::span<const std::uint8_t> file, const std::string& path,
                     const PictureRequest& request, Picture& picture) {
  picture = Picture{};
  // The size first, so a picture that cannot be used is refused before it is decoded.
  const SizeCheck check = [&](std::size_t width, std::size_t height) {
    if (request.fit == Fit::Exact && (width != request.width || height != request.height)) {
      return Status::failure(path + " is " + sizeText(width, height) + " pixels; " + request.what +
                             " must be " + sizeText(request.width, request.height) + "." +
                             (request.sizeHint.empty() ? "" : " " + request.sizeHint));
    }
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
        width * height > kMaxPicturePixels) {
      return Status::failure(path + " is " + sizeText(width, height) + " pixels; the largest picture read has " +
                             std::to_string(kMaxPictureSide) + " pixels a side and " +
                             std::to_string(kMaxPicturePixels / (1024 * 1024)) + " megapixels.");
    }
    return Status::success();
  };
  DecodedPicture decoded;
  if (looksLikePng(file)) {
    if (Status status = decodePng(file, path, request.matte, check, decoded); !status) return status;
  } else if (looksLikeJpeg(file)) {
    if (Status status = decodeJpeg(file, path, check, decoded); !status) return status;
  } else {
    const std::string_view other = otherFormat(file);
    return Status::failure(path + " is not a PNG or JPEG picture" +
                           (other.empty() ? std::string() : " (it is a " + std::string(other) + " picture)") +
                           "; pictures are read from PNG and JPEG files only.");
  }

  picture.width = request.width;
  picture.height = request.height;
  picture.fileWidth = decoded.width;
  picture.fileHeight = decoded.height;
  if (decoded.width == request.width && decoded.height == request.height) {
    picture.pixels = std::move(decoded.pixels);
    picture.palette = std::move(decoded.palette);
    picture.indices = std::move(decoded.indices);
    picture.area = PictureArea{0, 0, request.width, request.height};
    return Status::success();
  }
  // Resampled colours are no longer the file's palette.
  FittedPicture fitted = fitPicture(decoded.pixels, decoded.width, decoded.height, request.width,
                                    request.height, request.fit, request.matte);
  picture.pixels = std::move(fitted.pixels);
  picture.area = fitted.area;
  return Status::success();
}

Status readPicture(const std::string& path, const PictureRequest& request, Picture& picture) {
  picture = Picture{};
  std::vector<std::uint8_t> file;
  if (Status status = readWholeFile(path, file); !status) return status;
  return decodePicture(file, path, request, picture);
}

Status readPicture(const std::string& path, std::size_t width, std::size_t height,
                   const std::string& what, Picture& picture) {
  return readPicture(path, PictureRequest{width, height, what, Fit::Exact, Rgb{}, {}}, picture);
}

}  // namespace tarvos
