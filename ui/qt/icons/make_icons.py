#!/usr/bin/env python3
"""Draws the window's three icons as XPM text images for the Qt window and as 16-colour .ico
files for the Win32 window (run it here to write them all again).

icon_128.xpm / icon_128_small.xpm: a handheld console, 32 x 32 and 16 x 16.
icon_134.xpm: an open folder in the top-left 16 x 16 of a 32 x 32 image.
icon_135.xpm: a red cross in the top-left 16 x 16 of a 32 x 32 image.
../../win32/icons/icon_128.ico (32 x 32 and 16 x 16), icon_134.ico, icon_135.ico: the same
pictures, 4 bits per pixel with a transparency mask.
"""

import struct

COLOURS = {
    " ": "None",
    "k": "#000000",  # outline
    "p": "#6B5FC7",  # console body
    "l": "#9A90E6",  # body highlight
    "d": "#40367F",  # body shadow
    "s": "#1E2B1E",  # screen frame
    "g": "#8CC43C",  # screen
    "h": "#C8F08C",  # screen highlight
    "b": "#303030",  # pad
    "r": "#D03030",  # buttons, cross
    "R": "#FF7070",  # cross highlight
    "y": "#F4C430",  # folder
    "Y": "#FFE68A",  # folder highlight
    "o": "#B8860B",  # folder back
    "w": "#FFFFFF",
}


def blank(size):
    return [[" "] * size for _ in range(size)]


def fill(img, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = c


def rounded_body(img, x0, y0, x1, y1, r):
    """A filled rounded rectangle with a black outline, highlight on top, shadow below."""
    def inside(x, y, shrink=0):
        ax0, ay0, ax1, ay1, rr = x0 + shrink, y0 + shrink, x1 - shrink, y1 - shrink, r - shrink
        if x < ax0 or x > ax1 or y < ay0 or y > ay1:
            return False
        cx = min(max(x, ax0 + rr), ax1 - rr)
        cy = min(max(y, ay0 + rr), ay1 - rr)
        return (x - cx) ** 2 + (y - cy) ** 2 <= rr * rr + rr
    for y in range(len(img)):
        for x in range(len(img)):
            if inside(x, y, 1):
                img[y][x] = "p"
            elif inside(x, y):
                img[y][x] = "k"
    for x in range(x0 + r, x1 - r + 1):
        img[y0 + 1][x] = "l"
        img[y1 - 1][x] = "d"


def console(size):
    img = blank(size)
    if size == 32:
        rounded_body(img, 0, 8, 31, 24, 5)
        fill(img, 9, 10, 22, 21, "s")
        fill(img, 10, 11, 21, 20, "g")
        fill(img, 11, 12, 14, 12, "h")
        fill(img, 11, 12, 11, 14, "h")
        fill(img, 4, 13, 4, 19, "b")   # pad: vertical bar
        fill(img, 3, 14, 5, 18, "b")
        fill(img, 1, 15, 7, 17, "b")   # pad: horizontal bar
        fill(img, 2, 16, 6, 16, "b")
        fill(img, 26, 12, 28, 14, "r")  # A
        fill(img, 23, 16, 25, 18, "r")  # B
        img[12][26] = img[16][23] = "R"
    else:
        rounded_body(img, 0, 4, 15, 12, 2)
        fill(img, 4, 5, 11, 11, "s")
        fill(img, 5, 6, 10, 10, "g")
        img[6][5] = img[6][6] = "h"
        fill(img, 2, 7, 2, 9, "b")
        fill(img, 1, 8, 3, 8, "b")
        img[7][13] = img[9][12] = "r"
    return img


def folder():
    img = blank(32)
    art = [
        "                ",
        "                ",
        "  kkkk          ",
        " kYyyyk         ",
        " kyyyyykkkkkkk  ",
        " kyoooooooooook ",
        " kyokkkkkkkkkkkk",
        " kyokYYYYYYYYYYk",
        " kykYyyyyyyyyyk ",
        " kykyyyyyyyyyyk ",
        " kkYyyyyyyyyyk  ",
        " kkyyyyyyyyyyk  ",
        " kkkkkkkkkkkk   ",
        "                ",
        "                ",
        "                ",
    ]
    for y, row in enumerate(art):
        assert len(row) == 16, (y, row)
        for x, c in enumerate(row):
            img[y][x] = c
    return img


def cross():
    img = blank(32)
    # Two thick diagonals, each 3 pixels wide with an outline, inside 16 x 16.
    for i in range(2, 14):
        for d in (-1, 0, 1):
            for (x, y) in ((i + d, i), (15 - i + d, i)):
                if 0 <= x < 16:
                    img[y][x] = "r"
    for y in range(16):
        for x in range(16):
            if img[y][x] == " " and any(
                0 <= x + dx < 16 and 0 <= y + dy < 16 and img[y + dy][x + dx] == "r"
                for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                img[y][x] = "k"
    for i in range(3, 7):
        img[i][i] = "R"
        img[i][15 - i] = "R"
    return img


def write_xpm(path, name, img):
    used = sorted({c for row in img for c in row})
    lines = ["/* XPM */", "static const char *%s[] = {" % name,
             '"%d %d %d 1",' % (len(img[0]), len(img), len(used))]
    lines += ['"%s c %s",' % (c, COLOURS[c]) for c in used]
    lines += ['"%s"%s' % ("".join(row), "," if i + 1 < len(img) else "") for i, row in enumerate(img)]
    lines.append("};")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def ico_image(img):
    """One icon image: BITMAPINFOHEADER, 16-entry palette, 4-bit colours and the 1-bit mask, both
    bottom-up. Transparent pixels have colour 0 and a set mask bit."""
    size = len(img)
    used = sorted({c for row in img for c in row} - {" "})
    assert len(used) <= 15, used
    palette = ["k"] + [c for c in used if c != "k"]
    palette += ["k"] * (16 - len(palette))
    index = {c: i for i, c in enumerate(palette) if c not in palette[:i]}
    index[" "] = 0
    colour_stride = (size * 4 + 31) // 32 * 4
    mask_stride = (size + 31) // 32 * 4
    colours = bytearray()
    mask = bytearray()
    for row in reversed(img):
        line = bytearray(colour_stride)
        bits = bytearray(mask_stride)
        for x, c in enumerate(row):
            line[x // 2] |= index[c] << (4 if x % 2 == 0 else 0)
            if c == " ":
                bits[x // 8] |= 0x80 >> (x % 8)
        colours += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(colours) + len(mask), 0, 0, 16, 0)
    rgb = bytearray()
    for c in palette:
        value = COLOURS[c].lstrip("#")
        r, g, b = int(value[0:2], 16), int(value[2:4], 16), int(value[4:6], 16)
        rgb += bytes((b, g, r, 0))
    return header + rgb + colours + mask


def write_ico(path, images):
    data = [ico_image(img) for img in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for img, blob in zip(images, data):
        out += struct.pack("<BBBBHHII", len(img), len(img), 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(data))


if __name__ == "__main__":
    write_xpm("icon_128.xpm", "icon_128", console(32))
    write_xpm("icon_128_small.xpm", "icon_128_small", console(16))
    write_xpm("icon_134.xpm", "icon_134", folder())
    write_xpm("icon_135.xpm", "icon_135", cross())
    write_ico("../../win32/icons/icon_128.ico", [console(32), console(16)])
    write_ico("../../win32/icons/icon_134.ico", [folder()])
    write_ico("../../win32/icons/icon_135.ico", [cross()])
