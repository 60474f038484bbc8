// The working folder in the browser's storage: a folder of Emscripten's in-memory file system
// mounted from IndexedDB (IDBFS), kept in step with it by the page, and the lock that tabs of
// the page take before they change it.
//
// Every tab has its own copy of the folder in memory, and storing it makes the stored folder
// that copy: files another tab added since would be removed and its tarvos.dat replaced. So a
// tab changes the folder only while it holds the folder's lock (the Web Locks API, shared by
// every tab of the site): it takes the lock, loads what other tabs stored meanwhile, makes its
// change, stores the folder and lets the lock go. (A browser offers Web Locks to secure pages
// only: served over plain http from elsewhere than this machine, the page still loads what other
// tabs stored before each change, but two tabs changing the folder at the same moment are not
// kept apart.)
export const FOLDER = "/Tarvos";
// Chosen, dropped and uploaded files are read into this folder of memory, outside the working
// folder; the program copies them from here into the working folder (ui/web/staged_files.h).
export const STAGING = "/tarvos-staging";
const FOLDER_LOCK = "tarvos-working-folder";

export function pathInFolder(name) {
  return FOLDER + "/" + name;
}
export function exists(path) {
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
export function fileBlob(node) {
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

export class FolderStorage {
  constructor() {
    this.syncing = Promise.resolve();  // the last store of the folder
    this.turns = Promise.resolve();  // takes and gives of the lock, one after the other
    this.holders = 0;  // parts of the page that hold the lock now
    this.release = null;  // lets the lock go
    this.blobReads = [];
    this.onStored = null;  // called after each load or store of the folder that succeeded
  }

  // Mounts the folder before the program starts; the program's start waits for its contents.
  mount() {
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
    // folder, under the folder's lock; the program's fsync finds the folder's files in memory,
    // where they are already whole.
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

  // Stores the folder as it is in memory; one store at a time. Only a holder of the lock calls
  // this (and tests, which make files of their own).
  sync() {
    return this.transfer(false);
  }
  // Loads into memory what the stored folder holds now.
  populate() {
    return this.transfer(true);
  }
  transfer(populate) {
    this.syncing = this.syncing.then(() => new Promise((resolve) => {
      this.syncFolder(populate, (error) => {
        if (error) this.storageProblem(error);
        else if (this.onStored) this.onStored();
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

  // Takes the folder's lock for one more holder of this tab; the first one waits for the lock
  // and then loads what other tabs stored meanwhile.
  take() {
    this.turns = this.turns.then(async () => {
      if (this.holders++ > 0) return;
      if (navigator.locks) {
        this.release = await new Promise((granted, failed) => {
          navigator.locks.request(FOLDER_LOCK, () => new Promise((done) => granted(done))).catch(failed);
        });
      }
      await this.populate();
    });
    return this.turns;
  }
  // Gives up one holder's share of the lock; the last one stores the folder and lets it go.
  give() {
    this.turns = this.turns.then(async () => {
      if (this.holders === 0) return;
      if (--this.holders > 0) return;
      await this.sync();
      const release = this.release;
      this.release = null;
      if (release) release();
    });
    return this.turns;
  }
  // Runs action with the folder's lock held: what it changes is stored before the lock goes.
  async whileHeld(action) {
    await this.take();
    try {
      return await action();
    } finally {
      await this.give();
    }
  }
  // Everything taken, given and stored so far is done.
  settled() {
    return this.turns.then(() => this.syncing);
  }
}
