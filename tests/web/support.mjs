// Support of the page's end-to-end tests: a static server for the built site, headless Chromium
// through puppeteer-core, a watch on every request the page makes, ROM fixtures, and the page's
// boxes, dialogs and downloads.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

export const siteDir = process.env.TARVOS_WEB_SITE || path.resolve(import.meta.dirname, "../../build/web/site");
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".css": "text/css", ".ico": "image/x-icon" };

export async function startServer() {
  if (!fs.existsSync(path.join(siteDir, "index.html"))) throw new Error(`no site in ${siteDir}: build it first`);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/\/$/, "/index.html");
    const file = path.join(siteDir, path.normalize(name));
    if (!file.startsWith(siteDir)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) response.writeHead(404).end();
      else response.writeHead(200, { "content-type": types[path.extname(file)] || "application/octet-stream" }).end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

export function launchBrowser(profile) {
  return puppeteer.launch({
    executablePath: process.env.TARVOS_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`],
  });
}

export function temporaryDirectory(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A page of the site in its own browser context (its own storage), with the requests it makes
// watched: before the window runs only the site's own files, afterwards nothing but the page's
// own blob: and data: URLs.
export async function openPage(context, origin, downloads) {
  const page = await context.newPage();
  await page.setViewport({ width: 1200, height: 800 });
  const watch = { running: false, faults: [] };
  page.on("request", (request) => {
    const url = request.url();
    if (url.startsWith("blob:" + origin + "/") || url.startsWith("data:")) return;
    if (!url.startsWith(origin + "/")) watch.faults.push(`request to another origin: ${url}`);
    else if (watch.running) watch.faults.push(`request after the page had loaded: ${url}`);
  });
  page.on("pageerror", (error) => watch.faults.push(`page error: ${error.message}`));
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, browserContextId: context.id });
  page.watch = watch;
  page.downloads = downloads;
  await load(page, origin + "/");
  return page;
}

// Loads (or reloads) the page and waits until its window runs or a box of the start-up shows.
export async function load(page, url) {
  page.watch.running = false;
  if (url) await page.goto(url);
  else await page.reload();
  await page.waitForFunction(() => document.body.dataset.state === "running" || document.querySelector("#modal-layer .modal"));
  page.watch.running = true;
}

// The box that shows now: its caption and text; it is answered with the button named.
export async function answerBox(page, button = null) {
  await page.waitForSelector("#modal-layer .modal");
  const box = await page.evaluate(() => {
    const modal = document.querySelector("#modal-layer .modal:last-child");
    return { caption: modal.querySelector(".titlebar").textContent, text: modal.querySelector(".message p")?.textContent ?? "" };
  });
  await page.evaluate((label) => {
    const buttons = [...document.querySelectorAll("#modal-layer .modal:last-child .buttons button")];
    (buttons.find((b) => b.textContent === label) || buttons[0]).click();
  }, button);
  return box;
}

export async function waitForIdle(page) {
  await page.waitForFunction(() => document.body.dataset.state !== "running" ||
    (tarvosPage.copies === 0 && tarvosPage.queue.length === 0 && tarvosPage.waiting !== null));
  await page.evaluate(() => tarvosPage.syncing);
}

export async function listLabels(page) {
  return page.$$eval("#c1000 option", (options) => options.map((o) => o.textContent.replace(/\u00a0/g, " ")));
}

export async function textOf(page, id) {
  return page.$eval(`#c${id}`, (e) => (e.tagName === "INPUT" ? e.value : e.textContent));
}

// Adds files through the Add files button and the browser's file chooser.
export async function addFiles(page, paths) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click("#c1002")]);
  await chooser.accept(paths);
  await waitForIdle(page);
}

// Drops files on the game list, as the desktop would: name and bytes of each.
export async function dropFiles(page, files) {
  await page.evaluate(async (list) => {
    const transfer = new DataTransfer();
    for (const { name, base64, size } of list) {
      const bytes = base64 ? Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)) : new Uint8Array(size);
      transfer.items.add(new File([bytes], name));
    }
    const target = document.getElementById("c1000");
    target.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    target.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files.map((f) => ({ name: f.name, base64: f.bytes ? Buffer.from(f.bytes).toString("base64") : null, size: f.size })));
}

export async function waitForDownload(dir, name, timeout = 30000) {
  const file = path.join(dir, name);
  const start = Date.now();
  while (Date.now() - start < timeout) {
    if (fs.existsSync(file) && !fs.existsSync(file + ".crdownload")) {
      const size = fs.statSync(file).size;
      await new Promise((resolve) => setTimeout(resolve, 100));
      if (fs.statSync(file).size === size) return fs.readFileSync(file);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no download ${name} in ${dir}`);
}

export async function folderFile(page, name) {
  const base64 = await page.evaluate((n) => {
    const bytes = FS.readFile("/Tarvos/" + n);
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, name);
  return Buffer.from(base64, "base64");
}

// A LoROM SNES image of size bytes whose internal header names title; its bytes follow seed.
export function makeRom(title, size, seed) {
  const rom = Buffer.alloc(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    rom[i] = x & 0xff;
  }
  const header = 0x7fc0;
  rom.fill(0x20, header, header + 21);
  rom.write(title.slice(0, 21), header, "latin1");
  rom[header + 0x15] = 0x20;  // LoROM
  rom[header + 0x16] = 0x02;  // ROM and battery-backed RAM
  rom[header + 0x19] = 0x01;  // North America
  return rom;
}

// A .zip archive of the members (name to bytes) in the order given, each deflated, as archivers
// write them: local headers, data, then the central directory.
export function makeZip(members) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const locals = [], centrals = [];
  let offset = 0;
  for (const [name, bytes] of Object.entries(members)) {
    const data = zlib.deflateRawSync(bytes);
    const fileName = Buffer.from(name, "latin1");
    // Version 2.0, no flags, deflate, a fixed time and date, CRC-32, both sizes, name length.
    const fields = Buffer.alloc(26);
    fields.writeUInt16LE(20, 0);
    fields.writeUInt16LE(8, 4);
    fields.writeUInt16LE(0x2821, 8);
    fields.writeUInt32LE(crc32(bytes), 10);
    fields.writeUInt32LE(data.length, 14);
    fields.writeUInt32LE(bytes.length, 18);
    fields.writeUInt16LE(fileName.length, 22);
    const local = Buffer.concat([Buffer.from([0x50, 0x4b, 0x03, 0x04]), fields, fileName, data]);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    fields.copy(central, 6);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, fileName);
    locals.push(local);
    offset += local.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(locals.length, 8);
  end.writeUInt16LE(locals.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// The image the native tarvos-cli builds of the same games in a folder holding the same
// tarvos.dat (and tarvos.bin, when given). timing, when given, learns how long the build took
// (in ms, the program's start included).
export function nativeImage(files, names, extra = {}, timing = null) {
  const cli = process.env.TARVOS_LINUX_CLI;
  const dir = temporaryDirectory("tarvos-native-");
  for (const [name, bytes] of Object.entries({ ...files, ...extra })) fs.writeFileSync(path.join(dir, name), bytes);
  const start = performance.now();
  execFileSync(cli, ["build", "--no-remember", "-o", "native.gba", ...names], { cwd: dir, stdio: ["ignore", "ignore", "ignore"] });
  if (timing) timing.ms = performance.now() - start;
  const image = fs.readFileSync(path.join(dir, "native.gba"));
  fs.rmSync(dir, { recursive: true, force: true });
  return image;
}

// The working folder as the browser stores it (IndexedDB "/Tarvos", where Emscripten's IDBFS
// keeps it): for each path, the kind of its stored contents ("Blob", "Uint8Array", or "" for a
// folder).
export async function storedKinds(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open("/Tarvos");
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const kinds = {};
      open.result.transaction("FILE_DATA").objectStore("FILE_DATA").openCursor().onsuccess = (event) => {
        const cursor = event.target.result;
        if (!cursor) {
          open.result.close();
          resolve(kinds);
          return;
        }
        kinds[cursor.key] = cursor.value.contents ? cursor.value.contents.constructor.name : "";
        cursor.continue();
      };
    };
  }));
}

// Stores a file in the working folder's storage as earlier visits stored it: its bytes as a
// Uint8Array, here a view on a larger buffer, as a file grown in memory left them.
export async function storeAsEarlierVisit(page, name, bytes) {
  await page.evaluate((path, base64) => new Promise((resolve, reject) => {
    const raw = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const buffer = new Uint8Array(raw.length + 100).fill(0xee);
    buffer.set(raw);
    const entry = { timestamp: new Date(), mode: 0o100666, contents: buffer.subarray(0, raw.length) };
    const open = indexedDB.open("/Tarvos");
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const transaction = open.result.transaction("FILE_DATA", "readwrite");
      transaction.objectStore("FILE_DATA").put(entry, path);
      transaction.oncomplete = () => {
        open.result.close();
        resolve();
      };
      transaction.onerror = () => reject(transaction.error);
    };
  }), "/Tarvos/" + name, Buffer.from(bytes).toString("base64"));
}
