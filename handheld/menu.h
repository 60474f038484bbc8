/* The built-in menu: shared types and declarations. The program reads the cartridge image it
   is the start of: four size-prefixed graphics assets, the game count and the records. */
#ifndef TARVOS_MENU_H
#define TARVOS_MENU_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef int s32;

#define IWRAM_CODE __attribute__((section(".iwram"), long_call, noinline))
#define EWRAM_DATA __attribute__((section(".ewram")))

/* The cartridge as the handheld maps it, at most 32 MiB. */
#define CART_BASE 0x08000000u
#define CART_SIZE 0x02000000u
/* The engine area: the menu itself; the assets follow it. */
#define ENGINE_SIZE 332888u

#define SCREEN_WIDTH 240
#define SCREEN_HEIGHT 160
#define GLYPH_HEIGHT 16
#define LINES 10   /* text lines on the screen */
#define COLUMNS 30 /* characters on a line */
#define TITLE_SIZE 32

/* ---- image.c: reading the image ---- */
struct image {
  u32 asset_offset[4]; /* where each asset's data starts */
  u32 asset_size[4];
  u32 count; /* games */
};

/* Reads and checks the layout and decodes the graphics; 0 when the image is sound, else the
   reason is in the text buffer (see text.c). */
int load_image(struct image* image);
/* The offset of game index's 64-byte header. */
u32 record_offset(const struct image* image, u32 index);
/* The offset of the record behind the one at offset. */
u32 next_record(u32 offset);
/* Reads 32 bits, little-endian, at any offset of the cartridge. */
u32 cart_word(u32 offset);
u32 cart_byte(u32 offset);
/* Decodes the LZ77 stream of `size` bytes into out, which takes exactly `expected` bytes (with
   a palette: as many 15-bit colours, one a byte); 0 when it decodes, else the reason is
   appended to the text buffer. */
IWRAM_CODE int decode_lz77(const u8* stream, u32 size, void* out, u32 expected, const u16* palette);

/* ---- graphics, decoded by load_image ---- */
extern u16 background[SCREEN_WIDTH * SCREEN_HEIGHT]; /* 15-bit colours of the picture */
extern u32 font[256 * GLYPH_HEIGHT];                 /* one word a glyph row, 8 nibbles */
extern u16 font_palette[16];

/* ---- screen.c: drawing in mode 3 ---- */
/* Line `line` (0 to 9): the background strip, then `length` characters of text in the font;
   with `cursor`, a bar in font colour 1 with the characters cut out of it. */
IWRAM_CODE void draw_line(int line, const u8* text, int length, int cursor);
/* The whole background. */
void draw_background(void);
/* A plain screen of one colour for the error text. */
void fill_screen(u16 colour);

/* ---- text.c: a text buffer of lines ---- */
extern char text[512];
extern int text_length;
void text_clear(void);
void text_put(const char* s);
void text_put_number(s32 value, int is_signed);
/* Breaks the text into lines of at most COLUMNS characters at spaces and draws them from
   line `first`; returns the number of lines drawn. */
int draw_wrapped(int first);

#endif
