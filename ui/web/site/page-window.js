// The page's side of the Tarvos window: the object whose methods the program calls
// (ui/web/web_window.cpp, ui/web/staged_files.cpp, ui/web/main.cpp), the queue of what the user
// does, and the start and end of the program's runs. The other subjects are modules of their
// own: the browser's storage and the folder's lock (page-storage.js), the layout
// (page-layout.js), the controls (page-controls.js), modal boxes (page-modal.js), file dialogs
// and staging (page-file-dialogs.js), the folder panel (page-folder-panel.js), and what a left
// page had not stored (page-left-edits.js).
import { COMMAND_OK, ControlId, EventKind, Icon, Kind, Note } from "./page-constants.js";
import { makeControl } from "./page-controls.js";
import { Staging, openFileDialog, saveFileDialog } from "./page-file-dialogs.js";
import { FolderPanel, download, folderBlob } from "./page-folder-panel.js";
import { DialogLayout } from "./page-layout.js";
import * as leftEdits from "./page-left-edits.js";
import { ModalLayer } from "./page-modal.js";
import { FOLDER, FolderStorage } from "./page-storage.js";
import { fileNameText, latin1Bytes, latin1Text } from "./page-texts.js";

function bytesToProgram(bytes) {
  const p = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, p);
  HEAPU8[p + bytes.length] = 0;
  return p;
}
// The text the program gives back (malloc'd UTF-8, or null), freed.
function textFromProgram(p) {
  if (!p) return "";
  const text = UTF8ToString(p);
  _free(p);
  return text;
}

export class TarvosPage {
  constructor() {
    this.controls = new Map();  // id -> { element, input, kind }
    this.templates = [];  // every control with its rectangle in dialog units, in template order
    this.queue = [];
    this.waiting = null;
    this.running = false;
    this.program = null;  // the promise of the program's run, until it has returned
    this.programHolds = false;  // the program works on the folder and holds its lock
    this.leaving = false;
    this.beeps = 0;
    this.downloads = [];  // names offered as downloads, for the end screen and the tests
    this.folderRequests = new Map();  // names to delete, by request, for the program
    this.nextRequest = 1;
    this.storage = new FolderStorage();
    this.layout = new DialogLayout();
    this.modals = new ModalLayer();
    this.staging = new Staging();
    this.folder = new FolderPanel(this);
    // The database and settings as last stored, for what a page left had not stored yet.
    this.lastStored = null;
    this.storage.onStored = () => { this.lastStored = leftEdits.snapshot(); };
    this.ready = this.prepare();
  }

  // What the tests and the wait for an idle page look at.
  get copies() { return this.staging.copies; }
  get syncing() { return this.storage.settled(); }
  sync() { return this.storage.sync(); }
  get modalOpen() { return this.modals.open; }

  // Start-up: the icons, loaded before the window is made, so that nothing is fetched once the
  // window is up.
  async prepare() {
    const icons = {};
    for (const [use, name] of Object.entries(Icon)) {
      const response = await fetch(name + ".ico");
      icons[use] = URL.createObjectURL(await response.blob());
    }
    this.icons = icons;
    document.querySelector("link[rel=icon]").href = icons.Application;
    document.getElementById("window-icon").src = icons.Application;
    this.layout.measure();
  }

  mountFolder() {
    this.storage.mount();
  }

  async start() {
    await this.ready;
    if (navigator.storage && navigator.storage.persist && !localStorage.getItem("tarvos-persist-asked")) {
      localStorage.setItem("tarvos-persist-asked", "1");
      navigator.storage.persist().catch(() => {});
    }
    document.getElementById("loading").hidden = true;
    document.getElementById("upload").onclick = () => this.folder.upload();
    document.getElementById("start-again").onclick = () => this.run();
    document.getElementById("close-box").onclick = () => this.post(EventKind.Close, 0, 0);
    // Leaving or reloading the page closes the window as its close box does, so what was typed
    // is taken in; what that close changed is kept for the next load (page-left-edits.js).
    window.addEventListener("pagehide", () => this.leave());
    // A page the browser kept and shows again has its window closed: it loads afresh, which
    // also saves what that close left.
    window.addEventListener("pageshow", (e) => {
      if (e.persisted && this.leaving) location.reload();
    });
    this.installKeys();
    this.holdBackInputWhileBusy();
    await this.applyLeftEdits();
    this.folder.refresh();
    this.run();
  }

  // What earlier visits left unsaved goes into the stored folder before the window starts.
  async applyLeftEdits() {
    for (const left of leftEdits.take()) {
      try {
        await this.applyLeftEdit(left);
      } catch (error) {
        // The window starts all the same; what was not saved is said.
        await this.modals.show({ caption: "Tarvos", icon: 1,
          text: "The settings changed before the page was left were not saved: " + error + "." });
      }
    }
  }
  async applyLeftEdit(left) {
    const refused = await this.storage.whileHeld(() => {
      const base = bytesToProgram(latin1Bytes(left.base));
      const result = bytesToProgram(latin1Bytes(left.result));
      try {
        return textFromProgram(Module.ccall("tarvos_web_apply_left_edits", "number", ["number", "number", "number"],
          [base, result, left.rememberList]));
      } finally {
        _free(base);
        _free(result);
      }
    });
    if (refused) await this.modals.show({ caption: "Tarvos", icon: 1, text: refused });
  }

  leave() {
    if (!this.running || !this.waiting) return;
    // The close runs at once, while the page goes: the program waits for an event and takes
    // this one in the page's last moments. Nothing can be stored any more: what differs from
    // what was last stored is kept in localStorage instead, and the folder's lock is not
    // waited for.
    this.leaving = true;
    this.beforeLeaving = this.lastStored || leftEdits.snapshot();
    this.post(EventKind.Close, 0, 0);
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
    // The window loads the folder as other tabs left it, and its start-up may write there.
    await this.storage.take();
    this.programHolds = true;
    this.program = (async () => {
      try {
        await Module.ccall("tarvos_web_run", "number", [], [], { async: true });
      } catch (error) {
        this.running = false;
        this.letFolderGo();
        document.getElementById("window").hidden = true;
        this.showEnded("Tarvos stopped because of an error: " + error + ".");
      }
    })();
    await this.program;
    this.program = null;
    // Uploads and deletions the window did not take are made now; drops it did not take are
    // dropped.
    for (const event of this.queue.splice(0)) {
      if (event.kind === EventKind.Upload) this.storeUpload(event.value);
      else if (event.kind === EventKind.Drop) this.staging.forget(event.value);
      else if (event.kind === EventKind.Delete) this.folder.deleteNow(this.takeFolderRequest(event.value));
    }
  }

  letFolderGo() {
    if (!this.programHolds) return;
    this.programHolds = false;
    this.storage.give();
  }

  // The program waits for the user (a box, a dialog): the folder's lock is let go meanwhile, so
  // that other tabs are not held up by a box left open, and taken again before the program
  // goes on.
  async whileUserAnswers(wait) {
    const held = this.programHolds;
    if (held) {
      this.programHolds = false;
      await this.storage.give();
    }
    try {
      return await wait();
    } finally {
      if (held) {
        await this.storage.take();
        this.programHolds = true;
      }
    }
  }

  // The window's controls, made from the template's table in its order (the tab order).
  createControl(position, id, kind, text, x, y, width, height, styles) {
    const { element, input } = makeControl(this, id, kind, text, styles);
    if (id !== ControlId.None) {
      element.id = "c" + id;
      this.controls.set(id, { element, input: input || element, kind });
    }
    this.templates.push({ element, kind, text, x, y, width, height });
    document.getElementById("dialog").append(element);
  }

  showWindow() {
    this.layout.place(this.templates, document.getElementById("dialog"));
    document.getElementById("window").hidden = false;
    document.body.dataset.state = "running";
    this.controls.get(ControlId.GameList).element.focus();
  }

  windowEnded() {
    this.running = false;
    if (this.leaving) {
      leftEdits.keep(this.beforeLeaving, this.isChecked(ControlId.RememberList));
      this.programHolds = false;
      return;
    }
    this.letFolderGo();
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
    if (built) again.onclick = async () => download(built.name, await built.blob);
    ended.hidden = false;
    document.body.dataset.state = "ended";
    this.syncing.then(() => this.folder.refresh());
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
  // The program asks for the next event once it has handled the last one: what it changed is
  // stored and the folder's lock let go while it waits; the lock is taken again, and what other
  // tabs stored meanwhile loaded, before it handles the next.
  async nextEvent() {
    this.letFolderGo();
    const event = this.queue.length > 0 ? this.queue.shift() : await new Promise((resolve) => { this.waiting = resolve; });
    if (!this.leaving) {
      await this.storage.take();
      this.programHolds = true;
    }
    return event;
  }
  // After each handled event: whatever the rules wrote goes to the browser's storage.
  eventDone() {
    if (this.programHolds) this.storage.sync();
    this.folder.refresh();
  }

  installKeys() {
    document.getElementById("dialog").addEventListener("keydown", (e) => {
      if (!this.running || this.modals.open || e.altKey || e.ctrlKey || e.metaKey) return;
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
  list() { return this.controls.get(ControlId.GameList).element; }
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
      control.element.textContent = id === ControlId.FileName ? fileNameText(bytes) : latin1Text(bytes);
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
    return document.body.classList.contains("busy") && !this.modals.open;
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

  async messageBox(textBytes, captionBytes, icon) {
    await this.whileUserAnswers(() => this.modals.show({ caption: latin1Text(captionBytes), text: fileNameText(textBytes), icon }));
  }

  // File dialogs.
  openFileDialog(title, pattern, multiSelect) {
    return this.whileUserAnswers(() => openFileDialog(this.staging, pattern, multiSelect));
  }
  saveFileDialog(offered, extension, directory, confirmOverwrite) {
    return this.whileUserAnswers(() => saveFileDialog(this.modals, offered, extension, directory, confirmOverwrite));
  }

  // Dropped files are staged; the program copies them into the working folder and adds them
  // from there.
  async drop(files) {
    if (!this.running) return;
    const batch = await this.staging.stage(files);
    if (this.running) this.post(EventKind.Drop, 0, batch);
    else this.staging.forget(batch);
  }
  stagedCount(batch) { return this.staging.count(batch); }
  stagedText(batch, index, which) { return this.staging.text(batch, index, which); }
  forgetBatch(batch) { this.staging.forget(batch); }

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
    const refused = await this.storage.whileHeld(async () =>
      textFromProgram(await Module.ccall("tarvos_web_store_upload", "number", ["number"], [batch], { async: true })));
    this.folder.refresh();
    if (refused) await this.modals.show({ caption: "Tarvos", icon: 2, text: refused });
  }

  // A file or empty folder of the working folder deleted by the program, the same two ways as
  // an upload. Gives why it could not be, or "" (when the window runs, it says so itself).
  async deleteFromFolder(name) {
    for (;;) {
      if (this.running) {
        const request = this.nextRequest++;
        this.folderRequests.set(request, name);
        this.post(EventKind.Delete, 0, request);
        return "";
      }
      if (!this.program) break;
      await this.program;
    }
    const text = bytesToProgram(new TextEncoder().encode(name));
    try {
      return await this.storage.whileHeld(() =>
        textFromProgram(Module.ccall("tarvos_web_delete_from_folder", "number", ["number"], [text])));
    } finally {
      _free(text);
    }
  }
  // The name of a deletion asked for, as UTF-8; the request is then forgotten.
  takeFolderRequest(request) {
    const name = this.folderRequests.get(request) || "";
    this.folderRequests.delete(request);
    return name;
  }
  folderRequestBytes(request) {
    return new TextEncoder().encode(this.takeFolderRequest(request));
  }

  offerDownload(path) {
    const name = path.slice(path.lastIndexOf("/") + 1);
    const blob = folderBlob(path);
    this.downloads.push({ name, blob });
    blob.then((b) => download(name, b));
  }
}
