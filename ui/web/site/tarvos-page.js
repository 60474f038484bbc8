// The page's side of the Tarvos window: template 102 drawn in dialog units of the window's font,
// the controls' state, the queue of what the user does, the page's own message boxes and
// file dialogs, and the working folder in the browser's storage (IndexedDB through Emscripten's
// IDBFS). The rules run in tarvos.wasm and call the methods of tarvosPage (ui/web/web_window.cpp).
// Nothing here sends anything anywhere: the page's files are its only requests.
"use strict";

const FOLDER = "/Tarvos";
// Chosen, dropped and uploaded files are read into this folder of memory, outside the working
// folder; the program copies them from here into the working folder (ui/web/staged_files.h).
const STAGING = "/tarvos-staging";
const DIALOG_FONT = '11px Tahoma, Verdana, "DejaVu Sans", sans-serif';  // 8 points at 96 pixels per inch; as the CSS says

// Control kinds and styles of the template table (ui/qt/dialog_template.h).
const Kind = { ListBox: 0, PushButton: 1, UpDown: 2, CheckBox: 3, Edit: 4, Static: 5, GroupBox: 6 };
const Style = { TabStop: 1, AcceptFiles: 2, IconImage: 4, LeftText: 8, DigitsOnly: 16, AlignRight: 32, AlignCenter: 64 };
// Events the rules take from the queue (web_window.cpp, EventKind) and notifications.
const EventKind = { Command: 1, Drop: 2, UpDown: 3, Close: 4, Cancel: 5, Upload: 6 };
const Note = { Clicked: 0, SelectionChanged: 1, KillFocus: 2, None: 3, DeleteKey: 4 };
const IDC = { GameList: 1000, AddFiles: 1002, Title: 1023, FileName: 1029, Move: 1047, Save: 1020, QuickBuild: 1043 };
const COMMAND_OK = 1;
const DIALOG_WIDTH_UNITS = 334;
const DIALOG_HEIGHT_UNITS = 185;

// Texts. The controls hold 8-bit texts: bytes shown as Latin-1; a text that may name a file is
// shown as UTF-8 when it is valid UTF-8.
function latin1Text(bytes) {
  let text = "";
  for (const b of bytes) text += String.fromCharCode(b);
  return text;
}
function fileNameText(bytes) {
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch (e) {
    return latin1Text(bytes);
  }
}
// The chooser's accept list for a filter's patterns ("*.smc;*.sfc"): ".smc,.sfc", which the
// browser matches in either letter case; empty, so every file shows, when one pattern is not a
// plain extension ("*.*").
function acceptOf(pattern) {
  const extensions = [];
  for (const one of pattern.split(";")) {
    const extension = /^\*(\.[^*?;.]+)$/.exec(one.trim());
    if (!extension) return "";
    const lower = extension[1].toLowerCase();
    if (!extensions.includes(lower)) extensions.push(lower);
  }
  return extensions.join(",");
}
function latin1Bytes(text) {
  const bytes = [];
  for (const c of text) {
    const code = c.codePointAt(0);
    bytes.push(code <= 0xff ? code : 0x3f);
  }
  return Uint8Array.from(bytes);
}

// A name from the user's system names a file of the working folder only: no separator, no
// "." or "..", no control character.
function unusableNameReason(name) {
  if (name.length === 0) return "it is empty";
  if (/[\/\\]/.test(name)) return "it holds a folder separator";
  if (name === "." || name === "..") return "it names a folder";
  if (/[\u0000-\u001f\u007f]/.test(name)) return "it holds a control character";
  return null;
}
// The file chooser's accept list for a dialog's patterns ("*.smc;*.zip"): their endings, in
// lower case (the browser matches either case); empty, for every file, when a pattern is not a
// plain ending.
function pathInFolder(name) {
  return FOLDER + "/" + name;
}
function exists(path) {
  return FS.analyzePath(path).exists;
}

// Large files are copied out of the folder's memory a mebibyte at a time, with the page let run
// between: copying 32 MiB in one go held the page for a few hundred ms.
const COPY_STEP = 1 << 20;
// Lets the browser run its other tasks, painting included; unlike a timer, not slowed down in a
// hidden page.
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}
// A file's bytes as a Blob, copied step by step; with the file's modification time they are of.
// The last copy made serves again while its file is unchanged: the built image's download and
// the storing of the folder that follows share one copy.
let lastCopy = null;
function fileBlob(node) {
  if (lastCopy && lastCopy.node === node && lastCopy.timestamp === node.timestamp && lastCopy.size === node.usedBytes) {
    return lastCopy.copy;
  }
  const copy = copyFileBlob(node);
  lastCopy = { node, timestamp: node.timestamp, size: node.usedBytes, copy };
  return copy;
}
// A file written meanwhile is copied again. (Files are written under a temporary name and then
// renamed, so their bytes seldom change in place.)
async function copyFileBlob(node) {
  for (;;) {
    // A write in the millisecond of the copy's start could leave the file's time unchanged.
    while (node.timestamp === Date.now()) await nextTask();
    const timestamp = node.timestamp;
    const contents = MEMFS.getFileDataAsTypedArray(node);
    const parts = [];
    for (let at = 0; at < contents.length; at += COPY_STEP) {
      if (at > 0) await nextTask();
      parts.push(new Blob([contents.subarray(at, at + COPY_STEP)]));
    }
    if (node.timestamp === timestamp && node.usedBytes === contents.length) {
      return { blob: new Blob(parts, { type: "application/octet-stream" }), timestamp };
    }
  }
}

// Dialog units (as Windows converts a template): a horizontal unit is a quarter of the font's
// average character width over A to Z and a to z, a vertical unit an eighth of its height;
// edges are converted, not sizes, so controls that meet in units meet in pixels.
function mulDiv(value, numerator, denominator) {
  const product = value * numerator;
  const magnitude = Math.floor((Math.abs(product) + Math.floor(denominator / 2)) / denominator);
  return product < 0 ? -magnitude : magnitude;
}
function measureBaseUnits() {
  const context = document.createElement("canvas").getContext("2d");
  context.font = DIALOG_FONT;
  const letters = context.measureText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const width = Math.floor((Math.floor(letters.width / 26) + 1) / 2);
  const height = Math.round(letters.fontBoundingBoxAscent + letters.fontBoundingBoxDescent);
  return { width: Math.max(width, 1), height: Math.max(height, 1), context };
}

class TarvosPage {
  constructor() {
    this.controls = new Map();  // id -> { element, input, kind }
    this.templates = [];  // every control with its rectangle in dialog units, in template order
    this.queue = [];
    this.waiting = null;
    this.running = false;
    this.modalOpen = false;
    this.program = null;  // the promise of the program's run, until it has returned
    this.batches = new Map();  // staged files by batch number: [{ path, name, problem }]
    this.nextBatch = 1;
    this.nextStaged = 1;
    this.beeps = 0;
    this.copies = 0;  // files being staged
    this.downloads = [];  // names offered as downloads, for the end screen and the tests
    this.syncing = Promise.resolve();
    this.ready = this.prepare();
  }

  // Start-up: the icons, loaded before the window is made, so that nothing is fetched once the
  // window is up.
  async prepare() {
    const icons = {};
    for (const name of ["icon_128", "icon_134", "icon_135"]) {
      const response = await fetch(name + ".ico");
      icons[name] = URL.createObjectURL(await response.blob());
    }
    this.icons = icons;
    document.querySelector("link[rel=icon]").href = icons.icon_128;
    document.getElementById("window-icon").src = icons.icon_128;
    this.units = measureBaseUnits();
  }

  // The working folder: mounted from IndexedDB before the program starts.
  mountFolder() {
    // Emscripten's in-memory files grow by an eighth beyond 1 MiB, each time copied whole: an
    // image of 32 MiB written block by block was copied dozens of times, for seconds. They
    // double instead.
    MEMFS.expandFileStorage = (node, needed) => {
      const capacity = node.contents ? node.contents.length : 0;
      if (capacity >= needed) return;
      const old = node.contents;
      node.contents = new Uint8Array(Math.max(needed, capacity * 2, 256));
      if (node.usedBytes > 0) node.contents.set(old.subarray(0, node.usedBytes), 0);
    };
    // With Asyncify, every fsync the program makes copies every changed file of the folder
    // into IndexedDB: a build's image went there twice, under its temporary name and again
    // under its own, for seconds. The page alone keeps the browser's storage in step with the
    // folder, after each event the program handled and after its own changes (sync); the
    // program's fsync finds the folder's files in memory, where they are already whole.
    const folderType = Object.assign(Object.create(IDBFS), {
      syncfs: (mount, populate, done) => (this.syncingFolder ? this.syncStorage(mount, populate, done) : done(null)),
    });
    this.keepContentsAsBlobs();
    addRunDependency("tarvos-folder");
    FS.mkdir(STAGING);
    FS.mkdir(FOLDER);
    FS.mount(folderType, {}, FOLDER);
    this.syncFolder(true, (error) => {
      if (error) this.storageProblem(error);
      FS.chdir(FOLDER);
      removeRunDependency("tarvos-folder");
    });
  }

  // IndexedDB keeps each file's contents as a Blob. Putting a Uint8Array clones its bytes on
  // the page's thread: storing a 32 MiB image froze the page for a second or more. A Blob is
  // stored as a reference, its bytes written by the browser off this thread. Emscripten's IDBFS
  // calls its steps through its global object, so they are replaced there.
  keepContentsAsBlobs() {
    const storeRemoteEntry = IDBFS.storeRemoteEntry, storeLocalEntry = IDBFS.storeLocalEntry;
    this.blobReads = [];
    IDBFS.storeRemoteEntry = (store, path, entry, callback) => {
      // Contents are typed arrays (Int8Array for files the program wrote in one go).
      if (!ArrayBuffer.isView(entry.contents)) return storeRemoteEntry(store, path, entry, callback);
      // A browser that cannot store Blobs refuses the put at once; the bytes are stored instead.
      storeRemoteEntry(store, path, { ...entry, contents: new Blob([entry.contents]) }, (error) =>
        (error && error.name === "DataCloneError" ? storeRemoteEntry(store, path, entry, callback) : callback(error)));
    };
    // Loading the folder: a Blob is read into bytes before its file is written, which happens
    // after IDBFS's transaction has ended; syncStorage waits for these reads. Entries of earlier
    // visits hold typed arrays and are written as they are.
    IDBFS.storeLocalEntry = (path, entry, callback) => {
      if (!(entry.contents instanceof Blob)) return storeLocalEntry(path, entry, callback);
      this.blobReads.push(entry.contents.arrayBuffer().then((buffer) => new Promise((resolve, reject) => {
        storeLocalEntry(path, { ...entry, contents: new Uint8Array(buffer) }, (error) => (error ? reject(error) : resolve()));
      })));
      callback(null);
    };
  }
  syncStorage(mount, populate, done) {
    const reconcile = () => IDBFS.syncfs(mount, populate, (error) => {
      Promise.allSettled(this.blobReads.splice(0)).then((reads) => {
        const failed = reads.find((read) => read.status === "rejected");
        done(error || (failed ? failed.reason : null));
      });
    });
    if (populate) reconcile();
    else this.storeLargeFiles(mount).then(reconcile, done);
  }
  // Before IDBFS stores the folder, the large files changed since they were stored are stored
  // here, each copied step by step into its Blob; IDBFS then finds them stored, unless they
  // changed again meanwhile, and stores the rest.
  async storeLargeFiles(mount) {
    const set = (get) => new Promise((resolve, reject) => get(mount, (error, found) => (error ? reject(error) : resolve(found))));
    const [local, remote] = await Promise.all([set(IDBFS.getLocalSet), set(IDBFS.getRemoteSet)]);
    for (const [path, entry] of Object.entries(local.entries)) {
      const stored = remote.entries[path];
      if (stored && stored.timestamp.getTime() === entry.timestamp.getTime()) continue;
      const found = FS.analyzePath(path);
      if (!found.exists || !FS.isFile(found.object.mode) || found.object.usedBytes < COPY_STEP) continue;
      const { blob, timestamp } = await fileBlob(found.object);
      await new Promise((resolve, reject) => {
        const transaction = remote.db.transaction([IDBFS.DB_STORE_NAME], "readwrite");
        transaction.oncomplete = () => resolve();
        transaction.onerror = () => reject(transaction.error);
        try {
          transaction.objectStore(IDBFS.DB_STORE_NAME).put({ timestamp: new Date(timestamp), mode: found.object.mode, contents: blob }, path);
        } catch (error) {
          // A browser that cannot store Blobs: IDBFS stores the file's bytes.
          if (error.name !== "DataCloneError") throw error;
        }
      });
    }
  }

  async start() {
    await this.ready;
    if (navigator.storage && navigator.storage.persist && !localStorage.getItem("tarvos-persist-asked")) {
      localStorage.setItem("tarvos-persist-asked", "1");
      navigator.storage.persist().catch(() => {});
    }
    document.getElementById("loading").hidden = true;
    document.getElementById("upload").onclick = () => this.uploadFiles();
    document.getElementById("start-again").onclick = () => this.run();
    document.getElementById("close-box").onclick = () => this.post(EventKind.Close, 0, 0);
    // Leaving or reloading the page closes the window as its close box does, so what was typed
    // is taken in and saved; the rules handle the close before the page goes.
    window.addEventListener("pagehide", () => {
      if (this.running) this.post(EventKind.Close, 0, 0);
    });
    this.installKeys();
    this.holdBackInputWhileBusy();
    this.refreshFolder();
    this.run();
  }

  async run() {
    document.getElementById("ended").hidden = true;
    document.getElementById("dialog").replaceChildren();
    this.controls.clear();
    this.templates = [];
    this.queue = [];
    this.downloads = [];
    this.running = true;
    document.body.dataset.state = "starting";
    this.program = (async () => {
      try {
        await Module.ccall("tarvos_web_run", "number", [], [], { async: true });
      } catch (error) {
        this.running = false;
        document.getElementById("window").hidden = true;
        this.showEnded("Tarvos stopped because of an error: " + error + ".");
      }
    })();
    await this.program;
    this.program = null;
    // Uploads the window did not take are copied now; drops it did not take are dropped.
    for (const event of this.queue.splice(0)) {
      if (event.kind === EventKind.Upload) this.storeUpload(event.value);
      else if (event.kind === EventKind.Drop) this.forgetBatch(event.value);
    }
  }

  // The window's controls, made from the template's table in its order (the tab order).
  widenedToFitTexts(templates) {
    // A check box's text stands beside its box and the gap after it.
    const units = this.units;
    const limit = units.width * 2;
    for (const t of templates) {
      if (!t.text || (t.kind !== Kind.Static && t.kind !== Kind.CheckBox)) continue;
      const needed = Math.ceil(units.context.measureText(t.text).width) + (t.kind === Kind.CheckBox ? 17 : 0);
      while (mulDiv(t.width, units.width, 4) < needed && units.width < limit) units.width++;
    }
  }

  rectOf(x, y, width, height) {
    const u = this.units;
    const left = mulDiv(x, u.width, 4), top = mulDiv(y, u.height, 8);
    return { left, top, width: mulDiv(x + width, u.width, 4) - left, height: mulDiv(y + height, u.height, 8) - top };
  }

  createControl(position, id, kind, text, x, y, width, height, styles) {
    const dialog = document.getElementById("dialog");
    let element, input;
    switch (kind) {
      case Kind.ListBox:
        element = input = document.createElement("select");
        element.size = 2;
        element.addEventListener("change", () => this.post(EventKind.Command, id, Note.SelectionChanged));
        // The Delete key in the list does what the Remove button does.
        element.addEventListener("keydown", (e) => {
          if (e.key === "Delete" && !e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey) {
            e.preventDefault();
            this.post(EventKind.Command, id, Note.DeleteKey);
          }
        });
        element.addEventListener("dragover", (e) => {
          if (e.dataTransfer.types.includes("Files")) {
            e.preventDefault();
            e.dataTransfer.dropEffect = "copy";
          }
        });
        element.addEventListener("drop", (e) => {
          e.preventDefault();
          if (this.running) this.dropFiles([...e.dataTransfer.files]);
        });
        break;
      case Kind.PushButton:
        element = input = document.createElement("button");
        element.type = "button";
        if (styles & Style.IconImage) {
          const icon = document.createElement("span");
          icon.className = "icon";
          icon.style.backgroundImage = `url(${id === IDC.AddFiles ? this.icons.icon_134 : this.icons.icon_135})`;
          element.append(icon);
        } else {
          element.textContent = text;
        }
        element.addEventListener("click", () => this.post(EventKind.Command, id, Note.Clicked));
        break;
      case Kind.UpDown: {
        element = document.createElement("div");
        element.className = "updown";
        element.tabIndex = -1;
        for (const [delta, sign, label] of [[-1, "\u25b2", "Move up"], [1, "\u25bc", "Move down"]]) {
          const half = document.createElement("button");
          half.type = "button";
          half.tabIndex = -1;
          half.textContent = sign;
          half.setAttribute("aria-label", label);
          half.addEventListener("mousedown", (e) => e.preventDefault());
          half.addEventListener("click", () => {
            element.focus();
            this.post(EventKind.UpDown, 0, delta);
          });
          element.append(half);
        }
        element.addEventListener("keydown", (e) => {
          if (e.key === "ArrowUp" || e.key === "ArrowDown") {
            e.preventDefault();
            this.post(EventKind.UpDown, 0, e.key === "ArrowUp" ? -1 : 1);
          }
        });
        input = element;
        break;
      }
      case Kind.CheckBox:
        element = document.createElement("label");
        element.className = "check" + (styles & Style.LeftText ? " left-text" : "");
        input = document.createElement("input");
        input.type = "checkbox";
        element.append(input, document.createTextNode(text));
        input.addEventListener("click", () => this.post(EventKind.Command, id, Note.Clicked));
        break;
      case Kind.Edit:
        element = input = document.createElement("input");
        element.type = "text";
        element.spellcheck = false;
        element.autocomplete = "off";
        element.value = text;
        if (styles & Style.DigitsOnly) {
          element.inputMode = "numeric";
          element.addEventListener("beforeinput", (e) => {
            if (e.inputType === "insertText" && e.data && /[^0-9]/.test(e.data)) e.preventDefault();
          });
        }
        if (id === IDC.Title) {
          element.addEventListener("input", () => this.keepTitleCharacters(element));
          element.addEventListener("blur", () => this.post(EventKind.Command, id, Note.KillFocus));
        }
        break;
      case Kind.Static:
        element = document.createElement("span");
        element.className = "static" + (styles & Style.AlignRight ? " right" : styles & Style.AlignCenter ? " center" : "");
        element.textContent = text;
        element.bytes = latin1Bytes(text);
        break;
      case Kind.GroupBox:
        element = document.createElement("div");
        element.className = "group";
        break;
    }
    if (input && kind !== Kind.UpDown) input.tabIndex = styles & Style.TabStop ? 0 : -1;
    if (id !== -1) {
      element.id = "c" + id;
      this.controls.set(id, { element, input: input || element, kind });
    }
    this.templates.push({ element, kind, text, x, y, width, height });
    dialog.append(element);
  }

  // Titles are 8-bit texts and "|" ends a title in the database file: what is typed or pasted
  // loses characters beyond Latin-1 and every "|".
  keepTitleCharacters(edit) {
    const text = edit.value;
    let kept = "", cursor = edit.selectionStart;
    [...text].forEach((c, i) => {
      if (c !== "|" && c.codePointAt(0) <= 0xff) kept += c;
      else if (i < edit.selectionStart) cursor--;
    });
    if (kept === text) return;
    edit.value = kept;
    edit.setSelectionRange(cursor, cursor);
  }

  showWindow() {
    // Fonts differ in how wide their labels are against their average character: the horizontal
    // unit grows, for the whole window alike, until every label and check box shows its text.
    this.units = measureBaseUnits();
    this.widenedToFitTexts(this.templates);
    for (const t of this.templates) {
      const rect = this.rectOf(t.x, t.y, t.width, t.height);
      Object.assign(t.element.style, { left: rect.left + "px", top: rect.top + "px", width: rect.width + "px", height: rect.height + "px" });
    }
    const dialog = document.getElementById("dialog");
    const size = this.rectOf(0, 0, DIALOG_WIDTH_UNITS, DIALOG_HEIGHT_UNITS);
    dialog.style.width = size.width + "px";
    dialog.style.height = size.height + "px";
    document.getElementById("window").hidden = false;
    document.body.dataset.state = "running";
    this.controls.get(IDC.GameList).element.focus();
  }

  windowEnded() {
    this.running = false;
    document.getElementById("window").hidden = true;
    const built = this.downloads[this.downloads.length - 1];
    this.showEnded(built
      ? `The build is finished: ${built.name} is in the working folder ${FOLDER} and was offered as a download.`
      : "Tarvos was closed.");
  }

  showEnded(text) {
    const ended = document.getElementById("ended");
    document.getElementById("ended-text").textContent = text;
    const again = document.getElementById("download-again");
    const built = this.downloads[this.downloads.length - 1];
    again.hidden = !built;
    if (built) again.onclick = async () => this.download(built.name, await built.blob);
    ended.hidden = false;
    document.body.dataset.state = "ended";
    this.syncing.then(() => this.refreshFolder());
  }

  setWindowTitle(bytes) {
    const title = latin1Text(bytes);
    document.getElementById("window-title").textContent = title;
    document.title = title;
  }

  // The event queue: the rules take one event at a time.
  post(kind, control, value) {
    if (!this.running) return;
    const event = { kind, control, value };
    if (this.waiting) {
      const resolve = this.waiting;
      this.waiting = null;
      resolve(event);
    } else {
      this.queue.push(event);
    }
  }
  nextEvent() {
    if (this.queue.length > 0) return Promise.resolve(this.queue.shift());
    return new Promise((resolve) => { this.waiting = resolve; });
  }
  // After each handled event: whatever the rules wrote goes to the browser's storage.
  eventDone() {
    this.sync();
    this.refreshFolder();
  }

  installKeys() {
    document.getElementById("dialog").addEventListener("keydown", (e) => {
      if (!this.running || this.modalOpen || e.altKey || e.ctrlKey || e.metaKey) return;
      if (e.key === "Enter" && !(e.target instanceof HTMLButtonElement)) {
        e.preventDefault();
        this.post(EventKind.Command, COMMAND_OK, Note.None);
      } else if (e.key === "Escape") {
        e.preventDefault();
        this.post(EventKind.Cancel, 0, 0);
      }
    });
  }

  // The game list.
  list() { return this.controls.get(IDC.GameList).element; }
  insertRow(index, bytes) {
    const option = document.createElement("option");
    option.textContent = latin1Text(bytes).replace(/ /g, "\u00a0");
    this.list().add(option, index);
  }
  deleteRow(index) { this.list().remove(index); }
  resetRows() { this.list().replaceChildren(); }
  selectedRow() { return this.list().selectedIndex; }
  selectRow(index) {
    const list = this.list();
    list.selectedIndex = index;
    if (index >= 0) list.options[index].scrollIntoView({ block: "nearest" });
  }

  // Controls.
  setText(id, bytes) {
    const control = this.controls.get(id);
    if (!control) return;
    if (control.kind === Kind.Edit) control.element.value = latin1Text(bytes);
    else if (control.kind === Kind.Static) {
      control.element.bytes = bytes;
      control.element.textContent = id === IDC.FileName ? fileNameText(bytes) : latin1Text(bytes);
    } else if (control.kind === Kind.PushButton) control.element.textContent = latin1Text(bytes);
  }
  getText(id) {
    const control = this.controls.get(id);
    if (!control) return new Uint8Array(0);
    if (control.kind === Kind.Edit) return latin1Bytes(control.element.value);
    if (control.kind === Kind.Static) return control.element.bytes;
    return latin1Bytes(control.element.textContent);
  }
  setTextLimit(id, limit) {
    const control = this.controls.get(id);
    if (control && control.kind === Kind.Edit) control.element.maxLength = limit > 0 ? limit : 32767;
  }
  enable(id, enabled) {
    const control = this.controls.get(id);
    if (!control) return;
    control.input.disabled = !enabled;
    control.element.classList.toggle("disabled", !enabled);
    if (control.kind === Kind.UpDown) for (const b of control.element.children) b.disabled = !enabled;
  }
  isEnabled(id) {
    const control = this.controls.get(id);
    return !!control && !control.element.classList.contains("disabled");
  }
  setCheck(id, checked) {
    const control = this.controls.get(id);
    if (control && control.kind === Kind.CheckBox) control.input.checked = checked;
  }
  isChecked(id) {
    const control = this.controls.get(id);
    return !!control && control.kind === Kind.CheckBox && control.input.checked;
  }
  setFocus(id) {
    const control = this.controls.get(id);
    if (control) control.input.focus();
  }

  // Feedback.
  beep() {
    this.beeps++;
    try {
      // One audio context for the page: making one takes long in some browsers.
      this.audio = this.audio || new AudioContext();
      const tone = this.audio.createOscillator();
      const gain = this.audio.createGain();
      gain.gain.value = 0.1;
      tone.frequency.value = 880;
      tone.connect(gain).connect(this.audio.destination);
      tone.start();
      tone.stop(this.audio.currentTime + 0.12);
    } catch (e) {
      // No sound in this browser: the beep is a courtesy.
    }
  }
  // The wait cursor is drawn before the rules go on: one frame is let through.
  async beginWaitCursor() {
    document.body.classList.add("busy");
    // A hidden page draws no frames: it waits no longer than a frame would take.
    await new Promise((resolve) => {
      requestAnimationFrame(() => setTimeout(resolve, 0));
      setTimeout(resolve, 50);
    });
  }
  endWaitCursor() { document.body.classList.remove("busy"); }
  // During a long stretch of work under the wait cursor the program lets the page run now and
  // then: it paints and answers the browser, while what the user does is held back (see
  // holdBackInputWhileBusy), as a window ignores input under its wait cursor.
  letPageRun() {
    return new Promise((resolve) => setTimeout(resolve, 0));
  }
  busy() {
    return document.body.classList.contains("busy") && !this.modalOpen;
  }
  holdBackInputWhileBusy() {
    // The style makes the window and the folder panel deaf to the mouse; keys and drops are
    // stopped here, before any control sees them. A box the program shows meanwhile answers.
    const stop = (e) => {
      if (!this.busy()) return;
      e.preventDefault();
      e.stopPropagation();
      if (e.dataTransfer) e.dataTransfer.dropEffect = "none";
    };
    for (const type of ["keydown", "keypress", "keyup", "beforeinput", "paste", "cut", "dragover", "drop"]) {
      window.addEventListener(type, stop, true);
    }
  }

  // The page's modal boxes. Each gives a promise of the button pressed.
  modal({ caption, text, icon = 0, buttons = ["OK"], content = null, onButton = null }) {
    return new Promise((resolve) => {
      const layer = document.getElementById("modal-layer");
      const box = document.createElement("section");
      box.className = "window modal";
      box.setAttribute("role", "dialog");
      box.setAttribute("aria-modal", "true");
      const bar = document.createElement("div");
      bar.className = "titlebar";
      const title = document.createElement("span");
      title.textContent = caption;
      bar.append(title);
      const body = document.createElement("div");
      body.className = "modal-body";
      if (icon) {
        const sign = document.createElement("span");
        sign.className = icon === 1 ? "sign stop" : "sign exclamation";
        sign.textContent = icon === 1 ? "\u00d7" : "!";
        body.append(sign);
      }
      const message = document.createElement("div");
      message.className = "message";
      if (text !== undefined) {
        const p = document.createElement("p");
        p.textContent = text;
        message.append(p);
      }
      if (content) message.append(content);
      body.append(message);
      const row = document.createElement("div");
      row.className = "buttons";
      const finish = (answer) => {
        if (onButton && onButton(answer) === false) return;
        layer.removeChild(box);
        if (!layer.children.length) {
          layer.hidden = true;
          this.modalOpen = false;
        }
        if (this.returnFocus && document.contains(this.returnFocus)) this.returnFocus.focus();
        resolve(answer);
      };
      buttons.forEach((label) => {
        const button = document.createElement("button");
        button.type = "button";
        button.textContent = label;
        button.addEventListener("click", () => finish(label));
        row.append(button);
      });
      box.addEventListener("keydown", (e) => {
        e.stopPropagation();
        if (e.key === "Escape") {
          e.preventDefault();
          finish(buttons.includes("Cancel") ? "Cancel" : buttons.includes("No") ? "No" : buttons[0]);
        } else if (e.key === "Enter" && !(e.target instanceof HTMLButtonElement)) {
          e.preventDefault();
          finish(buttons[0]);
        }
      });
      box.append(bar, body, row);
      if (!this.modalOpen) this.returnFocus = document.activeElement;
      this.modalOpen = true;
      layer.append(box);
      layer.hidden = false;
      (box.querySelector("input") || row.firstChild).focus();
    });
  }

  async messageBox(textBytes, captionBytes, icon) {
    await this.modal({ caption: latin1Text(captionBytes), text: fileNameText(textBytes), icon });
  }

  // Add files: the browser's file chooser; the chosen files are staged, and the program copies
  // them into the working folder, where the rules find them. Gives the batch staged, or 0 when
  // nothing was chosen.
  openFileDialog(title, pattern, multiSelect) {
    return new Promise((resolve) => {
      const input = document.getElementById("open-input");
      input.value = "";
      input.multiple = multiSelect;
      input.accept = acceptOf(pattern);
      input.onchange = async () => {
        const files = [...input.files];
        resolve(files.length ? await this.stage(files) : 0);
      };
      input.oncancel = () => resolve(0);
      input.click();
    });
  }

  // Save...: a name in the working folder, the default extension added to a name without one;
  // an existing file is replaced only once the user says so. The image is downloaded after the
  // build. Gives the name, or null when cancelled.
  async saveFileDialog(offered, extension, directory, confirmOverwrite) {
    const content = document.createElement("label");
    content.className = "field";
    content.append("File name: ");
    const field = document.createElement("input");
    field.type = "text";
    field.id = "save-name";
    field.value = offered;
    field.spellcheck = false;
    content.append(field);
    const problem = document.createElement("p");
    problem.className = "problem";
    problem.id = "save-problem";
    const note = document.createElement("p");
    note.textContent = `The image is written into the working folder ${directory} and then downloaded.`;
    const holder = document.createElement("div");
    holder.append(content, problem, note);
    for (;;) {
      let chosen = null;
      const answer = await this.modal({
        caption: "Save As", content: holder, buttons: ["Save", "Cancel"],
        onButton: (button) => {
          if (button !== "Save") return true;
          let name = field.value;
          const reason = unusableNameReason(name);
          if (reason) {
            problem.textContent = `"${name}" cannot be used as a file name: ${reason}.`;
            return false;
          }
          if (extension && !name.includes(".")) name += "." + extension;
          chosen = name;
          return true;
        },
      });
      if (answer !== "Save") return null;
      if (confirmOverwrite && exists(pathInFolder(chosen))) {
        const replace = await this.modal({ caption: "Confirm Save As", icon: 2, buttons: ["Yes", "No"],
          text: `${chosen} already exists.\nDo you want to replace it?` });
        if (replace !== "Yes") continue;
      }
      field.select();
      return chosen;
    }
  }

  // Dropped files are staged; the program copies them into the working folder and adds them
  // from there.
  async dropFiles(files) {
    const batch = await this.stage(files);
    if (this.running) this.post(EventKind.Drop, 0, batch);
    else this.forgetBatch(batch);
  }

  // Reads files from the user's system into the staging folder, as one batch for the program
  // (staged_files.h); a file that cannot be read is named with the reason. Gives the batch.
  async stage(files) {
    this.copies++;
    try {
      const entries = [];
      for (const file of files) {
        const entry = { path: `${STAGING}/${this.nextStaged++}`, name: file.name, problem: "" };
        try {
          FS.writeFile(entry.path, new Uint8Array(await file.arrayBuffer()));
        } catch (error) {
          entry.problem = String(error.code || error.message || error);
        }
        entries.push(entry);
      }
      const batch = this.nextBatch++;
      this.batches.set(batch, entries);
      return batch;
    } finally {
      this.copies--;
    }
  }
  stagedCount(batch) {
    return (this.batches.get(batch) || []).length;
  }
  // The staged path (0), the file's name (1) or why it could not be read (2), as UTF-8.
  stagedText(batch, index, which) {
    const entry = (this.batches.get(batch) || [])[index];
    const text = entry ? [entry.path, entry.name, entry.problem][which] || "" : "";
    return new TextEncoder().encode(text);
  }
  forgetBatch(batch) {
    for (const entry of this.batches.get(batch) || []) {
      try { FS.unlink(entry.path); } catch (e) { /* copied and removed, or never made */ }
    }
    this.batches.delete(batch);
  }

  // Uploads go to the program: through the window's queue while it runs, or by a call of its
  // own once no window runs (the program cannot be called while it waits for the page).
  async storeUpload(batch) {
    for (;;) {
      if (this.running) {
        this.post(EventKind.Upload, 0, batch);
        return;
      }
      if (!this.program) break;
      await this.program;
    }
    const text = await Module.ccall("tarvos_web_store_upload", "number", ["number"], [batch], { async: true });
    let refused = "";
    if (text) {
      refused = UTF8ToString(text);
      _free(text);
    }
    await this.sync();
    this.refreshFolder();
    if (refused) await this.modal({ caption: "Tarvos", icon: 2, text: refused });
  }

  // Downloads are made from the bytes in the page: nothing leaves the browser. The file is
  // copied once, step by step, into the Blob they are made from.
  offerDownload(path) {
    const name = path.slice(path.lastIndexOf("/") + 1);
    const blob = fileBlob(FS.lookupPath(path, { follow: true }).node).then((copy) => copy.blob);
    this.downloads.push({ name, blob });
    blob.then((b) => this.download(name, b));
  }
  download(name, blob) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The browser's storage follows the working folder after each change; one sync at a time.
  sync() {
    this.syncing = this.syncing.then(() => new Promise((resolve) => {
      this.syncFolder(false, (error) => {
        if (error) this.storageProblem(error);
        resolve();
      });
    }));
    return this.syncing;
  }
  syncFolder(populate, done) {
    this.syncingFolder = true;
    try {
      FS.syncfs(populate, done);
    } finally {
      this.syncingFolder = false;
    }
  }
  storageProblem(error) {
    const note = document.getElementById("storage-problem");
    note.textContent = "The browser's storage could not be used (" + error + "): files in the working folder will not be kept after this visit.";
    note.hidden = false;
  }

  // The working folder panel.
  refreshFolder() {
    const list = document.getElementById("folder-files");
    const rows = [];
    let names = [];
    try {
      names = FS.readdir(FOLDER).filter((n) => n !== "." && n !== "..").sort();
    } catch (e) {
      names = [];
    }
    for (const name of names) {
      const path = pathInFolder(name);
      const stat = FS.stat(path);
      const folder = FS.isDir(stat.mode);
      const row = document.createElement("li");
      const label = document.createElement("span");
      label.className = "name";
      label.textContent = folder ? name + "/" : name;
      const size = document.createElement("span");
      size.className = "size";
      size.textContent = folder ? "folder" : stat.size.toLocaleString("en") + " bytes";
      row.append(label, size);
      if (!folder) {
        const down = document.createElement("button");
        down.type = "button";
        down.textContent = "Download";
        down.setAttribute("aria-label", "Download " + name);
        down.onclick = async () => this.download(name, (await fileBlob(FS.lookupPath(path, { follow: true }).node)).blob);
        row.append(down);
      }
      const remove = document.createElement("button");
      remove.type = "button";
      remove.textContent = "Delete";
      remove.setAttribute("aria-label", "Delete " + name);
      remove.onclick = () => this.deleteFile(name, folder);
      row.append(remove);
      rows.push(row);
    }
    list.replaceChildren(...rows);
    document.getElementById("folder-empty").hidden = rows.length > 0;
  }
  async deleteFile(name, folder) {
    const answer = await this.modal({ caption: "Working folder", icon: 2, buttons: ["Yes", "No"],
      text: `Delete ${name} from the working folder?` });
    if (answer !== "Yes") return;
    try {
      if (folder) FS.rmdir(pathInFolder(name));
      else FS.unlink(pathInFolder(name));
    } catch (e) {
      await this.modal({ caption: "Working folder", icon: 1, text: `${name} could not be deleted (${e.code || e}).` });
    }
    await this.sync();
    this.refreshFolder();
  }
  uploadFiles() {
    const input = document.getElementById("upload-input");
    input.value = "";
    input.onchange = async () => {
      const files = [];
      for (const file of input.files) {
        if (exists(pathInFolder(file.name)) && !unusableNameReason(file.name)) {
          const answer = await this.modal({ caption: "Working folder", icon: 2, buttons: ["Yes", "No"],
            text: `${file.name} already exists in the working folder.\nDo you want to replace it?` });
          if (answer !== "Yes") continue;
        }
        files.push(file);
      }
      if (files.length) await this.storeUpload(await this.stage(files));
    };
    input.click();
  }
}

const tarvosPage = new TarvosPage();

var Module = {
  preRun: [() => tarvosPage.mountFolder()],
  onRuntimeInitialized: () => tarvosPage.start(),
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
};
