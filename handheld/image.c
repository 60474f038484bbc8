/* Reading the cartridge image behind the menu, as the PC's reader does: four size-prefixed
   asset blocks, the game count, then per game a 64-byte header and its ROM data. Every length
   is checked against the end of the cartridge before it is used. */
#include "menu.h"

#define HEADER_SIZE 64u
/* Every 32nd record's offset is kept, so any record is found with at most 31 steps. */
#define CHECKPOINT_SHIFT 5
#define MAX_CHECKPOINTS ((CART_SIZE / HEADER_SIZE) >> CHECKPOINT_SHIFT)

static u32 checkpoints[MAX_CHECKPOINTS] EWRAM_DATA;
u16 background[SCREEN_WIDTH * SCREEN_HEIGHT] EWRAM_DATA __attribute__((aligned(4)));
u32 font[256 * GLYPH_HEIGHT];
u16 font_palette[16];
static u16 background_palette[256];

static const char* const asset_names[4] = {"background picture", "background palette", "font graphics",
                                           "font palette"};

#define CART ((const u8*)CART_BASE)

u32 cart_byte(u32 offset) { return CART[offset]; }

u32 cart_word(u32 offset) {
  return CART[offset] | CART[offset + 1] << 8 | CART[offset + 2] << 16 | (u32)CART[offset + 3] << 24;
}

/* Whether `size` bytes from offset lie in the cartridge. Beyond the end of the data, the bus
   returns the address halved in each half-word: a range whose last half-words read so ends
   past the data (a chip with old data behind the image is not told apart). */
IWRAM_CODE static int in_cart(u32 offset, u32 size) {
  if (offset > CART_SIZE || size > CART_SIZE - offset) return 0;
  const u32 end = offset + size;
  u32 first = (end - offset > 8 ? end - 8 : offset);
  first = (first + 1) & ~1u;
  int checked = 0;
  for (u32 at = first; at + 2 <= end; at += 2, ++checked) {
    if (*(const volatile u16*)(CART_BASE + at) != ((at >> 1) & 0xFFFF)) return 1;
  }
  return checked == 0;
}

/* Whether the 64-byte header at offset was never written: it reads as zeros (emulators fill a
   cartridge up with them) or as the bus's pattern. No game's header is all zeros: its title and
   ROM size are never empty. */
IWRAM_CODE static int unwritten_header(u32 offset) {
  int zeros = 1, pattern = (offset & 1) == 0;
  for (u32 at = offset; at < offset + HEADER_SIZE && (zeros || pattern); at += 2) {
    const u32 half = CART[at] | CART[at + 1] << 8;
    zeros = zeros && half == 0;
    pattern = pattern && half == ((at >> 1) & 0xFFFF);
  }
  return zeros || pattern;
}

/* Walks the records from offset at, keeping checkpoints; the index of the first record whose
   header (*data 0) or data (*data 1) is not in the cart, or count when all are. */
IWRAM_CODE static u32 walk_records(u32 at, u32 count, int* data) {
  for (u32 index = 0; index < count; ++index) {
    if ((index & ((1u << CHECKPOINT_SHIFT) - 1)) == 0) checkpoints[index >> CHECKPOINT_SHIFT] = at;
    if (!in_cart(at, HEADER_SIZE) || unwritten_header(at)) {
      *data = 0;
      return index;
    }
    const u32 size = CART[at + TITLE_SIZE] | CART[at + TITLE_SIZE + 1] << 8 |
                     CART[at + TITLE_SIZE + 2] << 16 | (u32)CART[at + TITLE_SIZE + 3] << 24;
    at += HEADER_SIZE;
    if (!in_cart(at, size)) {
      *data = 1;
      return index;
    }
    at += size;
  }
  return count;
}

static void past_end(const char* what) {
  text_put(what);
  text_put(" runs past the end of the cart.");
}

static void game_name(u32 index, u32 count) {
  text_put(" of game ");
  text_put_number((s32)index, 0);
  text_put(" of ");
  text_put_number((s32)count, 0);
}

/* Decodes the asset blocks into the graphics buffers: the palette first, so that the picture
   is decoded straight into its colours (so a broken palette is told before a broken picture). */
static int decode_assets(const struct image* image) {
  static const u8 order[3] = {1, 0, 2};
  for (int k = 0; k < 3; ++k) {
    const int i = order[k];
    text_clear();
    text_put("The ");
    text_put(asset_names[i]);
    text_put(" cannot be decoded: ");
    void* const out = i == 0 ? (void*)background : i == 1 ? (void*)background_palette : (void*)font;
    const u32 expected = i == 0   ? SCREEN_WIDTH * SCREEN_HEIGHT
                         : i == 1 ? sizeof background_palette
                                  : sizeof font;
    if (decode_lz77(CART + image->asset_offset[i], image->asset_size[i], out, expected,
                    i == 0 ? background_palette : 0)) {
      return 1;
    }
  }
  if (image->asset_size[3] != sizeof font_palette) {
    text_clear();
    text_put("The font palette cannot be decoded: it holds ");
    text_put_number((s32)image->asset_size[3], 0);
    text_put(" bytes, not 32.");
    return 1;
  }
  for (u32 i = 0; i < 16; ++i)
    font_palette[i] = (u16)cart_byte(image->asset_offset[3] + 2 * i) |
                      (u16)(cart_byte(image->asset_offset[3] + 2 * i + 1) << 8);
  return 0;
}

int load_image(struct image* image) {
  u32 at = ENGINE_SIZE;
  for (int i = 0; i < 4; ++i) {
    text_clear();
    if (!in_cart(at, 4)) {
      text_put("The size of the ");
      text_put(asset_names[i]);
      text_put(" lies past the end of the cart.");
      return 1;
    }
    image->asset_size[i] = cart_word(at);
    at += 4;
    image->asset_offset[i] = at;
    if (!in_cart(at, image->asset_size[i])) {
      text_put("The ");
      past_end(asset_names[i]);
      return 1;
    }
    at += image->asset_size[i];
  }
  if (!in_cart(at, 4)) {
    text_put("The game count lies past the end of the cart.");
    return 1;
  }
  const u32 count = image->count = cart_word(at);
  at += 4;
  /* Every record takes at least its header. */
  if (count > (CART_SIZE - at) / HEADER_SIZE) {
    text_put("The game count ");
    text_put_number((s32)count, 0);
    text_put(" needs more records than the cart holds.");
    return 1;
  }
  int data = 0;
  const u32 failed = walk_records(at, count, &data);
  if (failed < count) {
    text_put(data ? "The ROM data" : "The header");
    game_name(failed, count);
    text_put(data ? " runs past the end of the cart." : " lies past the end of the cart.");
    return 1;
  }
  return decode_assets(image);
}

u32 next_record(u32 offset) { return offset + HEADER_SIZE + cart_word(offset + TITLE_SIZE); }

u32 record_offset(const struct image* image, u32 index) {
  (void)image;
  u32 offset = checkpoints[index >> CHECKPOINT_SHIFT];
  for (u32 i = index & ~((1u << CHECKPOINT_SHIFT) - 1); i < index; ++i) offset = next_record(offset);
  return offset;
}
