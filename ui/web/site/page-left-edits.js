// What the window had not stored when the page was left or reloaded. Closing the window there
// takes in the title being typed and saves the database, but only into the folder's memory:
// storing it in IndexedDB cannot finish before the page goes. So the page keeps, synchronously
// in localStorage, the database as it was before that close and as the close left it, and the
// state of the Remember list box; at the next load the program merges the difference into the
// stored folder under its lock (tarvos_web_apply_left_edits), as the close would have.
import { latin1Text } from "./page-texts.js";

const KEY = "tarvos-left-edits";
const DATABASE = "/Tarvos/tarvos.dat";
const SETTINGS = "/Tarvos/tarvos.ini";

function fileText(path) {
  try {
    return latin1Text(FS.readFile(path));
  } catch (e) {
    return null;  // no such file yet
  }
}

// The state before the close.
export function beforeClose() {
  return { database: fileText(DATABASE), settings: fileText(SETTINGS) };
}

// Keeps what the close changed; nothing when it changed nothing.
export function keep(before, rememberList) {
  const database = fileText(DATABASE);
  const settings = fileText(SETTINGS);
  const changedDatabase = database !== null && database !== before.database;
  const changedSettings = settings !== before.settings;
  if (!changedDatabase && !changedSettings) return;
  const left = {
    base: changedDatabase ? before.database || "" : "",
    result: changedDatabase ? database : "",
    rememberList: changedSettings ? (rememberList ? 1 : 0) : -1,
  };
  try {
    localStorage.setItem(KEY, JSON.stringify(left));
  } catch (e) {
    // Too large for this browser's localStorage: what was left unsaved is lost, as before.
  }
}

// What an earlier visit left, taken out of localStorage; null when nothing.
export function take() {
  let left = null;
  try {
    left = JSON.parse(localStorage.getItem(KEY));
  } catch (e) {
    left = null;
  }
  localStorage.removeItem(KEY);
  if (!left || typeof left.base !== "string" || typeof left.result !== "string") return null;
  return left;
}
