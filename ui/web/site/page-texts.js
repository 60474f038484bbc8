// Texts between the page and the program. The controls hold 8-bit texts: bytes shown as
// Latin-1; a text that may name a file is shown as UTF-8 when it is valid UTF-8.
import { TITLE_BYTES } from "./page-constants.js";

export function latin1Text(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return text;
}

export function fileNameText(bytes) {
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch (e) {
    return latin1Text(bytes);
  }
}

// Characters beyond Latin-1 become "?", as the program cannot hold them.
export function latin1Bytes(text) {
  const bytes = [];
  for (const c of text) {
    const code = c.codePointAt(0);
    bytes.push(code <= 0xff ? code : 0x3f);
  }
  return Uint8Array.from(bytes);
}

// The chooser's accept list for a filter's patterns ("*.smc;*.sfc"): ".smc,.sfc", which the
// browser matches in either letter case; empty, so every file shows, when one pattern is not a
// plain extension ("*.*").
export function acceptOf(pattern) {
  const extensions = [];
  for (const one of pattern.split(";")) {
    const extension = /^\*(\.[^*?;.]+)$/.exec(one.trim());
    if (!extension) return "";
    const lower = extension[1].toLowerCase();
    if (!extensions.includes(lower)) extensions.push(lower);
  }
  return extensions.join(",");
}

// A name from the user's system names a file of the working folder only: no separator, no
// "." or "..", no control character. Gives why not, or null.
export function unusableNameReason(name) {
  if (name.length === 0) return "it is empty";
  if (/[\/\\]/.test(name)) return "it holds a folder separator";
  if (name === "." || name === "..") return "it names a folder";
  if (/[\u0000-\u001f\u007f]/.test(name)) return "it holds a control character";
  return null;
}

// Whether a typed or pasted character may stay in a title: the program's own rule, generated
// from it (Latin-1, and none of the database file's separators).
export function isTitleCharacter(codePoint) {
  return codePoint <= 0xff && TITLE_BYTES[codePoint] === "1";
}

// A title's text with the characters it may not hold left out, and where a cursor at cursor
// (in UTF-16 units) stands afterwards.
export function keptTitleText(text, cursor) {
  let kept = "", at = cursor, index = 0;
  for (const c of text) {
    if (isTitleCharacter(c.codePointAt(0))) kept += c;
    else if (index < cursor) at -= c.length;
    index += c.length;
  }
  return { text: kept, cursor: Math.max(at, 0) };
}
