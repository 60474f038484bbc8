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

// A file of several scans (a progressive one) is decoded from coefficients the library holds
// for the whole picture at once, two bytes a sample whatever size it decodes to; one that would
// need more than this is refused before any is allocated. A progressive photo of 12 megapixels
// in the usual subsampled colours takes 34 MiB.
constexpr std::size_t kMaxCoefficientMemory = std::size_t{48} << 20;
// Memory the library may take for itself in all: those coefficients and its row buffers;
// beyond it the read fails.
constexpr long kMaxLibraryMemory = 56L * 1024 * 1024;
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

// What the library's coefficient buffers for the whole picture take: for each component, 64
// coefficients of two bytes a block, its blocks rounded up to whole sampling units (as the
// library allocates them).
std::size_t coefficientMemory(const jpeg_decompress_struct& jpeg) {
  std::size_t bytes = 0;
  for (int i = 0; i < jpeg.num_components; ++i) {
    const jpeg_component_info& component = jpeg.comp_info[i];
    const auto roundedUp = [](std::size_t blocks, int unit) {
      const auto step = static_cast<std::size_t>(unit > 0 ? unit : 1);
      return (blocks + step - 1) / step * step;
    };
    bytes += roundedUp(component.width_in_blocks, component.h_samp_factor) *
             roundedUp(component.height_in_blocks, component.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

// The memory the whole picture's coefficients take for a file of several scans; 0 for one of a
// single scan, decoded row by row.
bool coefficientsHeld(JpegRead& read, std::size_t& bytes) {
  if (setjmp(read.jump)) return false;
  bytes = jpeg_has_multiple_scans(&read.jpeg) ? coefficientMemory(read.jpeg) : 0;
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
  // Decoding smaller spares no coefficient: a file of several scans holds them all at once.
  std::size_t coefficients = 0;
  if (!coefficientsHeld(read, coefficients)) return damaged();
  if (coefficients > kMaxCoefficientMemory) {
    std::snprintf(
        read.message, sizeof read.message,
        "it is a progressive JPEG of %zu x %zu pixels, which takes %zu MiB to decode, more than %zu "
        "MiB; save it as a baseline JPEG or a PNG, or smaller",
        width, height, (coefficients + (std::size_t{1} << 20) - 1) >> 20, kMaxCoefficientMemory >> 20);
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
