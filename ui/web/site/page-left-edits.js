// What the window had not stored when the page was left or reloaded. Closing the window there
// takes in the title being typed and saves the database, but only into the folder's memory:
// storing it in IndexedDB cannot finish before the page goes. So the page keeps, synchronously
// in localStorage, the database as it was last stored and as the close left it, and the state
// of the Remember list box; at the next load the program merges the difference into the stored
// folder under its lock (tarvos_web_apply_left_edits), as the close would have.
import { latin1Text } from "./page-texts.js";

// Each page left keeps its own item, so that two tabs closed at once keep both.
const KEY_PREFIX = "tarvos-left-edits-";
const DATABASE = "/Tarvos/tarvos.dat";
const SETTINGS = "/Tarvos/tarvos.ini";

function fileText(path) {
  try {
    return latin1Text(FS.readFile(path));
  } catch (e) {
    return null;  // no such file yet
  }
}

// The files as they are now in the folder's memory.
export function snapshot() {
  return { database: fileText(DATABASE), settings: fileText(SETTINGS) };
}

// Keeps what differs from before (a snapshot of the files as last stored); nothing when nothing
// does.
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
    localStorage.setItem(KEY_PREFIX + Date.now().toString().padStart(15, "0") + "-" + Math.random().toString(36).slice(2),
      JSON.stringify(left));
  } catch (e) {
    // Too large for this browser's localStorage: what was left unsaved is lost, as before.
  }
}

// What earlier visits left, oldest first, taken out of localStorage.
export function take() {
  const keys = [];
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i);
    if (key.startsWith(KEY_PREFIX)) keys.push(key);
  }
  const found = [];
  for (const key of keys.sort()) {
    let left = null;
    try {
      left = JSON.parse(localStorage.getItem(key));
    } catch (e) {
      left = null;
    }
    localStorage.removeItem(key);
    if (left && typeof left.base === "string" && typeof left.result === "string" && Number.isInteger(left.rememberList)) {
      found.push(left);
    }
  }
  return found;
}
