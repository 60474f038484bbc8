// Saves a picture of the page with a few games in headless Chromium, for the documentation:
// node screenshot.mjs OUTPUT.png
import fs from "node:fs";
import path from "node:path";
import { dropFiles, launchBrowser, makeRom, openPage, startServer, temporaryDirectory, waitForIdle } from "./support.mjs";

const output = process.argv[2];
const { server, origin } = await startServer();
const work = temporaryDirectory("tarvos-screenshot-");
const browser = await launchBrowser(path.join(work, "profile"));
try {
  const page = await openPage(await browser.createBrowserContext(), origin, work);
  await page.setViewport({ width: 1280, height: 540 });
  await dropFiles(page, [
    { name: "Space Race.smc", bytes: makeRom("SPACE RACE", 1048576 + 512, 1) },
    { name: "Puzzle Garden.sfc", bytes: makeRom("PUZZLE GARDEN", 524288, 2) },
    { name: "Hello World.sfc", bytes: makeRom("HELLO WORLD", 262144, 3) },
  ]);
  await waitForIdle(page);
  await page.screenshot({ path: output });
  if (!fs.existsSync(output)) throw new Error(`no picture written to ${output}`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
