// The page's script: makes the page's side of the Tarvos window (page-window.js) and hands
// Emscripten's loader (tarvos.js, loaded after this module) its settings. The window object is
// the one name the page puts in the global scope, as tarvosPage, because the program calls it
// by that name; Module is the loader's own settings object, which it looks up by name.
// Nothing here sends anything anywhere: the page's files are its only requests.
import { TarvosPage } from "./page-window.js";

const page = new TarvosPage();
globalThis.tarvosPage = page;
globalThis.Module = {
  preRun: [() => page.mountFolder()],
  onRuntimeInitialized: () => page.start(),
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
};
