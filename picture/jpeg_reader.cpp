#include "picture/jpeg_reader.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <string>
#include <vector>

namespace tarvos {
namespace {

// Memory the library may take for itself (its coefficient buffers for a progressive file hold
// two bytes a sample of the whole picture); beyond it the read fails.
constexpr long kMaxLibraryMemory = 128L * 1024 * 1024;
// Real pictures have a few scans, progressive ones about ten; a file of thousands makes the
// decoder go over the whole picture again for each.
constexpr int kMaxScans = 256;

// The error manager first, so that libjpeg's pointer to it is a pointer to the whole state; it
// lives in the caller's frame, so a longjmp never skips a destructor (see decodeJpeg).
struct JpegRead {
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  jpeg_decompress_struct jpeg{};
  bool created = false;
  std::vector<Rgb> row;  // the row being handed on

  ~JpegRead() {
    if (created) jpeg_destroy_decompress(&jpeg);
  }
};

[[noreturn]] void onError(j_common_ptr common) {
  auto* read = reinterpret_cast<JpegRead*>(common->err);
  common->err->format_message(common, read->message);
  std::longjmp(read->jump, 1);
}

// Warnings are signs of damaged data (a file cut short, a bad Huffman code); the decoder would
// go on with grey or garbled blocks. Stray bytes between markers are the one harmless kind, left
// by some cameras.
void onMessage(j_common_ptr common, int level) {
  if (level < 0 && common->err->msg_code != JWRN_EXTRANEOUS_DATA) onError(common);
}

// Ends the read with a reason of our own.
[[noreturn]] void fail(JpegRead& read, const char* reason) {
  std::snprintf(read.message, sizeof read.message, "%s", reason);
  std::longjmp(read.jump, 1);
}

void onProgress(j_common_ptr common) {
  auto* jpeg = reinterpret_cast<j_decompress_ptr>(common);
  if (jpeg->input_scan_number > kMaxScans) {
    auto* read = reinterpret_cast<JpegRead*>(common->err);
    std::snprintf(read->message, sizeof read->message, "it has more than %d scans", kMaxScans);
    std::longjmp(read->jump, 1);
  }
}

// Each phase arms the jump itself: an error returns false from it with the reason in `message`.
bool readHeader(JpegRead& read, const PictureInput& input) {
  if (setjmp(read.jump)) return false;
  jpeg_create_decompress(&read.jpeg);
  read.created = true;
  read.jpeg.mem->max_memory_to_use = kMaxLibraryMemory;
  read.jpeg.progress = &read.progress;
  if (input.file != nullptr) {
    jpeg_stdio_src(&read.jpeg, input.file);
  } else {
    jpeg_mem_src(&read.jpeg, input.bytes.data(), static_cast<unsigned long>(input.bytes.size()));
  }
  jpeg_read_header(&read.jpeg, TRUE);
  read.jpeg.out_color_space = JCS_RGB;
  return true;
}

// Sets the size the library decodes to: the picture's divided by `reduction` (rounded up).
bool reduce(JpegRead& read, std::size_t reduction) {
  if (setjmp(read.jump)) return false;
  read.jpeg.scale_num = 1;
  read.jpeg.scale_denom = static_cast<unsigned>(reduction);
  jpeg_calc_output_dimensions(&read.jpeg);
  return true;
}

// Decodes the rows of width x height pixels and hands them on.
bool readRows(JpegRead& read, std::size_t width, std::size_t height, PictureRows& rows) {
  if (setjmp(read.jump)) return false;
  jpeg_start_decompress(&read.jpeg);
  if (read.jpeg.output_components != 3) fail(read, "it does not decode to RGB");
  if (read.jpeg.output_width != width || read.jpeg.output_height != height) {
    fail(read, "it decodes to another size than its header's");
  }
  while (read.jpeg.output_scanline < read.jpeg.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(read.row.data());
    if (jpeg_read_scanlines(&read.jpeg, &row, 1) != 1) fail(read, "it decodes no further");
    rows.row(read.row, {});
  }
  jpeg_finish_decompress(&read.jpeg);
  return true;
}

}  // namespace

Status decodeJpeg(const PictureInput& input, const std::string& name, PictureRows& rows) {
  static_assert(sizeof(Rgb) == 3, "pixels are decoded straight into the colours");
  JpegRead read;
  read.jpeg.err = jpeg_std_error(&read.errors);
  read.errors.error_exit = onError;
  read.errors.emit_message = onMessage;
  read.progress.progress_monitor = onProgress;
  const auto damaged = [&] {
    return Status::failure(name + " can't be read as a JPEG picture: " + read.message + ".");
  };
  if (!readHeader(read, input)) return damaged();
  const std::size_t width = read.jpeg.image_width;
  const std::size_t height = read.jpeg.image_height;
  if (Status status = rows.checkSize(width, height); !status) return status;
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels) {
    std::snprintf(read.message, sizeof read.message, "it is larger than %zu pixels a side or %zu pixels",
                  kMaxPictureSide, kMaxPicturePixels);
    return damaged();
  }
  if (!reduce(read, rows.reduction())) return damaged();
  const std::size_t outWidth = read.jpeg.output_width;
  const std::size_t outHeight = read.jpeg.output_height;
  read.row.resize(outWidth);
  rows.begin(outWidth, outHeight, {});
  if (!readRows(read, outWidth, outHeight, rows)) return damaged();
  return Status::success();
}

}  // namespace tarvos
