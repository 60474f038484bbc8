/* The LZ77 streams of the graphics assets, decoded as the handheld's BIOS would, but refusing
   what the BIOS would misread: a missing header, a length other than the buffer's, a stream
   running out of its block, a back reference before the first byte or past the end. */
#include "menu.h"

static void fail_with_length(const char* what, u32 length) {
  text_put(what);
  text_put_number((s32)length, 0);
  text_put(" bytes.");
}

IWRAM_CODE int decode_lz77(const u8* stream, u32 size, u8* out, u32 expected) {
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
  const u8* in = stream + 4;
  const u8* const in_end = stream + size;
  u8* const out_start = out;
  u8* const out_end = out + length;
  while (out < out_end) {
    if (in >= in_end) goto underrun;
    u32 flags = *in++;
    for (int bit = 0; bit < 8 && out < out_end; ++bit, flags <<= 1) {
      if (in >= in_end) goto underrun;
      if ((flags & 0x80) == 0) {
        *out++ = *in++;
        continue;
      }
      if (in + 1 >= in_end) goto underrun;
      const u32 first = *in++;
      const u32 count = (first >> 4) + 3;
      const u32 distance = ((first & 0x0F) << 8 | *in++) + 1;
      if (distance > (u32)(out - out_start)) {
        text_put("a back reference reaches before the first byte.");
        return 1;
      }
      if (count > (u32)(out_end - out)) {
        text_put("a back reference runs past its stated length.");
        return 1;
      }
      const u8* from = out - distance;
      for (u32 i = 0; i < count; ++i) *out++ = *from++;
    }
  }
  return 0;
underrun:
  fail_with_length("the stream ends short of its stated length of ", length);
  return 1;
}

/* The picture's colours from its palette indices. */
IWRAM_CODE void colour_picture(const u8* indices, const u16* palette, u16* colours, u32 count) {
  /* Four indices a read and two colours a write: the buffers are in the slower work RAM. */
  const u32* in = (const u32*)indices;
  u32* out = (u32*)colours;
  for (u32 i = 0; i < count / 4; ++i) {
    const u32 four = in[i];
    out[2 * i] = palette[four & 0xFF] | (u32)palette[four >> 8 & 0xFF] << 16;
    out[2 * i + 1] = palette[four >> 16 & 0xFF] | (u32)palette[four >> 24] << 16;
  }
}
