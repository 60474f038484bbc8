// Times the web page in headless Chromium on this machine: from navigation to a usable window,
// and a "!!" build of about 32 MiB (seven 4 MiB games and one of 3 MiB) against the native
// tarvos-cli building the same games. Also samples, every 50 ms, whether the page answers while
// the build runs. Run by bench/web-page.sh.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { answerBox, dropFiles, launchBrowser, makeRom, openPage, startServer, temporaryDirectory, waitForIdle } from "../tests/web/support.mjs";

const cli = process.env.TARVOS_LINUX_CLI;
const { server, origin } = await startServer();
const work = temporaryDirectory("tarvos-web-bench-");
const browser = await launchBrowser(path.join(work, "profile"));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  const starts = [];
  for (let run = 0; run < 5; run++) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const start = performance.now();
    await page.goto(origin + "/");
    await page.waitForFunction(() => document.body.dataset.state === "running");
    starts.push(performance.now() - start);
    await context.close();
  }
  console.log(`navigation to usable window: median ${median(starts).toFixed(0)} ms of ${starts.map((t) => t.toFixed(0)).join(", ")}`);

  const games = Array.from({ length: 8 }, (_, i) => ({ name: `game${i}.smc`, bytes: makeRom(`GAME ${i}`, i < 7 ? 4 << 20 : 3 << 20, i + 1) }));
  const builds = [];
  let stalls = [];
  for (let run = 0; run < 3; run++) {
    const downloads = temporaryDirectory("tarvos-web-bench-downloads-");
    const page = await openPage(await browser.createBrowserContext(), origin, downloads);
    for (const game of games) {
      await dropFiles(page, [game]);
      await waitForIdle(page);
    }
    console.log(`  total shown: ${await page.$eval("#c1036", (e) => e.textContent)}`);
    await page.click("#c1043");
    await page.waitForSelector("#modal-layer .modal");  // the stand-in engine note comes first
    const started = await page.evaluate(() => {
      window.benchGaps = [];
      let last = performance.now();
      const tick = () => { const now = performance.now(); window.benchGaps.push(now - last); last = now; if (document.body.dataset.state !== "ended") setTimeout(tick, 50); };
      setTimeout(tick, 50);
      window.benchStart = performance.now();
      return true;
    });
    await answerBox(page);
    await page.waitForFunction(() => document.body.dataset.state === "ended", { timeout: 120000 });
    const { elapsed, gaps } = await page.evaluate(() => ({ elapsed: performance.now() - window.benchStart, gaps: window.benchGaps }));
    if (started) builds.push(elapsed);
    stalls.push(Math.max(...gaps));
    fs.rmSync(downloads, { recursive: true, force: true });
  }
  console.log(`"!!" build of ${games.length} games in the page: median ${median(builds).toFixed(0)} ms of ${builds.map((t) => t.toFixed(0)).join(", ")}; longest time the page did not answer: ${Math.max(...stalls).toFixed(0)} ms`);

  if (cli) {
    const dir = temporaryDirectory("tarvos-web-bench-native-");
    for (const game of games) fs.writeFileSync(path.join(dir, game.name), game.bytes);
    const times = [];
    for (let run = 0; run < 5; run++) {
      const start = performance.now();
      execFileSync(cli, ["build", "--no-remember", "-o", "native.gba", ...games.map((g) => g.name)], { cwd: dir, stdio: "ignore" });
      times.push(performance.now() - start);
    }
    fs.rmSync(dir, { recursive: true, force: true });
    console.log(`native tarvos-cli build of the same games: median ${median(times).toFixed(0)} ms; page / native: ${(median(builds) / median(times)).toFixed(1)}`);
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
