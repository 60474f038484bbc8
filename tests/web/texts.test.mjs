// The page's text rules under Node, on the modules of the built site: the title filter takes
// its characters from the table generated out of the program's isTitleCharacter, and keeps the
// cursor where it was among the characters kept.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { siteDir } from "./support.mjs";

// The site's modules are plain ES modules for the browser; Node loads them as such from a copy
// marked as a package of modules.
async function siteModule(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarvos-site-modules-"));
  for (const file of fs.readdirSync(siteDir).filter((f) => f.endsWith(".js"))) {
    fs.copyFileSync(path.join(siteDir, file), path.join(dir, file));
  }
  fs.writeFileSync(path.join(dir, "package.json"), '{ "type": "module" }');
  return import(path.join(dir, name));
}

const { TITLE_BYTES, ControlId } = await siteModule("page-constants.js");
const { keptTitleText, isTitleCharacter } = await siteModule("page-texts.js");

test("the generated table holds every byte, and the characters a title never holds are left out of it", () => {
  assert.equal(TITLE_BYTES.length, 256);
  assert.match(TITLE_BYTES, /^[01]+$/);
  // The database file's separators; everything else of Latin-1 is the handheld's font.
  const refused = [...TITLE_BYTES].flatMap((bit, byte) => (bit === "0" ? [byte] : []));
  assert.deepEqual(refused, [0x0a, 0x0d, 0x7c]);
  assert.equal(ControlId.Title, 1023);
});

test("the title filter keeps a character exactly when the program's rule does, for every byte and beyond Latin-1", () => {
  for (let code = 0; code <= 0xff; code++) {
    const c = String.fromCharCode(code);
    const kept = keptTitleText("a" + c + "b", 3);
    assert.equal(kept.text, TITLE_BYTES[code] === "1" ? "a" + c + "b" : "ab", `byte ${code}`);
    assert.equal(isTitleCharacter(code), TITLE_BYTES[code] === "1");
  }
  for (const c of ["\u0100", "\u20ac", "\ud83d\ude00"]) {
    assert.equal(keptTitleText("x" + c, 1 + c.length).text, "x", `U+${c.codePointAt(0).toString(16)}`);
  }
});

test("the cursor stays among the kept characters where it was", () => {
  const cases = [
    // text, cursor before, text kept, cursor after
    ["ab|cd", 3, "abcd", 2],
    ["ab|cd", 2, "abcd", 2],
    ["ab|cd", 5, "abcd", 4],
    ["\u20acx\ud83d\ude00y", 4, "xy", 1],
    ["Caf\u00e9", 4, "Caf\u00e9", 4],
  ];
  for (const [text, cursor, kept, after] of cases) {
    assert.deepEqual(keptTitleText(text, cursor), { text: kept, cursor: after }, JSON.stringify([text, cursor]));
  }
});
