// The Tarvos page end to end in headless Chromium: the window on a first visit, adding games
// through the file chooser and by dropping, editing, sorting and moving, both builds against the
// native tarvos-cli's image, ROMs in archives, the list restored on the next visit, the size
// limit, an unreadable tarvos.dat, the stand-in engine and an uploaded tarvos.bin. Every test fails on any request to
// another origin or after the page has loaded.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { after, afterEach, before, test } from "node:test";
import {
  addFiles, answerBox, dropFiles, folderFile, launchBrowser, listLabels, load, makeRom, makeZip, nativeImage,
  openPage, startServer, storeAsEarlierVisit, storedKinds, temporaryDirectory, textOf, waitForDownload,
  waitForIdle,
} from "./support.mjs";

const IDC = { List: 1000, Add: 1002, Remove: 1026, Sort: 1040, Save: 1020, Quick: 1043, Title: 1023, Total: 1036,
  FileName: 1029, Remember: 1039, Scale: 1049, Move: 1047 };
const STAND_IN = "This build uses the built-in stand-in engine";

let server, origin, browser, work;
const pages = [];

before(async () => {
  ({ server, origin } = await startServer());
  work = temporaryDirectory("tarvos-web-test-");
  browser = await launchBrowser(path.join(work, "profile"));
});
after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(work, { recursive: true, force: true });
});
afterEach(() => {
  for (const page of pages.splice(0)) assert.deepEqual(page.watch.faults, []);
});

async function freshPage() {
  const context = await browser.createBrowserContext();
  const downloads = temporaryDirectory("tarvos-downloads-");
  const page = await openPage(context, origin, downloads);
  pages.push(page);
  return page;
}

// Three games on disk, for the file chooser, and their bytes.
const games = {
  "zebra.smc": makeRom("ZEBRA RUN", 262144, 1),
  "alpha.sfc": makeRom("ALPHA QUEST", 131072, 2),
  "Mid Game.smc": makeRom("MIDDLE", 524288 + 512, 3),
};
function writeGames() {
  const dir = temporaryDirectory("tarvos-games-");
  for (const [name, bytes] of Object.entries(games)) fs.writeFileSync(path.join(dir, name), bytes);
  return Object.keys(games).map((name) => path.join(dir, name));
}

async function stagedFiles(page) {
  await waitForIdle(page);
  return page.evaluate(() => FS.readdir("/tarvos-staging").filter((n) => n !== "." && n !== ".."));
}

async function clickAndAnswerStandIn(page, id) {
  await page.click(`#c${id}`);
  const box = await answerBox(page);
  assert.match(box.text, new RegExp(STAND_IN));
}

test("a first visit shows the empty window and an empty working folder", async () => {
  const page = await freshPage();
  assert.deepEqual(await listLabels(page), []);
  assert.equal(await textOf(page, IDC.Total), "350k");
  assert.equal(await page.$eval(`#c${IDC.Remember} input`, (e) => e.checked), true);
  for (const id of [IDC.Save, IDC.Quick, IDC.Title, IDC.Scale]) {
    assert.equal(await page.$eval(`#c${id}`, (e) => e.disabled), true, `control ${id} is disabled`);
  }
  assert.equal(await page.$eval("#folder-empty", (e) => e.hidden), false);
  assert.match(await page.$eval("#privacy", (e) => e.textContent), /Nothing is sent anywhere/);
  // The controls follow the template's order, which is the tab order.
  const order = await page.$$eval("#dialog > [id]", (list) => list.map((e) => e.id));
  assert.deepEqual(order.slice(0, 7), ["c1000", "c1002", "c1026", "c1040", "c1047", "c1020", "c1039"]);
});

test("games added through the file chooser, edited, sorted and moved build with !! into the image tarvos-cli builds, and come back on the next visit", async () => {
  const page = await freshPage();
  await addFiles(page, writeGames());
  assert.deepEqual(await listLabels(page), ["  zebra", "  alpha", "  Mid Game"]);
  // The chosen files were copied into the working folder.
  assert.deepEqual(await page.$$eval("#folder-files .name", (l) => l.map((e) => e.textContent)),
    ["Mid Game.smc", "alpha.sfc", "tarvos.ini", "tarvos.lock", "zebra.smc"]);
  assert.deepEqual(await stagedFiles(page), [], "the staged copies are gone");

  // Row 0 is selected: give it a title and a scale; the title reaches the list on leaving the edit.
  await page.$eval(`#c${IDC.Title}`, (e) => { e.value = ""; });
  await page.type(`#c${IDC.Title}`, "Quick Zebra");
  await page.$eval(`#c${IDC.Scale}`, (e) => { e.value = ""; });
  await page.type(`#c${IDC.Scale}`, "12x3");  // the letter cannot be typed
  assert.equal(await textOf(page, IDC.Scale), "123");
  await page.click(`#c${IDC.Sort}`);  // commits the panel, then sorts
  await waitForIdle(page);
  assert.deepEqual(await listLabels(page), ["  alpha", "  Mid Game", "  Quick Zebra"]);

  // Move the last game up: it stays selected and shown.
  await page.select(`#c${IDC.List}`, await page.$eval(`#c${IDC.List}`, (e) => e.options[2].value));
  await waitForIdle(page);
  await page.click(`#c${IDC.Move} button:first-child`);
  await waitForIdle(page);
  assert.deepEqual(await listLabels(page), ["  alpha", "  Quick Zebra", "  Mid Game"]);
  assert.equal(await page.$eval(`#c${IDC.List}`, (e) => e.selectedIndex), 1);
  assert.equal(await textOf(page, IDC.Title), "Quick Zebra");

  await clickAndAnswerStandIn(page, IDC.Quick);
  const image = await waitForDownload(page.downloads, "Tarvos.GBA");
  await page.waitForFunction(() => document.body.dataset.state === "ended");
  assert.equal(await page.evaluate(() => tarvosPage.beeps), 1);
  assert.match(await page.$eval("#ended-text", (e) => e.textContent), /Tarvos\.GBA is in the working folder/);
  assert.deepEqual(await folderFile(page, "Tarvos.GBA"), image);

  const dat = await folderFile(page, "tarvos.dat");
  assert.match(dat.toString("latin1"), /Quick Zebra/);
  const native = nativeImage({ ...games, "tarvos.dat": dat }, ["alpha.sfc", "zebra.smc", "Mid Game.smc"]);
  assert.ok(image.equals(native), "the page's image equals tarvos-cli's");

  // The folder is stored with each file's contents as a Blob; a file of more than one copy step
  // (1 MiB) but not a whole number of them is added. A file stored as bytes, as earlier visits
  // stored them, is put beside them.
  const large = makeRom("LARGE", (3 << 19) + 3, 9);
  await page.evaluate(async (base64) => {
    FS.writeFile("/Tarvos/large.bin", Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    await tarvosPage.sync();
  }, large.toString("base64"));
  const names = await page.evaluate(() => FS.readdir("/Tarvos").filter((n) => n !== "." && n !== ".." && n !== "tarvos.lock"));
  assert.ok(names.includes("large.bin") && names.includes("Tarvos.GBA"));
  const stored = await storedKinds(page);
  for (const name of names) assert.equal(stored["/Tarvos/" + name], "Blob", `${name} is stored as a Blob`);
  const before = {};
  for (const name of names) before[name] = await folderFile(page, name);
  const earlier = makeRom("EARLIER", 70000, 10);
  await storeAsEarlierVisit(page, "earlier.smc", earlier);

  // The next visit restores the folder byte for byte, and the built list in the built order,
  // with its settings.
  await load(page);
  for (const name of names) assert.ok((await folderFile(page, name)).equals(before[name]), `${name} is restored`);
  assert.ok((await folderFile(page, "earlier.smc")).equals(earlier), "a file stored as bytes is restored");
  assert.deepEqual(await listLabels(page), ["  alpha", "  Quick Zebra", "  Mid Game"]);
  await page.select(`#c${IDC.List}`, await page.$eval(`#c${IDC.List}`, (e) => e.options[1].value));
  await waitForIdle(page);
  assert.equal(await textOf(page, IDC.Title), "Quick Zebra");
  assert.equal(await textOf(page, IDC.Scale), "123");
});

test("dropped games build through Save... into a named download equal to tarvos-cli's image", async () => {
  const page = await freshPage();
  await dropFiles(page, [{ name: "alpha.sfc", bytes: games["alpha.sfc"] }, { name: "zebra.smc", bytes: games["zebra.smc"] }]);
  await waitForIdle(page);
  assert.deepEqual(await listLabels(page), ["  alpha", "  zebra"]);

  // Names that would leave the folder, or replace the program's own files, are not copied.
  await dropFiles(page, [{ name: "..", bytes: Buffer.alloc(4) }, { name: "tarvos.dat", bytes: Buffer.from("x") }]);
  const refused = await answerBox(page);
  assert.match(refused.text, /\.\.: it names a folder/);
  assert.match(refused.text, /tarvos\.dat: it is the name of one of Tarvos's own files/);
  assert.deepEqual(await listLabels(page), ["  alpha", "  zebra"]);
  assert.equal(await page.evaluate(() => FS.analyzePath("/Tarvos/tarvos.dat").exists), false);
  assert.deepEqual(await stagedFiles(page), []);

  await page.click(`#c${IDC.Save}`);
  await page.waitForSelector("#save-name");
  assert.equal(await page.$eval("#save-name", (e) => e.value), "Tarvos.GBA");
  await page.$eval("#save-name", (e) => { e.value = "../cart"; });
  await page.click("#modal-layer .buttons button");  // Save
  assert.match(await page.$eval("#save-problem", (e) => e.textContent), /folder separator/);
  await page.$eval("#save-name", (e) => { e.value = "cart"; });
  await page.click("#modal-layer .buttons button");
  assert.match((await answerBox(page)).text, new RegExp(STAND_IN));
  assert.match((await answerBox(page)).text, /^Done!\n.*cart\.GBA was written: \d+ bytes\.$/);
  const image = await waitForDownload(page.downloads, "cart.GBA");
  const dat = await folderFile(page, "tarvos.dat");
  assert.ok(image.equals(nativeImage({ ...games, "tarvos.dat": dat }, ["alpha.sfc", "zebra.smc"])));
});

test("ROMs added in a .zip and a .gz build the image tarvos-cli builds from the plain files; a damaged archive adds nothing", async () => {
  const page = await freshPage();
  const dir = temporaryDirectory("tarvos-archives-");
  const zip = path.join(dir, "two games.zip");
  const gz = path.join(dir, "mid.smc.gz");
  fs.writeFileSync(zip, makeZip({ "alpha.sfc": games["alpha.sfc"], "zebra.smc": games["zebra.smc"] }));
  fs.writeFileSync(gz, zlib.gzipSync(games["Mid Game.smc"]));

  // The chooser offers the archives beside the ROMs.
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click(`#c${IDC.Add}`)]);
  assert.deepEqual((await page.$eval("#open-input", (e) => e.accept)).split(",").slice(-3), [".zip", ".7z", ".gz"]);
  await chooser.accept([zip, gz]);
  await waitForIdle(page);
  assert.deepEqual(await listLabels(page), ["  alpha", "  zebra", "  mid"]);

  // A damaged archive is named with the reason, and nothing of it is added.
  const damaged = makeZip({ "broken.sfc": games["alpha.sfc"] });
  damaged.fill(0, 40, 2000);
  await dropFiles(page, [{ name: "broken.zip", bytes: damaged }]);
  const refused = await answerBox(page);
  assert.match(refused.text, /broken\.zip/);
  assert.match(refused.text, /damaged/);
  assert.deepEqual(await listLabels(page), ["  alpha", "  zebra", "  mid"]);

  await clickAndAnswerStandIn(page, IDC.Quick);
  const image = await waitForDownload(page.downloads, "Tarvos.GBA");
  const dat = await folderFile(page, "tarvos.dat");
  const plain = { "alpha.sfc": games["alpha.sfc"], "zebra.smc": games["zebra.smc"], "mid.smc": games["Mid Game.smc"] };
  assert.ok(image.equals(nativeImage({ ...plain, "tarvos.dat": dat }, ["alpha.sfc", "zebra.smc", "mid.smc"])),
    "the page's image equals tarvos-cli's from the plain files");
  fs.rmSync(dir, { recursive: true, force: true });
});

test("the page keeps painting and answering during a 32 MiB build, and the image equals tarvos-cli's", async (t) => {
  // Eight games of 31 MiB together: just under the size limit once the assets are counted.
  const big = {};
  for (let i = 0; i < 8; i++) big[`big${i}.sfc`] = makeRom(`BIG GAME ${i}`, i < 7 ? 4 << 20 : 3 << 20, 100 + i);
  const dir = temporaryDirectory("tarvos-big-");
  for (const [name, bytes] of Object.entries(big)) fs.writeFileSync(path.join(dir, name), bytes);
  const page = await freshPage();
  await addFiles(page, Object.keys(big).map((name) => path.join(dir, name)));
  assert.equal((await listLabels(page)).length, 8);

  // Frames and a timer are counted from the click until the window has ended; the wait cursor's
  // span is the build. Each frame under the wait cursor presses Escape in the list, which the
  // page must hold back rather than queue for the program. The build's beep makes the page's
  // audio context, which in a headless browser without a sound device takes a few hundred ms; it
  // is made beforehand, so that what follows the build is storing and downloading the image.
  await page.evaluate(() => {
    tarvosPage.audio = new AudioContext();
    const watch = { frames: [], ticks: [], busy: [], queued: 0, done: false };
    window.buildWatch = watch;
    const frame = () => {
      watch.frames.push(performance.now());
      if (document.body.classList.contains("busy")) {
        document.getElementById("c1000").dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
        watch.queued = Math.max(watch.queued, tarvosPage.queue.length);
      }
      if (!watch.done) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const tick = () => { watch.ticks.push(performance.now()); if (!watch.done) setTimeout(tick, 10); };
    tick();
    new MutationObserver(() => watch.busy.push([document.body.classList.contains("busy"), performance.now()]))
      .observe(document.body, { attributes: true, attributeFilter: ["class"] });
  });
  await clickAndAnswerStandIn(page, IDC.Quick);
  const image = await waitForDownload(page.downloads, "Tarvos.GBA", 120000);
  await page.waitForFunction(() => document.body.dataset.state === "ended");
  const watch = await page.evaluate(async () => {
    await tarvosPage.syncing;  // the image is stored
    buildWatch.done = true;
    return buildWatch;
  });
  const start = watch.busy.find(([busy]) => busy)?.[1], end = watch.busy.findLast(([busy]) => !busy)?.[1];
  assert.ok(start !== undefined && end > start, "the wait cursor showed during the build");
  // The longest wait between two frames (or ticks) of which the span overlaps from..to.
  const longestGap = (times, from, to) => times.slice(1).reduce(
    (gap, time, i) => (time >= from && times[i] <= to ? Math.max(gap, time - times[i]) : gap), 0);
  const frameGap = longestGap(watch.frames, start, end), tickGap = longestGap(watch.ticks, start, end);
  const count = (times) => times.filter((time) => time > start && time < end).length;
  assert.ok(count(watch.frames) >= 2 && count(watch.ticks) >= 2, "the page ran during the build");
  assert.equal(watch.queued, 0, "keys pressed during the build were held back");

  const dat = await folderFile(page, "tarvos.dat");
  const names = Object.keys(big);
  const nativeTiming = {};
  const native = nativeImage({ ...big, "tarvos.dat": dat }, names, {}, nativeTiming);
  assert.equal(image.length, native.length);
  assert.ok(image.equals(native), "the page's image equals tarvos-cli's");
  fs.rmSync(dir, { recursive: true, force: true });

  const afterGap = longestGap(watch.frames, end, Infinity);
  t.diagnostic(`build under the wait cursor ${Math.round(end - start)} ms; tarvos-cli build, its start included, ` +
    `${Math.round(nativeTiming.ms)} ms; longest gap during the build between frames ${Math.round(frameGap)} ms, ` +
    `between timer ticks ${Math.round(tickGap)} ms; afterwards, while the image is stored and downloaded, ${Math.round(afterGap)} ms`);
  // The gaps are figures, not checks: how long the page may wait depends on the machine
  // (bench/web-page.sh measures them). What is checked above is that the page ran at all.
});

test("Save... offers the default name selected, so typing replaces it", async () => {
  const page = await freshPage();
  await dropFiles(page, [{ name: "alpha.sfc", bytes: games["alpha.sfc"] }]);
  await waitForIdle(page);
  await page.click(`#c${IDC.Save}`);
  await page.waitForSelector("#save-name");
  assert.deepEqual(await page.$eval("#save-name", (e) => [e.selectionStart, e.selectionEnd, document.activeElement === e]),
    [0, "Tarvos.GBA".length, true]);
  await page.keyboard.type("my cart");
  assert.equal(await page.$eval("#save-name", (e) => e.value), "my cart");
  await answerBox(page, "Cancel");
  await waitForIdle(page);
});

test("Save... asks before it replaces a file of the working folder", async () => {
  const page = await freshPage();
  await dropFiles(page, [{ name: "alpha.sfc", bytes: games["alpha.sfc"] }]);
  await waitForIdle(page);
  await page.click(`#c${IDC.Save}`);
  await page.waitForSelector("#save-name");
  await page.$eval("#save-name", (e) => { e.value = "alpha.sfc"; });
  await page.click("#modal-layer .buttons button");
  const question = await answerBox(page, "No");
  assert.match(question.text, /alpha\.sfc already exists/);
  // Back in the save dialog: cancelling it leaves the window open and the game as it was.
  await answerBox(page, "Cancel");
  await waitForIdle(page);
  assert.equal(await page.evaluate(() => document.body.dataset.state), "running");
  assert.ok((await folderFile(page, "alpha.sfc")).equals(games["alpha.sfc"]));
});

test("a list of 32 MiB or more is refused with the size limit message", async () => {
  const page = await freshPage();
  await dropFiles(page, [{ name: "huge.smc", size: 33 * 1024 * 1024 }]);
  await waitForIdle(page);
  assert.equal(await textOf(page, IDC.Total), "TOO BIG!");
  await page.click(`#c${IDC.Quick}`);
  const box = await answerBox(page);
  assert.equal(box.caption, "Oh no!");
  assert.equal(box.text, "32MB size limit exceeded.\n(remove some games)");
  await waitForIdle(page);
  assert.equal(await page.evaluate(() => document.body.dataset.state), "running");
  assert.equal(await page.evaluate(() => FS.analyzePath("/Tarvos/Tarvos.GBA").exists), false);
});

test("an unreadable tarvos.dat is named at start-up", async () => {
  const page = await freshPage();
  await page.evaluate(async () => {
    FS.mkdir("/Tarvos/tarvos.dat");
    await tarvosPage.sync();
  });
  await load(page);
  const box = await answerBox(page);
  assert.match(box.text, /\/Tarvos\/tarvos\.dat/);
  assert.match(box.text, /will not be saved/);
});

test("the stand-in engine is noted once, and a tarvos.bin uploaded into the working folder makes the next image", async () => {
  const page = await freshPage();
  await dropFiles(page, [{ name: "alpha.sfc", bytes: games["alpha.sfc"] }]);
  await waitForIdle(page);
  await clickAndAnswerStandIn(page, IDC.Quick);
  await waitForDownload(page.downloads, "Tarvos.GBA");
  await page.waitForFunction(() => document.body.dataset.state === "ended");
  fs.rmSync(path.join(page.downloads, "Tarvos.GBA"));

  // Upload an engine image through the working folder panel, then start again.
  const engine = Buffer.alloc(4096, 0x5a);
  const engineFile = path.join(temporaryDirectory("tarvos-engine-"), "tarvos.bin");
  fs.writeFileSync(engineFile, engine);
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click("#upload")]);
  await chooser.accept([engineFile]);
  await page.waitForFunction(() => [...document.querySelectorAll("#folder-files .name")].some((e) => e.textContent === "tarvos.bin"));
  await page.click("#start-again");
  await page.waitForFunction(() => document.body.dataset.state === "running");
  assert.deepEqual(await listLabels(page), ["  alpha"]);
  await page.click(`#c${IDC.Quick}`);
  const image = await waitForDownload(page.downloads, "Tarvos.GBA");
  assert.equal(await page.evaluate(() => document.querySelector("#modal-layer .modal")), null, "no note with an engine image");
  assert.ok(image.subarray(0, engine.length).equals(engine));
  const dat = await folderFile(page, "tarvos.dat");
  assert.ok(image.equals(nativeImage({ "alpha.sfc": games["alpha.sfc"], "tarvos.dat": dat }, ["alpha.sfc"], { "tarvos.bin": engine })));
});

test("an upload while the window runs asks before it replaces a file, and may put the program's own files there", async () => {
  const page = await freshPage();
  await dropFiles(page, [{ name: "alpha.sfc", bytes: games["alpha.sfc"] }, { name: "zebra.smc", bytes: games["zebra.smc"] }]);
  await waitForIdle(page);
  const dir = temporaryDirectory("tarvos-upload-");
  const upload = { "alpha.sfc": Buffer.from("new alpha"), "zebra.smc": Buffer.from("new zebra"), "font.pal": Buffer.alloc(32, 7) };
  for (const [name, bytes] of Object.entries(upload)) fs.writeFileSync(path.join(dir, name), bytes);
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click("#upload")]);
  await chooser.accept(Object.keys(upload).map((name) => path.join(dir, name)));
  assert.match((await answerBox(page, "Yes")).text, /alpha\.sfc already exists in the working folder/);
  assert.match((await answerBox(page, "No")).text, /zebra\.smc already exists/);
  await page.waitForFunction(() => FS.analyzePath("/Tarvos/font.pal").exists);
  await waitForIdle(page);
  assert.ok((await folderFile(page, "alpha.sfc")).equals(upload["alpha.sfc"]));
  assert.ok((await folderFile(page, "zebra.smc")).equals(games["zebra.smc"]));
  assert.ok((await folderFile(page, "font.pal")).equals(upload["font.pal"]));
  assert.deepEqual(await stagedFiles(page), []);
  assert.equal(await page.evaluate(() => document.body.dataset.state), "running");
  assert.deepEqual(await listLabels(page), ["  alpha", "  zebra"]);
});

test("the close box writes the Remember list box and ends the window; Start again begins afresh, Escape ends writing it too", async () => {
  const page = await freshPage();
  await page.click(`#c${IDC.Remember} input`);
  await page.click("#close-box");
  await page.waitForFunction(() => document.body.dataset.state === "ended");
  assert.equal(await page.$eval("#ended-text", (e) => e.textContent), "Tarvos was closed.");
  assert.match((await folderFile(page, "tarvos.ini")).toString("latin1"), /savelist=0/);

  await page.click("#start-again");
  await page.waitForFunction(() => document.body.dataset.state === "running");
  assert.equal(await page.$eval(`#c${IDC.Remember} input`, (e) => e.checked), false);
  await page.click(`#c${IDC.Remember} input`);
  await page.focus(`#c${IDC.List}`);
  await page.keyboard.press("Enter");  // swallowed: the window stays
  await waitForIdle(page);
  assert.equal(await page.evaluate(() => document.body.dataset.state), "running");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => document.body.dataset.state === "ended");
  assert.match((await folderFile(page, "tarvos.ini")).toString("latin1"), /savelist=1/);
});

test("a title typed and not yet left is kept through Escape", async () => {
  const page = await freshPage();
  await dropFiles(page, [{ name: "alpha.sfc", bytes: games["alpha.sfc"] }]);
  await waitForIdle(page);
  await page.$eval(`#c${IDC.Title}`, (e) => { e.value = ""; });
  await page.type(`#c${IDC.Title}`, "Kept Over Escape");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => document.body.dataset.state === "ended");
  assert.match((await folderFile(page, "tarvos.dat")).toString("latin1"), /\|Kept Over Escape\|/);
});

test("a title typed and not yet left is kept through a reload, with the Remember list box: the folder has them after the new load", async () => {
  const page = await freshPage();
  await dropFiles(page, [{ name: "alpha.sfc", bytes: games["alpha.sfc"] }]);
  await waitForIdle(page);
  await page.click(`#c${IDC.Remember} input`);
  await waitForIdle(page);
  await page.$eval(`#c${IDC.Title}`, (e) => { e.value = ""; });
  await page.type(`#c${IDC.Title}`, "Kept \u00dcber Reload");
  await load(page);
  await waitForIdle(page);
  assert.match((await folderFile(page, "tarvos.dat")).toString("latin1"), /\|Kept \u00dcber Reload\|/);
  assert.match((await folderFile(page, "tarvos.ini")).toString("latin1"), /savelist=0/);
  assert.equal(await page.$eval(`#c${IDC.Remember} input`, (e) => e.checked), false);
  // Stored, not only in the page's memory: a further reload, with nothing typed, still has it.
  await load(page);
  await waitForIdle(page);
  assert.match((await folderFile(page, "tarvos.dat")).toString("latin1"), /\|Kept \u00dcber Reload\|/);
  assert.deepEqual(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("tarvos-left-edits"))), []);
});

test("what a left page had not stored is merged at the next load: a record another tab saved meanwhile stays", async () => {
  const page = await freshPage();
  const line = (crc, title) => `${crc}|${title}|0|0|0|0|0|0\r\n`;
  // Since the left page last stored the folder, another tab saved a title of game 11111111.
  await page.evaluate(async (text) => {
    FS.writeFile("/Tarvos/tarvos.dat", text);
    await tarvosPage.sync();
  }, line("11111111", "Saved By Another Tab") + line("22222222", "Old Two"));
  await page.evaluate((left) => localStorage.setItem("tarvos-left-edits-0", JSON.stringify(left)), {
    base: line("11111111", "Old One") + line("22222222", "Old Two"),
    result: line("11111111", "Old One") + line("22222222", "Typed Before Leaving"),
    rememberList: -1,
  });
  await load(page);
  await waitForIdle(page);
  const dat = (await folderFile(page, "tarvos.dat")).toString("latin1");
  assert.match(dat, /^11111111\|Saved By Another Tab\|/m);
  assert.match(dat, /^22222222\|Typed Before Leaving\|/m);
});

test("two tabs saving in the one working folder keep each other's files and records", async () => {
  const context = await browser.createBrowserContext();
  const downloads = temporaryDirectory("tarvos-downloads-");
  const first = await openPage(context, origin, downloads);
  const second = await openPage(context, origin, downloads);
  pages.push(first, second);
  // Each tab copies a game into the folder while the other has it open. (The tab in front is
  // the one worked in: a tab behind draws no frames, which the waits of these tests count on.)
  for (const [page, name] of [[first, "alpha.sfc"], [second, "zebra.smc"]]) {
    await page.bringToFront();
    await dropFiles(page, [{ name, bytes: games[name] }]);
    await waitForIdle(page);
  }
  // Each saves a title of its own game into tarvos.dat as it closes.
  for (const [page, title] of [[first, "From The First Tab"], [second, "From The Second Tab"]]) {
    await page.bringToFront();
    await page.$eval(`#c${IDC.Title}`, (e) => { e.value = ""; });
    await page.type(`#c${IDC.Title}`, title);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.body.dataset.state === "ended");
    await page.evaluate(() => tarvosPage.syncing);
  }
  const later = await openPage(context, origin, downloads);
  pages.push(later);
  const names = await later.evaluate(() => FS.readdir("/Tarvos"));
  assert.ok(names.includes("alpha.sfc") && names.includes("zebra.smc"), `both games are kept: ${names}`);
  const dat = (await folderFile(later, "tarvos.dat")).toString("latin1");
  assert.match(dat, /\|From The First Tab\|/);
  assert.match(dat, /\|From The Second Tab\|/);
});

test("the folder panel deletes a file under the folder's lock, with the window running or closed", async () => {
  const page = await freshPage();
  await dropFiles(page, [{ name: "alpha.sfc", bytes: games["alpha.sfc"] }, { name: "zebra.smc", bytes: games["zebra.smc"] }]);
  await waitForIdle(page);
  for (const name of ["alpha.sfc", "zebra.smc"]) {
    // The panel is drawn anew after each change: the button is looked up and pressed at once.
    await page.evaluate((n) => document.querySelector(`#folder-files button[aria-label="Delete ${n}"]`).click(), name);
    await answerBox(page, "Yes");
    // The panel is drawn again once the file is deleted and the folder stored: after the
    // window's event, or, with the window closed, once the page gives the folder's lock back,
    // which may come after the waits of waitForIdle have ended.
    await page.waitForFunction((n) => !document.getElementById("folder-files").textContent.includes(n), {}, name);
    await waitForIdle(page);
    assert.equal(await page.evaluate((n) => FS.analyzePath("/Tarvos/" + n).exists, name), false, `${name} is deleted`);
    if (name === "alpha.sfc") {
      await page.click("#close-box");
      await page.waitForFunction(() => document.body.dataset.state === "ended");
    }
  }
  assert.equal(await page.$eval("#folder-files", (e) => e.textContent.includes("zebra.smc")), false);
  // Stored so: the next load has neither.
  await load(page);
  const names = await page.evaluate(() => FS.readdir("/Tarvos"));
  assert.ok(!names.includes("alpha.sfc") && !names.includes("zebra.smc"), `${names}`);
});

test("the Delete key in the list removes the selected game, as Remove does", async () => {
  const page = await freshPage();
  await dropFiles(page, [{ name: "alpha.sfc", bytes: games["alpha.sfc"] }, { name: "zebra.smc", bytes: games["zebra.smc"] }]);
  await waitForIdle(page);
  await page.focus(`#c${IDC.List}`);
  await page.keyboard.press("Delete");
  await waitForIdle(page);
  assert.deepEqual(await listLabels(page), ["  zebra"]);
  assert.equal(await textOf(page, IDC.Title), "zebra");
});

test("the chooser shows every SNES ROM; a cartridge image dropped or chosen is never copied, and the box says what to do", async () => {
  const page = await freshPage();
  // The first filter accepts every usual extension (the browser matches them in either case).
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click("#c1002")]);
  // The archives are offered beside the ROMs: the page has one list of endings for the chooser.
  assert.equal(await page.$eval("#open-input", (e) => e.accept), ".smc,.sfc,.swc,.fig,.zip,.7z,.gz");
  await chooser.accept([writeGames()[1]]);  // alpha.sfc
  await waitForIdle(page);
  assert.deepEqual(await listLabels(page), ["  alpha"]);
  await clickAndAnswerStandIn(page, IDC.Quick);
  const built = await waitForDownload(page.downloads, "Tarvos.GBA");
  await page.click("#start-again");
  await page.waitForFunction(() => document.body.dataset.state === "running");

  // By name: a dropped Tarvos.GBA would otherwise replace the image built here.
  await dropFiles(page, [{ name: "Tarvos.GBA", bytes: games["zebra.smc"] }]);
  const byName = await answerBox(page);
  assert.match(byName.text, /Tarvos\.GBA is a cartridge image, not a ROM file, so nothing was added/);
  assert.match(byName.text, /tarvos-cli extract "Tarvos\.GBA"/);
  assert.match(byName.text, /on your computer/);
  assert.doesNotMatch(byName.text, /\/Tarvos\//, "no path that exists only in the browser");
  assert.ok((await folderFile(page, "Tarvos.GBA")).equals(built), "the built image is as it was");

  // By layout, whatever the name, through the chooser as by a drop.
  const dir = temporaryDirectory("tarvos-image-");
  fs.writeFileSync(path.join(dir, "renamed.sfc"), built);
  const [again] = await Promise.all([page.waitForFileChooser(), page.click("#c1002")]);
  await again.accept([path.join(dir, "renamed.sfc")]);
  const byLayout = await answerBox(page);
  assert.match(byLayout.text, /renamed\.sfc is a cartridge image/);
  await waitForIdle(page);
  assert.equal(await page.evaluate(() => FS.analyzePath("/Tarvos/renamed.sfc").exists), false);
  assert.deepEqual(await listLabels(page), ["  alpha"], "the remembered list, and nothing more");
  assert.deepEqual(await stagedFiles(page), []);
});
