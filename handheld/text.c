/* The text of a screen: built in one buffer, then broken into lines at spaces. */
#include "menu.h"

char text[512];
int text_length;

void text_clear(void) { text_length = 0; }

void text_put(const char* s) {
  while (*s && text_length < (int)sizeof text - 1) text[text_length++] = *s++;
  text[text_length] = 0;
}

void text_put_number(s32 value, int is_signed) {
  char digits[12];
  int n = 0;
  u32 magnitude = (u32)value;
  if (is_signed && value < 0) {
    text_put("-");
    magnitude = 0u - (u32)value;
  }
  do {
    /* Division by 10 without a divide instruction: the quotient of a multiply. */
    const u32 quotient = (u32)(((unsigned long long)magnitude * 0xCCCCCCCDull) >> 35);
    digits[n++] = (char)('0' + (magnitude - quotient * 10));
    magnitude = quotient;
  } while (magnitude != 0);
  char out[2] = {0, 0};
  while (n > 0) {
    out[0] = digits[--n];
    text_put(out);
  }
}

int draw_wrapped(int first) {
  int line = first;
  int at = 0;
  while (at < text_length && line < LINES) {
    while (text[at] == ' ') ++at;
    int end = at + COLUMNS;
    if (end >= text_length) {
      end = text_length;
    } else {
      int space = end;
      while (space > at && text[space] != ' ') --space;
      if (space > at) end = space;
    }
    draw_line(line++, (const u8*)text + at, end - at, 0);
    at = end;
  }
  return line - first;
}
