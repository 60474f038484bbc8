// The window's layout: template positions in dialog units of the window's font turned into
// pixels, as Windows converts a dialog template.
import { DIALOG_HEIGHT_UNITS, DIALOG_WIDTH_UNITS, Kind } from "./page-constants.js";

// 8 points at 96 pixels per inch; as the CSS says.
const DIALOG_FONT = '11px Tahoma, Verdana, "DejaVu Sans", sans-serif';

// value * numerator / denominator rounded half away from zero, as Windows' MulDiv.
export function mulDiv(value, numerator, denominator) {
  const product = value * numerator;
  const magnitude = Math.floor((Math.abs(product) + Math.floor(denominator / 2)) / denominator);
  return product < 0 ? -magnitude : magnitude;
}

// A horizontal unit is a quarter of the font's average character width over A to Z and a to z,
// a vertical unit an eighth of its height.
function measureBaseUnits() {
  const context = document.createElement("canvas").getContext("2d");
  context.font = DIALOG_FONT;
  const letters = context.measureText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const width = Math.floor((Math.floor(letters.width / 26) + 1) / 2);
  const height = Math.round(letters.fontBoundingBoxAscent + letters.fontBoundingBoxDescent);
  return { width: Math.max(width, 1), height: Math.max(height, 1), context };
}

export class DialogLayout {
  constructor() {
    this.units = null;
  }

  measure() {
    this.units = measureBaseUnits();
  }

  // Edges are converted, not sizes, so controls that meet in units meet in pixels.
  rectOf(x, y, width, height) {
    const u = this.units;
    const left = mulDiv(x, u.width, 4), top = mulDiv(y, u.height, 8);
    return { left, top, width: mulDiv(x + width, u.width, 4) - left, height: mulDiv(y + height, u.height, 8) - top };
  }

  // Fonts differ in how wide their labels are against their average character: the horizontal
  // unit grows, for the whole window alike, until every label and check box shows its text (a
  // check box's text stands beside its box and the gap after it).
  widenToFit(templates) {
    const units = this.units;
    const limit = units.width * 2;
    for (const t of templates) {
      if (!t.text || (t.kind !== Kind.Static && t.kind !== Kind.CheckBox)) continue;
      const needed = Math.ceil(units.context.measureText(t.text).width) + (t.kind === Kind.CheckBox ? 17 : 0);
      while (mulDiv(t.width, units.width, 4) < needed && units.width < limit) units.width++;
    }
  }

  // Places every control of templates ({ element, kind, text, x, y, width, height }) and sizes
  // the dialog.
  place(templates, dialog) {
    this.measure();
    this.widenToFit(templates);
    for (const t of templates) {
      const rect = this.rectOf(t.x, t.y, t.width, t.height);
      Object.assign(t.element.style, { left: rect.left + "px", top: rect.top + "px", width: rect.width + "px", height: rect.height + "px" });
    }
    const size = this.rectOf(0, 0, DIALOG_WIDTH_UNITS, DIALOG_HEIGHT_UNITS);
    dialog.style.width = size.width + "px";
    dialog.style.height = size.height + "px";
  }
}
