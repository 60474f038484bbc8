/* Drawing in mode 3 (one 15-bit colour a pixel, 240 x 160): the background picture, then text
   in the image's font, where font colour 0 leaves the background showing. */
#include "menu.h"

#define VRAM ((volatile u16*)0x06000000)
#define DMA3_SOURCE (*(volatile u32*)0x040000D4)
#define DMA3_DESTINATION (*(volatile u32*)0x040000D8)
#define DMA3_CONTROL (*(volatile u32*)0x040000DC)
#define DMA_ON_32BIT (0x80000000u | 0x04000000u)
#define DMA_FIXED_SOURCE 0x01000000u
#define LINE_PIXELS (SCREEN_WIDTH * GLYPH_HEIGHT)

/* The control word goes last because writing it with the enable bit starts the transfer from the
   addresses already set; the count is in 32-bit words, two pixels each. */
static void copy_words(const void* from, volatile void* to, u32 words, u32 mode) {
  DMA3_SOURCE = (u32)from;
  DMA3_DESTINATION = (u32)to;
  DMA3_CONTROL = DMA_ON_32BIT | mode | words;
}

void draw_background(void) { copy_words(background, VRAM, SCREEN_WIDTH * SCREEN_HEIGHT / 2, 0); }

void fill_screen(u16 colour) {
  static u32 fill;
  fill = colour | (u32)colour << 16;
  copy_words(&fill, VRAM, SCREEN_WIDTH * SCREEN_HEIGHT / 2, DMA_FIXED_SOURCE);
}

/* Repaints the whole strip first, so the previous text or bar needs no erasing; with length 0
   chars is never read and may be null. */
IWRAM_CODE void draw_line(int line, const u8* chars, int length, int cursor) {
  volatile u16* const top = VRAM + line * LINE_PIXELS;
  const u16* const ground = background + line * LINE_PIXELS;
  if (cursor) {
    static u32 bar;
    bar = font_palette[1] | (u32)font_palette[1] << 16;
    copy_words(&bar, top, LINE_PIXELS / 2, DMA_FIXED_SOURCE);
  } else {
    copy_words(ground, top, LINE_PIXELS / 2, 0);
  }
  /* Titles can have 32 characters, but 30 glyphs of 8 pixels already fill the 240-pixel row; more
     would spill into the next one. */
  if (length > COLUMNS) length = COLUMNS;
  for (int column = 0; column < length; ++column) {
    const u32* glyph = font + chars[column] * GLYPH_HEIGHT;
    const int left = column * 8;
    for (int y = 0; y < GLYPH_HEIGHT; ++y) {
      u32 row = glyph[y];
      if (row == 0) continue;
      volatile u16* to = top + y * SCREEN_WIDTH + left;
      const u16* under = ground + y * SCREEN_WIDTH + left;
      /* The lowest nibble is the leftmost pixel: a row of 0x00000021 puts colour 1 at x 0 and
         colour 2 at x 1. */
      for (int x = 0; x < 8; ++x, row >>= 4) {
        const u32 index = row & 0x0F;
        if (index != 0) to[x] = cursor ? under[x] : font_palette[index];
      }
    }
  }
}
