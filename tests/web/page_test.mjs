// End-to-end checks of Scene's page in Debian's headless Chromium: the site is served on
// 127.0.0.1 on a free port, opened, looked at through screenshots and driven with keys.
// Usage: node page_test.mjs CHECK SITE SITE_WITHOUT_PICTURES [OUTPUT_DIR]
//   CHECK: one of the names in CHECKS below, or "bench" for the download size, the time
//   to the first frame and the frame rate. Exit code 0 when the check holds.
//   held_picture opens the site of a held build (SCENE_HELD_SITE, made with
//   SCENE_HOLD_TIME 12 and SCENE_HOLD_SEED 1000) and compares it with the picture of
//   the native scene-capture (SCENE_CAPTURE); without both it is skipped (exit code 77).
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
};

// A static server of one folder on 127.0.0.1, gzip-compressed for browsers that ask,
// as a common web server would be set up (each file compressed beforehand).
function Serve(folder) {
  const compressed = new Map();
  for (const name of fs.readdirSync(folder)) {
    const file = path.join(folder, name);
    if (fs.statSync(file).isFile()) {
      compressed.set(file, zlib.gzipSync(fs.readFileSync(file)));
    }
  }
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = path.join(folder, name === "/" ? "index.html" : path.normalize(name));
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(file);
    const headers = {
      "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
      "Cache-Control": "no-store",
    };
    if (/\bgzip\b/.test(request.headers["accept-encoding"] || "")) {
      if (!compressed.has(file)) {
        compressed.set(file, zlib.gzipSync(body));
      }
      body = compressed.get(file);
      headers["Content-Encoding"] = "gzip";
    }
    headers["Content-Length"] = body.length;
    response.writeHead(200, headers).end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

function FindChromium() {
  if (process.env.SCENE_CHROMIUM) {
    return process.env.SCENE_CHROMIUM;
  }
  for (const name of ["chromium", "chromium-browser"]) {
    const found = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).stdout.trim();
    if (found) {
      return found;
    }
  }
  throw new Error("no chromium on PATH (set SCENE_CHROMIUM)");
}

async function Launch(profile) {
  const args = [
    "--headless=new",
    // WebGL through the software rasteriser; --use-gl=swiftshader would give none.
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-quic",
    "--disable-features=Translate,MediaRouter",
    "--window-size=1100,900",
    `--user-data-dir=${profile}`,
  ];
  // Chromium will not start as root with its sandbox; users are not root.
  if (process.getuid?.() === 0) {
    args.push("--no-sandbox");
  }
  return puppeteer.launch({ executablePath: FindChromium(), args, headless: true, pipe: true });
}

// What a screenshot of the canvas shows, worked out in the page: the sky is the clear
// colour (0, 128, 255); everything else is figure.
async function LookAtCanvas(page) {
  const canvas = await page.$("#canvas");
  return LookAtPicture(page, await canvas.screenshot({ encoding: "base64" }));
}

// The same measures of a PNG picture, given in base64.
async function LookAtPicture(page, picture) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = "data:image/png;base64," + base64;
    await image.decode();
    const board = document.createElement("canvas");
    board.width = image.width;
    board.height = image.height;
    const context = board.getContext("2d");
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, image.width, image.height);
    let figure = 0, magenta = 0, sumX = 0;
    let minX = image.width, maxX = -1, minY = image.height, maxY = -1;
    const colours = new Set();
    for (let y = 0; y < image.height; y++) {
      for (let x = 0; x < image.width; x++) {
        const i = 4 * (y * image.width + x);
        const r = data[i], g = data[i + 1], b = data[i + 2];
        const sky = Math.abs(r - 0) <= 8 && Math.abs(g - 128) <= 8 && Math.abs(b - 255) <= 8;
        if (sky) {
          continue;
        }
        figure++;
        sumX += x;
        minX = Math.min(minX, x); maxX = Math.max(maxX, x);
        minY = Math.min(minY, y); maxY = Math.max(maxY, y);
        if (r >= 200 && g <= 60 && b >= 200) {
          magenta++;
        }
        colours.add((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      }
    }
    return {
      width: image.width, height: image.height, figure, magenta, colours: colours.size,
      centreX: figure ? sumX / figure : -1, box: [minX, minY, maxX, maxY], base64,
    };
  }, picture);
}

// Pixels that differ between two looks by more than tolerance in a channel.
async function Difference(page, first, second, tolerance = 0) {
  return page.evaluate(async (a, b, tolerance) => {
    const read = async (base64) => {
      const image = new Image();
      image.src = "data:image/png;base64," + base64;
      await image.decode();
      const board = document.createElement("canvas");
      board.width = image.width;
      board.height = image.height;
      const context = board.getContext("2d");
      context.drawImage(image, 0, 0);
      return context.getImageData(0, 0, image.width, image.height).data;
    };
    const x = await read(a), y = await read(b);
    let changed = 0;
    for (let i = 0; i < x.length; i += 4) {
      if (Math.abs(x[i] - y[i]) > tolerance || Math.abs(x[i + 1] - y[i + 1]) > tolerance ||
          Math.abs(x[i + 2] - y[i + 2]) > tolerance) {
        changed++;
      }
    }
    return changed;
  }, first.base64, second.base64, tolerance);
}

function Expect(condition, what) {
  if (!condition) {
    throw new Error("expected " + what);
  }
  console.log("ok: " + what);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function WaitFor(page, test, what, timeout = 20000, ...values) {
  try {
    await page.waitForFunction(test, { timeout, polling: 50 }, ...values);
  } catch {
    throw new Error("timed out waiting for " + what);
  }
}

const REPORT = /^Scene triangles=53300 fps=\d+$/;

// The figures drop in from above the view after each scene reset: five seconds on,
// they stand in it. A frame takes at most one 25 ms step, so on a busy machine the
// scene's time runs slower than the clock: both are waited for.
async function WaitForFigures(page) {
  await WaitFor(page, () => window.Module && Module.sceneFirstFrameTime !== undefined &&
    performance.now() - Module.sceneFirstFrameTime > 5000 && Module.sceneFrames > 200,
    "5 s of the scene", 60000);
}

// Holds a key for at least this many frames (and 0.6 s).
async function HoldKey(page, key, frames) {
  const start = await page.evaluate(() => Module.sceneFrames);
  await page.keyboard.down(key);
  await sleep(600);
  await WaitFor(page, (until) => Module.sceneFrames >= until, `${frames} frames with ${key} held`, 30000, start + frames);
  await page.keyboard.up(key);
}

// Each check gets a fresh page of the served site.
const CHECKS = {
  // The caption is the title: the program's name first, then the reports.
  async title(page) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 1, "the first frame");
    const first = await page.title();
    Expect(first === "scene", `the title "scene" at the first frame (got "${first}")`);
    await WaitFor(page, () => /^Scene triangles=/.test(document.title), "the first report", 60000);
    const report = await page.title();
    Expect(REPORT.test(report), `a report "Scene triangles=53300 fps=M" (got "${report}")`);
    const fps = Number(report.split("fps=")[1]);
    Expect(fps > 0, `a frame rate above 0 (${fps})`);
    console.log(`frame rate: ${fps}`);
  },

  // Five textured figures that bounce, sway and spin.
  async textured_and_moving(page, output) {
    await WaitForFigures(page);
    const first = await LookAtCanvas(page);
    await sleep(700);
    const second = await LookAtCanvas(page);
    Save(output, "page-canvas.png", first);
    Expect(first.width === 1024 && first.height === 768, `a 1024 x 768 canvas (${first.width} x ${first.height})`);
    Expect(first.figure > 8000, `figures on the sky (${first.figure} pixels)`);
    Expect(first.colours > 300, `textured figures (${first.colours} colours)`);
    Expect(first.magenta < first.figure / 50, `no magenta figures (${first.magenta} pixels)`);
    const changed = await Difference(page, first, second);
    Expect(changed > 2000, `figures that move (${changed} pixels changed in 0.7 s)`);
  },

  // Arrow Down held moves the scene away, Arrow Left moves it to the right; the page
  // does not scroll, and the canvas keeps the keyboard.
  async keys(page) {
    await page.setViewport({ width: 900, height: 600 });
    await WaitForFigures(page);
    Expect(await page.evaluate(() => document.activeElement.id) === "canvas", "the canvas has the keyboard from the start");
    const before = await LookAtCanvas(page);
    // (A screenshot of the canvas scrolls it into view: the scroll is read between.)
    const Scroll = () => page.evaluate(() => [window.scrollX, window.scrollY].join());
    const scrollBefore = await Scroll();
    await HoldKey(page, "ArrowDown", 40);
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowRight");
    const scrollAfter = await Scroll();
    const away = await LookAtCanvas(page);
    Expect(away.figure < before.figure * 0.6, `Arrow Down moves the scene away (${before.figure} -> ${away.figure} figure pixels)`);
    await HoldKey(page, "ArrowLeft", 20);
    const left = await LookAtCanvas(page);
    Expect(left.centreX > away.centreX + 40, `Arrow Left moves the scene to the right (centre ${away.centreX.toFixed(0)} -> ${left.centreX.toFixed(0)})`);
    Expect(scrollAfter === scrollBefore, `the cursor keys do not scroll the page (${scrollBefore} -> ${scrollAfter})`);
    await page.click("#fullscreen");
    await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
    await page.click("#canvas");
    Expect(await page.evaluate(() => document.activeElement.id) === "canvas", "a click gives the canvas the keyboard");
  },

  // A focus change releases every held key, as on the desktop: a key held across it
  // no longer moves the scene.
  async focus_change(page) {
    await WaitForFigures(page);
    const start = await LookAtCanvas(page);
    await page.keyboard.down("ArrowDown");
    await sleep(600);
    await WaitFor(page, (until) => Module.sceneFrames >= until, "frames with the key held", 30000,
      (await page.evaluate(() => Module.sceneFrames)) + 10);
    await page.evaluate(() => {
      window.dispatchEvent(new FocusEvent("blur"));
      window.dispatchEvent(new FocusEvent("focus"));
    });
    const moved = await LookAtCanvas(page);
    Expect(moved.figure < start.figure * 0.85, `the held key moves the scene away first (${start.figure} -> ${moved.figure} figure pixels)`);
    await WaitFor(page, (until) => Module.sceneFrames >= until, "frames after the focus change", 30000,
      (await page.evaluate(() => Module.sceneFrames)) + 40);
    const after = await LookAtCanvas(page);
    await page.keyboard.up("ArrowDown");
    // Held on, 40 more steps would take the figures 2 units further away, to well under
    // half their area; the camera's own sway changes it a little.
    Expect(after.figure > moved.figure * 0.7,
      `after the focus change it no longer does (${moved.figure} -> ${after.figure} figure pixels)`);
  },

  // Alt+Enter and the button put the canvas into the browser's full screen, scaled
  // with its 4:3 shape kept.
  async full_screen(page, output) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 10, "10 frames");
    await page.keyboard.down("Alt");
    await page.keyboard.press("Enter");
    await page.keyboard.up("Alt");
    await WaitFor(page, () => document.fullscreenElement && document.fullscreenElement.id === "canvas", "full screen from Alt+Enter", 5000);
    const fit = await page.evaluate(() => {
      const style = getComputedStyle(document.getElementById("canvas"));
      return style.objectFit;
    });
    Expect(fit === "contain", `the canvas scaled to fit, its shape kept (object-fit ${fit})`);
    await sleep(300);
    Save(output, "page-fullscreen.png", { base64: await page.screenshot({ encoding: "base64" }) });
    await page.keyboard.down("Alt");
    await page.keyboard.press("Enter");
    await page.keyboard.up("Alt");
    await WaitFor(page, () => !document.fullscreenElement, "the window again after Alt+Enter", 5000);
    await page.click("#fullscreen");
    await WaitFor(page, () => document.fullscreenElement && document.fullscreenElement.id === "canvas", "full screen from the button", 5000);
    Expect(true, "the button puts the canvas into full screen");
    Expect(await page.evaluate(() => Module.sceneFrames > 10 && window.sceneExitCode === undefined), "the scene still runs");
  },

  // Escape ends the program: the drawing stops and the page shows the ended state.
  async escape(page, output) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 20, "20 frames");
    await page.keyboard.press("Escape");
    await WaitFor(page, () => window.sceneExitCode !== undefined, "the program's end", 5000);
    const code = await page.evaluate(() => window.sceneExitCode);
    Expect(code === 0, `exit code 0 (got ${code})`);
    const frames = await page.evaluate(() => Module.sceneFrames);
    await sleep(500);
    Expect(await page.evaluate(() => Module.sceneFrames) === frames, `no frames after the end (${frames})`);
    const ended = await page.evaluate(() => ({
      shown: getComputedStyle(document.getElementById("ended")).display !== "none",
      text: document.getElementById("ended-text").textContent,
    }));
    Expect(ended.shown && /has ended/.test(ended.text), `the page says the scene has ended ("${ended.text}")`);
    Save(output, "page-ended.png", { base64: await page.screenshot({ encoding: "base64" }) });
    await page.click("#restart");
    await WaitFor(page, () => window.Module && Module.sceneFrames >= 5 && window.sceneExitCode === undefined, "the scene started again");
    Expect(true, "the button starts the scene again");
  },

  // A held build holds the frame that scene-capture renders at the same time and seed:
  // at most 0.1 % of the pixels differ by more than 8 levels in a channel.
  async held_picture(page, output) {
    const reference = path.join(output || fs.mkdtempSync(path.join(os.tmpdir(), "scene-held-")), "held-reference.png");
    fs.mkdirSync(path.dirname(reference), { recursive: true });
    const capture = spawnSync(process.env.SCENE_CAPTURE,
      ["--time", "12", "--seed", "1000", "--out", reference], { encoding: "utf8" });
    Expect(capture.status === 0, `scene-capture made the reference (${capture.stderr.trim() || reference})`);
    await WaitFor(page, () => / fps=2147483647$/.test(document.title), "the held frame's report", 240000);
    const held = await LookAtCanvas(page);
    await sleep(500);
    const later = await LookAtCanvas(page);
    Save(output, "page-held.png", held);
    Expect(await Difference(page, held, later) === 0, "the frame is held");
    const wanted = await LookAtPicture(page, fs.readFileSync(reference).toString("base64"));
    // A reference of sky alone would match any empty canvas.
    Expect(wanted.figure > 20000, `figures in the reference (${wanted.figure} pixels)`);
    Expect(held.width === wanted.width && held.height === wanted.height,
      `a canvas of the reference's size (${held.width} x ${held.height})`);
    const apart = await Difference(page, held, wanted, 8);
    const share = apart / (held.width * held.height);
    console.log(`web held frame: ${apart} pixels (${(100 * share).toFixed(3)} %) differ by more than 8 levels`);
    Expect(share <= 0.001, `at most 0.1 % of the pixels apart (${apart})`);
  },

  // A site without the pictures draws magenta figures.
  async magenta_without_pictures(page, output) {
    await WaitForFigures(page);
    const look = await LookAtCanvas(page);
    Save(output, "page-without-pictures.png", look);
    Expect(look.figure > 8000, `figures on the sky (${look.figure} pixels)`);
    Expect(look.magenta > look.figure * 0.8, `magenta figures (${look.magenta} of ${look.figure} pixels)`);
  },
};

function Save(output, name, look) {
  if (output) {
    fs.mkdirSync(output, { recursive: true });
    fs.writeFileSync(path.join(output, name), Buffer.from(look.base64, "base64"));
  }
}

// The download (gzip-compressed, as the browser received it), the time from opening
// the page to the first frame, and the first reported frame rate, as the browser saw them.
async function Bench(page) {
  await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 1, "the first frame");
  await sleep(300);
  const figures = await page.evaluate(() => {
    const entries = [...performance.getEntriesByType("navigation"), ...performance.getEntriesByType("resource")];
    return {
      bytes: entries.reduce((sum, entry) => sum + entry.encodedBodySize, 0),
      files: entries.map((entry) => entry.name.split("/").pop() || "index.html"),
      firstFrame: Module.sceneFirstFrameTime,
    };
  });
  console.log(`download: ${(figures.bytes / 1000).toFixed(1)} kB gzip-compressed (${figures.files.join(", ")})`);
  console.log(`first frame: ${(figures.firstFrame / 1000).toFixed(3)} s after opening the page`);
  await WaitFor(page, () => /^Scene triangles=/.test(document.title), "the first report", 60000);
  console.log(`frame rate: ${(await page.title()).split("fps=")[1]} frames a second (the first report)`);
}

async function Main() {
  const [check, site, siteWithoutPictures, output] = process.argv.slice(2);
  if (!(check in CHECKS) && check !== "bench") {
    throw new Error(`unknown check "${check}"`);
  }
  if (check === "held_picture" && !(process.env.SCENE_HELD_SITE && process.env.SCENE_CAPTURE)) {
    console.log("skipped: SCENE_HELD_SITE and SCENE_CAPTURE name no held site and no scene-capture");
    process.exit(77);
  }
  const folder = path.resolve(check === "magenta_without_pictures" ? siteWithoutPictures
    : check === "held_picture" ? process.env.SCENE_HELD_SITE : site);
  const server = await Serve(folder);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "scene-chromium-"));
  let browser;
  const problems = [];
  try {
    browser = await Launch(profile);
    const page = await browser.newPage();
    page.on("pageerror", (error) => problems.push("page error: " + error.message));
    page.on("console", (message) => {
      if (message.type() === "error") {
        problems.push("console error: " + message.text());
      }
    });
    await page.setViewport({ width: 1100, height: 900 });
    await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: "load" });
    if (check === "bench") {
      await Bench(page);
    } else {
      await CHECKS[check](page, output);
    }
    Expect(problems.length === 0, "no page error in the console" + (problems.length ? ": " + problems.join("; ") : ""));
  } catch (error) {
    // What the page said is often why.
    for (const problem of problems) {
      console.error(problem);
    }
    throw error;
  } finally {
    if (browser) {
      await browser.close();
    }
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

Main().then(
  () => process.exit(0),
  (error) => {
    console.error("FAILED: " + error.message);
    process.exit(1);
  },
);
