/* The built-in menu: the list of the image's games over its background, a cursor moved with
   the keys, a details screen for the game under the cursor, and a screen that tells what is
   wrong with an image it cannot read. */
#include "menu.h"

#define REG16(address) (*(volatile u16*)(address))
#define DISPCNT REG16(0x04000000)
#define DISPSTAT REG16(0x04000004)
#define KEYINPUT REG16(0x04000130)
#define IE REG16(0x04000200)
#define IME REG16(0x04000208)
#define IRQ_VECTOR (*(void (**)(void))0x03007FFC)

#define MODE3_BG2 0x0403
#define KEY_A 0x001
#define KEY_B 0x002
#define KEY_RIGHT 0x010
#define KEY_LEFT 0x020
#define KEY_UP 0x040
#define KEY_DOWN 0x080
#define KEY_R 0x100
#define KEY_L 0x200
#define MOVES (KEY_UP | KEY_DOWN | KEY_LEFT | KEY_RIGHT | KEY_L | KEY_R)
/* A held move key repeats after REPEAT_DELAY frames, then every REPEAT_RATE frames. */
#define REPEAT_DELAY 20
#define REPEAT_RATE 4
#define ERROR_BACKDROP 0x5000 /* dark blue */

void irq_handler(void);

static struct image image;
static u32 cursor; /* the game under the cursor */
static u32 top;    /* the game on the first line */

static void wait_for_frame(void) { __asm__ volatile("swi 0x05 << 16" ::: "r0", "r1", "r2", "r3", "memory"); }

static void title_of(u32 offset, u8 title[TITLE_SIZE], int* length) {
  int n = 0;
  while (n < TITLE_SIZE && (title[n] = (u8)cart_byte(offset + n)) != 0) ++n;
  *length = n;
}

static void draw_list(void) {
  u32 offset = image.count > 0 ? record_offset(&image, top) : 0;
  for (int line = 0; line < LINES; ++line) {
    const u32 index = top + (u32)line;
    if (index >= image.count) {
      draw_line(line, 0, 0, 0);
      continue;
    }
    u8 title[TITLE_SIZE];
    int length;
    title_of(offset, title, &length);
    draw_line(line, title, length, index == cursor);
    offset = next_record(offset);
  }
}

/* Redraws the line of one game when it is on the screen. */
static void draw_game_line(u32 index) {
  if (index < top || index >= top + LINES) return;
  u8 title[TITLE_SIZE];
  int length;
  title_of(record_offset(&image, index), title, &length);
  draw_line((int)(index - top), title, length, index == cursor);
}

static void put_yes_no(const char* name, u32 flags, u32 bit) {
  text_put(name);
  text_put(flags & bit ? " yes" : " no");
}

static void draw_details(void) {
  const u32 offset = record_offset(&image, cursor);
  u8 title[TITLE_SIZE];
  int length;
  title_of(offset, title, &length);
  draw_background();
  int line = 0;
  draw_line(line++, title, length, 0);
  if (length > COLUMNS) draw_line(line++, title + COLUMNS, length - COLUMNS, 0);
  const struct {
    u32 field;
    const char* name;
  } numbers[] = {{32, "Size "}, {56, "Scale "}, {60, "Offset "}};
  for (int i = 0; i < 3; ++i) {
    text_clear();
    text_put(numbers[i].name);
    text_put_number((s32)cart_word(offset + numbers[i].field), i > 0);
    text_put(i == 0 ? " bytes" : i == 1 ? "/256" : "");
    draw_wrapped(line++);
    if (i == 0) {
      const u32 flags = cart_word(offset + 40);
      text_clear();
      put_yes_no("Mode 21", flags, 1);
      put_yes_no("  PAL", flags, 2);
      put_yes_no("  SRAM", flags, 4);
      draw_wrapped(line++);
    }
  }
  if (length <= COLUMNS) ++line;
  text_clear();
  text_put(
      "This cart holds the stand-in engine, which runs no games: put the engine image in "
      "the working folder as tarvos.bin");
  draw_wrapped(line);
}

static void draw_error(void) {
  /* The reason is in the text buffer; it is drawn in the built-in font, white on dark blue. */
  extern const u8 builtin_font[], builtin_font_end[];
  static char reason[sizeof text];
  for (int i = 0; i <= text_length; ++i) reason[i] = text[i];
  text_clear();
  if (decode_lz77(builtin_font, (u32)(builtin_font_end - builtin_font), font, sizeof font, 0)) return;
  font_palette[0] = 0;
  for (int i = 1; i < 16; ++i) font_palette[i] = 0x7FFF;
  fill_screen(ERROR_BACKDROP);
  /* The lines are drawn over the backdrop: the "background" they restore is that colour. */
  for (u32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) background[i] = ERROR_BACKDROP;
  text_put("This cart image is damaged.");
  const int lines = draw_wrapped(0);
  text_clear();
  text_put(reason);
  draw_wrapped(lines + 1);
}

/* Moves the cursor for one key; the list wraps at both ends. */
static void move(u32 key) {
  const u32 count = image.count;
  const u32 last = count - 1;
  const u32 lowest_top = count > LINES ? count - LINES : 0;
  const u32 was_cursor = cursor, was_top = top;
  if (key == KEY_DOWN) {
    cursor = cursor == last ? 0 : cursor + 1;
  } else if (key == KEY_UP) {
    cursor = cursor == 0 ? last : cursor - 1;
  } else if (key == KEY_RIGHT || key == KEY_R) {
    if (cursor == last) {
      cursor = top = 0;
    } else {
      cursor = last - cursor > LINES ? cursor + LINES : last;
      top = lowest_top - top > LINES ? top + LINES : lowest_top;
    }
  } else {
    if (cursor == 0) {
      cursor = last;
      top = lowest_top;
    } else {
      cursor = cursor > LINES ? cursor - LINES : 0;
      top = top > LINES ? top - LINES : 0;
    }
  }
  if (cursor < top) top = cursor;
  if (cursor >= top + LINES) top = cursor - (LINES - 1);
  if (top != was_top) {
    draw_list();
  } else {
    draw_game_line(was_cursor);
    draw_game_line(cursor);
  }
}

int main(void) {
  IRQ_VECTOR = irq_handler;
  DISPSTAT = 0x0008; /* interrupt at the vertical blank */
  IE = 0x0001;
  IME = 1;

  const int readable = load_image(&image) == 0;
  if (readable) {
    draw_list();
  } else {
    draw_error();
  }
  wait_for_frame();
  DISPCNT = MODE3_BG2;
  if (!readable) {
    for (;;) wait_for_frame();
  }

  int details = 0;
  u32 held = 0, held_frames = 0;
  for (;;) {
    wait_for_frame();
    const u32 keys = ~KEYINPUT & 0x03FF;
    const u32 pressed = keys & ~held;
    held_frames = keys == held ? held_frames + 1 : 0;
    held = keys;
    if (image.count == 0) continue;
    if (details) {
      if (pressed & KEY_B) {
        details = 0;
        draw_list();
      }
      continue;
    }
    if (pressed & KEY_A) {
      details = 1;
      draw_details();
      continue;
    }
    u32 moves = pressed & MOVES;
    if (moves == 0 && held_frames >= REPEAT_DELAY && (held_frames - REPEAT_DELAY) % REPEAT_RATE == 0) {
      moves = held & MOVES;
    }
    /* One move a frame, the first key in this order. */
    static const u32 order[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_L, KEY_R};
    for (unsigned i = 0; i < sizeof order / sizeof order[0]; ++i) {
      if (moves & order[i]) {
        move(order[i]);
        break;
      }
    }
  }
}
