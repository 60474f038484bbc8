/* The LZ77 streams of the graphics assets, decoded as the handheld's BIOS would, but refusing
   what the BIOS would misread: a missing header, a length other than the buffer's, a stream
   running out of its block, a back reference before the first byte or past the end. */
#include "menu.h"

static void fail_with_length(const char* what, u32 length) {
  text_put(what);
  text_put_number((s32)length, 0);
  text_put(" bytes.");
}

IWRAM_CODE int decode_lz77(const u8* stream, u32 size, void* out, u32 expected, const u16* palette) {
  if (size < 4 || stream[0] != 0x10) {
    text_put("it does not start with the LZ77 header.");
    return 1;
  }
  const u32 length = stream[1] | stream[2] << 8 | stream[3] << 16;
  if (length != expected) {
    text_put("it holds ");
    text_put_number((s32)length, 0);
    text_put(" bytes, not ");
    text_put_number((s32)expected, 0);
    text_put(".");
    return 1;
  }
  /* With a palette, each byte is written as its colour: a back reference copies colours as it
     would copy the bytes they stand for. */
  u8* const bytes = out;
  u16* const colours = out;
  const u8* in = stream + 4;
  const u8* const in_end = stream + size;
  u32 at = 0;
  while (at < length) {
    if (in >= in_end) goto underrun;
    u32 flags = *in++;
    for (int bit = 0; bit < 8 && at < length; ++bit, flags <<= 1) {
      if (in >= in_end) goto underrun;
      if ((flags & 0x80) == 0) {
        if (palette) {
          colours[at++] = palette[*in++];
        } else {
          bytes[at++] = *in++;
        }
        continue;
      }
      if (in + 1 >= in_end) goto underrun;
      const u32 first = *in++;
      const u32 count = (first >> 4) + 3;
      const u32 distance = ((first & 0x0F) << 8 | *in++) + 1;
      if (distance > at) {
        text_put("a back reference reaches before the first byte.");
        return 1;
      }
      if (count > length - at) {
        text_put("a back reference runs past its stated length.");
        return 1;
      }
      const u32 end = at + count;
      if (palette) {
        for (; at < end; ++at) colours[at] = colours[at - distance];
      } else {
        for (; at < end; ++at) bytes[at] = bytes[at - distance];
      }
    }
  }
  return 0;
underrun:
  fail_with_length("the stream ends short of its stated length of ", length);
  return 1;
}
