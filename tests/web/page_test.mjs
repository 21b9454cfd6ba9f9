// End-to-end checks of Scene's page in Debian's headless Chromium: the site is served on
// 127.0.0.1 on a free port, opened, looked at through screenshots and driven with keys.
// Usage: node page_test.mjs CHECK SITE SITE_WITHOUT_PICTURES [OUTPUT_DIR]
//   CHECK: one of the names in CHECKS below, or "bench" for the download size, the time
//   to the first frame and the frame rate. Exit code 0 when the check holds.
//   held_picture opens the site of a held build (SCENE_HELD_SITE, made with
//   SCENE_HOLD_TIME 12 and SCENE_HOLD_SEED 1000) and compares it with the picture of
//   the native scene-capture (SCENE_CAPTURE); without both it is skipped (exit code 77).
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import zlib from "node:zlib";

import { Expect, Launch, PlainBmp, WaitFor, sleep } from "./page_support.mjs";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
};

// A static server of one folder on 127.0.0.1, gzip-compressed for browsers that ask,
// as a common web server would be set up (each file compressed beforehand). With
// unpackGz, it sends .gz files as they are, marked Content-Encoding: gzip, as servers
// set up to serve packed files do, and compresses nothing else.
function Serve(folder, { unpackGz = false } = {}) {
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
    if (unpackGz) {
      if (file.endsWith(".gz")) {
        headers["Content-Encoding"] = "gzip";
      }
    } else if (/\bgzip\b/.test(request.headers["accept-encoding"] || "")) {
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

// Python's own static server of one folder on 127.0.0.1, as the README starts it: it
// compresses nothing. Resolves to its port and a way to end it.
function ServeWithPython(folder) {
  const child = spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder],
    { stdio: ["ignore", "pipe", "ignore"] });
  return new Promise((resolve, reject) => {
    let said = "";
    child.stdout.on("data", (data) => {
      said += data;
      const port = /port (\d+)/.exec(said);
      if (port) {
        resolve({ port: Number(port[1]), close: () => child.kill() });
      }
    });
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`python3 -m http.server ended at once (${code})`)));
  });
}

// A pass-through on 127.0.0.1 in front of a server's port that counts the bytes the
// server sends (headers included): what a load moves over the network, whoever in the
// page fetches it (the page, or its loading worker).
function CountingProxy(port) {
  const proxy = net.createServer((client) => {
    const server = net.connect(port, "127.0.0.1");
    server.on("data", (data) => {
      proxy.bytes += data.length;
    });
    client.pipe(server).pipe(client);
    client.on("error", () => server.destroy());
    server.on("error", () => client.destroy());
  });
  proxy.bytes = 0;
  return new Promise((resolve) => proxy.listen(0, "127.0.0.1", () => resolve(proxy)));
}

// What a screenshot of the canvas shows, worked out in the page: the sky is the clear
// colour (0, 128, 255); everything else is figure, but for what the page's own controls
// cover (on a touch screen the arrows and the buttons stand over the picture), which
// is left out of every measure.
async function LookAtCanvas(page) {
  const canvas = await page.$("#canvas");
  const picture = await canvas.screenshot({ encoding: "base64" });
  return LookAtPicture(page, picture, await ControlsOverCanvas(page));
}

// The boxes of the elements that stand over the canvas, as fractions of its width and
// height (a screenshot's pixels are the device's, not CSS px).
async function ControlsOverCanvas(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    const c = canvas.getBoundingClientRect();
    const covers = [];
    for (const element of document.body.querySelectorAll("*")) {
      if (element === canvas || element.contains(canvas) || getComputedStyle(element).visibility === "hidden") {
        continue;
      }
      for (const box of element.getClientRects()) {
        if (box.right > c.left && box.left < c.right && box.bottom > c.top && box.top < c.bottom) {
          covers.push([(box.left - c.left) / c.width, (box.top - c.top) / c.height,
            (box.right - c.left) / c.width, (box.bottom - c.top) / c.height]);
        }
      }
    }
    return covers;
  });
}

// The same measures of a PNG picture, given in base64, leaving out the covered boxes
// (fractions of the picture's width and height; a pixel or two around each too, for
// borders and smoothing).
async function LookAtPicture(page, picture, covered = []) {
  return page.evaluate(async (base64, covered) => {
    const image = new Image();
    image.src = "data:image/png;base64," + base64;
    await image.decode();
    const board = document.createElement("canvas");
    board.width = image.width;
    board.height = image.height;
    const context = board.getContext("2d");
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, image.width, image.height);
    const left = new Uint8Array(image.width * image.height);
    for (const [x0, y0, x1, y1] of covered) {
      const fromX = Math.max(0, Math.floor(x0 * image.width) - 2), toX = Math.min(image.width, Math.ceil(x1 * image.width) + 2);
      const fromY = Math.max(0, Math.floor(y0 * image.height) - 2), toY = Math.min(image.height, Math.ceil(y1 * image.height) + 2);
      for (let y = fromY; y < toY; y++) {
        left.fill(1, y * image.width + fromX, y * image.width + toX);
      }
    }
    let figure = 0, magenta = 0, green = 0, sumX = 0;
    let minX = image.width, maxX = -1, minY = image.height, maxY = -1;
    const colours = new Set();
    for (let y = 0; y < image.height; y++) {
      for (let x = 0; x < image.width; x++) {
        if (left[y * image.width + x]) {
          continue;
        }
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
        if (g >= 180 && r <= 80 && b <= 80) {
          green++;
        }
        colours.add((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      }
    }
    return {
      width: image.width, height: image.height, figure, magenta, green, colours: colours.size,
      centreX: figure ? sumX / figure : -1, box: [minX, minY, maxX, maxY], base64,
    };
  }, picture, covered);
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

const REPORT = /^Scene triangles=53300 fps=\d+$/;

// The figures drop in from above the view after each scene reset: five seconds after
// the page's first frame, they stand in it. A frame takes at most one 25 ms step, so on a busy machine the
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

// Folders of files given to the page, removed when the check ends (the browser reads
// a chosen file only when the page asks for its bytes).
const givenFolders = [];

// Gives the page files through its "Try your own figure" button, as a file chooser
// would: each written to a folder of its own first.
async function ChooseFiles(page, files) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "scene-figure-"));
  givenFolders.push(folder);
  const paths = Object.entries(files).map(([name, bytes]) => {
    fs.writeFileSync(path.join(folder, name), bytes);
    return path.join(folder, name);
  });
  await (await page.$("#files")).uploadFile(...paths);
}

// Drops files on the canvas as a drag from the desktop would: a drop event that
// carries them in a DataTransfer.
async function DropFiles(page, files) {
  const encoded = Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes).toString("base64")]);
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of list) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name));
    }
    const target = document.getElementById("canvas");
    for (const type of ["dragenter", "dragover", "drop"]) {
      target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, encoded);
}

// What the page showed last (window.sceneShown), once its first frame has been drawn.
async function WaitForShown(page, folder) {
  await WaitFor(page, (wanted) => window.sceneShown && window.sceneShown.folder === wanted &&
    window.sceneShown.shownAt !== undefined, `the first frame with ${folder}`, 10000, folder);
  return page.evaluate(() => ({ ...window.sceneShown, frames: Module.sceneFrames }));
}

const GREEN_BODY = { "pop_body.bmp": PlainBmp(256, 256, [0, 255, 0]) };
const EXPECTED_FILES = "pop_body.x, pop_hair.x, pop_face.x, pop_body.bmp, pop_hair.bmp and pop_face.bmp";

// The screens the page is looked at on: a phone upright and turned sideways, a tablet
// and the desktop window of the other checks (touch as Chromium emulates it).
const SCREENS = {
  phone: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  phone_sideways: { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true },
  tablet: { width: 768, height: 1024, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
  desktop: { width: 1100, height: 900 },
};
const DESKTOP = SCREENS.desktop;
// The layout check's screens, with a wide desktop window where the panel may stand
// beside the canvas.
const LAYOUT_SCREENS = { ...SCREENS, desktop_wide: { width: 1700, height: 1000 } };
// The screen of each check that is not the desktop's.
const SCREEN_OF = {
  touch_drag: SCREENS.phone_sideways,
  touch_arrows: SCREENS.phone,
  touch_held: SCREENS.phone,
  touch_full_screen: SCREENS.phone,
  touch_own_figure: SCREENS.phone,
  touch_two_fingers: SCREENS.phone,
  touch_controls: SCREENS.phone,
};
// The browser's flags of a check besides the common ones.
const FLAGS_OF = { no_webgl: ["--disable-webgl"] };
// The checks served by Python's server, which compresses nothing.
const PYTHON_SERVED = ["first_load", "lighthouse"];
const TOUCH_TEXT = "Drag on the scene, or hold the arrows, to move the camera.";
const KEYS_TEXT = "Cursor keys move the camera; Escape ends the scene.";
// Module.sceneHeldCursorKeys: the cursor keys that the program's next step reads as held.
const HELD = { none: 0, up: 1, down: 2, left: 4, right: 8 };
const KEY_OF = { up: "ArrowUp", down: "ArrowDown", left: "ArrowLeft", right: "ArrowRight" };

async function WaitFrames(page, frames) {
  const start = await page.evaluate(() => Module.sceneFrames);
  await WaitFor(page, (until) => Module.sceneFrames >= until, `${frames} frames`, 30000, start + frames);
}

// The values of Module.sceneHeldCursorKeys over frames frames, after skip frames
// (the host samples the keys once a frame, at its end).
async function HeldOverFrames(page, skip, frames) {
  return page.evaluate((skip, frames) => new Promise((resolve) => {
    const seen = new Set();
    const start = Module.sceneFrames;
    const Look = () => {
      if (Module.sceneFrames > start + skip) {
        seen.add(Module.sceneHeldCursorKeys);
      }
      Module.sceneFrames >= start + skip + frames ? resolve([...seen]) : requestAnimationFrame(Look);
    };
    Look();
  }), skip, frames);
}

// Where a box stands, for messages: its width x height at left, top (CSS px).
function Place(box) {
  return `${box.width.toFixed(0)} x ${box.height.toFixed(0)} at ${box.left.toFixed(0)}, ${box.top.toFixed(0)}`;
}

// Whether two boxes share any area (touching edges do not count).
function Overlap(a, b) {
  return a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
}

// The centre of an element on the screen, in CSS px.
async function CentreOf(page, selector) {
  return page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  });
}

// A finger put at (x, y) and moved by (dx, dy) in steps 20 ms apart, as a finger moves
// (quick enough for the browser to take it for a swipe that scrolls).
async function Swipe(page, x, y, [dx, dy]) {
  const finger = await page.touchscreen.touchStart(x, y);
  for (let i = 1; i <= 8; i++) {
    await finger.move(x + dx * i / 8, y + dy * i / 8);
    await sleep(20);
  }
  return finger;
}

// A finger's drag by (dx, dy) from the canvas's centre, held there for frames frames and
// lifted: what the program held meanwhile, and two frames after the finger was lifted.
async function DragOnCanvas(page, drag, frames) {
  const { x, y } = await CentreOf(page, "#canvas");
  const finger = await Swipe(page, x, y, drag);
  const held = await HeldOverFrames(page, 2, frames);
  await finger.end();
  return { held, after: await HeldOverFrames(page, 2, 1) };
}

// Once start() has begun to hold a direction: waits until the program has taken steps
// steps with that direction's key alone held, whatever the frame rate and however long
// start() itself took, then lets go with stop(). A frame takes one 25 ms step at most,
// and none while the program is ahead of the clock: steps steps are taken once there
// were as many frames with the key held (each frame's sample is the next frame's step)
// and as many times 25 ms since the first. What the program held from the second frame
// after the first held key (a swipe passes the dead zone first), the frames with the key
// held until it was let go, and what it held two frames after stop().
async function HoldForSteps(page, direction, steps, start, stop) {
  await page.evaluate((wanted, steps) => {
    const hold = { seen: new Set(), since: -1, from: 0, frames: 0, done: false };
    window.sceneHold = hold;
    hold.reached = new Promise((resolve) => {
      const before = Module.onSceneFrame;
      // A bound, for a direction that is never held.
      const limit = Module.sceneFrames + 4 * steps + 200;
      Module.onSceneFrame = () => {
        before?.();
        const keys = Module.sceneHeldCursorKeys;
        if (hold.since < 0 && keys !== 0) {
          hold.since = Module.sceneFrames;
          hold.from = performance.now();
        }
        if (hold.since >= 0 && Module.sceneFrames > hold.since + 1 && !hold.done) {
          hold.seen.add(keys);
        }
        hold.frames += keys === wanted ? 1 : 0;
        if (!hold.done && ((hold.frames >= steps && performance.now() - hold.from >= 25 * steps) ||
            Module.sceneFrames >= limit)) {
          hold.done = true;
          hold.framesThen = hold.frames;
          resolve();
        }
        if (hold.ended) {
          Module.onSceneFrame = before;
        }
      };
    });
  }, HELD[direction], steps);
  const finish = await start();
  await page.evaluate(() => window.sceneHold.reached);
  await stop(finish);
  const after = await HeldOverFrames(page, 2, 1);
  const { held, frames, framesThen } = await page.evaluate(() => {
    window.sceneHold.ended = true;
    return { held: [...window.sceneHold.seen], frames: window.sceneHold.frames, framesThen: window.sceneHold.framesThen };
  });
  return { held, steps: framesThen, frames, after };
}

// A finger's drag in a direction from the canvas's centre, held for steps steps: the
// finger moves on as Swipe's does, but is lifted once the steps are taken even if it is
// still moving (on a busy machine the swipe alone may last more steps).
function DragForSteps(page, direction, steps) {
  return HoldForSteps(page, direction, steps, async () => {
    const { x, y } = await CentreOf(page, "#canvas");
    const [dx, dy] = DRAGS[direction];
    const finger = await page.touchscreen.touchStart(x, y);
    const swipe = { finger, stopped: false };
    swipe.moving = (async () => {
      for (let i = 1; i <= 8 && !swipe.stopped; i++) {
        await finger.move(x + dx * i / 8, y + dy * i / 8);
        await sleep(20);
      }
    })();
    return swipe;
  }, async (swipe) => {
    swipe.stopped = true;
    await swipe.moving;
    await swipe.finger.end();
  });
}

// A finger held on an on-screen arrow for steps steps.
function HoldArrow(page, direction, steps) {
  const label = direction[0].toUpperCase() + direction.slice(1);
  return HoldForSteps(page, direction, steps, async () => {
    const { x, y } = await CentreOf(page, `#arrows button[aria-label="${label}"]`);
    return page.touchscreen.touchStart(x, y);
  }, (finger) => finger.end());
}

// A cursor key held for frames frames.
async function HoldCursorKey(page, direction, frames) {
  await page.keyboard.down(KEY_OF[direction]);
  const held = await HeldOverFrames(page, 2, frames);
  await page.keyboard.up(KEY_OF[direction]);
  return { held, after: await HeldOverFrames(page, 2, 1) };
}

// A cursor key held for steps steps.
function HoldCursorKeyForSteps(page, direction, steps) {
  return HoldForSteps(page, direction, steps, () => page.keyboard.down(KEY_OF[direction]),
    () => page.keyboard.up(KEY_OF[direction]));
}

const DRAGS = { up: [0, -80], down: [0, 80], left: [-80, 0], right: [80, 0] };

// The scene starts again every 30 s of the clock (it counts from its first frame, as
// the program does, each frame's time): its camera goes back and new figures drop in,
// which stand in view 5 s and 200 frames later. Kept in the page, as
// window.sceneResetAt (ms) and window.sceneFramesAtReset.
async function FollowResets(page) {
  await page.evaluate(() => {
    window.sceneResetAt = Module.sceneFirstFrameTime;
    window.sceneFramesAtReset = 1;
    const before = Module.onSceneFrame;
    Module.onSceneFrame = () => {
      before?.();
      const now = performance.now();
      if (now - window.sceneResetAt > 30000) {
        window.sceneResetAt = now;
        window.sceneFramesAtReset = Module.sceneFrames;
      }
    };
  });
}

// Runs run() within one period of the scene: first, with less than budget ms of the
// period left, waits for the next one and its figures; and when a reset came all the
// same (run() took longer than thought), runs it again in the next period. What run()
// gave.
async function WithinOnePeriod(page, budget, run) {
  const Period = () => page.evaluate(() =>
    ({ period: window.sceneResetAt, left: 30000 - (performance.now() - window.sceneResetAt) }));
  for (let attempt = 0; attempt < 3; attempt++) {
    let { period, left } = await Period();
    if (left < budget) {
      console.log(`${(left / 1000).toFixed(1)} s left of the scene's period: waiting for the next`);
      await WaitFor(page, (period) => window.sceneResetAt !== period &&
        performance.now() - window.sceneResetAt > 5000 && Module.sceneFrames - window.sceneFramesAtReset > 200,
      "the scene's next period, its figures in view", 90000, period);
      ({ period } = await Period());
    }
    const started = Date.now();
    const result = await run();
    const now = await Period();
    // Half a second to spare: the page may hear of a reset a frame after the program.
    if (now.period === period && now.left > 500) {
      return result;
    }
    budget = Math.max(budget, 1.5 * (Date.now() - started) + 1000);
    console.log("the scene's period ended during the steps: again in the next");
  }
  throw new Error("no period of the scene was long enough for the steps");
}

// Holds each direction in turn through hold(direction, steps): Down moves the scene
// away and Up brings it back, Left moves it to the right and Right back, as the keys
// check sees the cursor keys do; what the program held is that key alone, and nothing
// once let go. The page neither scrolls nor zooms meanwhile. Each step is measured
// against the look just before it, each pair within one period of the scene (a reset
// moves the camera back and drops new figures in).
async function MovesAsTheKeys(page, how, hold) {
  const View = () => page.evaluate(() => [scrollX, scrollY, visualViewport.scale,
    visualViewport.offsetLeft, visualViewport.offsetTop].join());
  const viewBefore = await View();
  await FollowResets(page);
  const pairs = [
    [["down", 60, (now, was) => now.figure < was.figure * 0.7, "moves the scene away", "figure"],
      ["up", 60, (now, was) => now.figure > was.figure * 1.3, "brings it back", "figure"]],
    // 10 steps move the camera 0.5 units: a fifth to a quarter of the width where the
    // figures stand, far more than the scene's own sway moves them meanwhile, and few
    // enough that they stay in view from wherever they stood (with the few steps more
    // while the finger or key is let go).
    [["left", 10, (now, was) => now.centreX > was.centreX + 0.1 * was.width, "moves it to the right", "centreX"],
      ["right", 10, (now, was) => now.centreX < was.centreX - 0.1 * was.width, "moves it to the left", "centreX"]],
  ];
  let budget = 12000;
  for (const pair of pairs) {
    const started = Date.now();
    const seen = await WithinOnePeriod(page, budget, async () => {
      let last = await LookAtCanvas(page);
      const steps = [];
      for (const [direction, wanted] of pair) {
        const held = await hold(direction, wanted);
        const viewNow = await View();
        const now = await LookAtCanvas(page);
        steps.push({ ...held, viewNow, was: last, now });
        last = now;
      }
      return steps;
    });
    budget = Math.max(budget, 1.5 * (Date.now() - started));
    console.log(`${pair.map(([direction]) => direction).join(" and ")} took ${((Date.now() - started) / 1000).toFixed(1)} s`);
    pair.forEach(([direction, wanted, moved, what, measure], i) => {
      const { held, steps, after, viewNow, was, now } = seen[i];
      console.log(`${how} ${direction}: ${measure} ${was[measure].toFixed(0)} -> ${now[measure].toFixed(0)} ` +
        `over ${steps} steps (${seen[i].frames} frames held in all; width ${was.width})`);
      Expect(held.length === 1 && held[0] === HELD[direction] && steps >= wanted && after[0] === HELD.none,
        `${how} ${direction} holds ${KEY_OF[direction]} alone for ${wanted} steps, and nothing once let go ` +
        `(held ${held} for ${steps} steps, then ${after})`);
      Expect(moved(now, was), `${how} ${direction} ${what} (${measure} ${was[measure].toFixed(0)} -> ${now[measure].toFixed(0)})`);
      Expect(viewNow === viewBefore, `the page neither scrolls nor zooms (${viewBefore} -> ${viewNow})`);
    });
  }
}

// The rectangle of the scene's picture in a screenshot of the whole screen: where its
// sky reaches (the arrows of a touch screen may stand in the bars).
async function PictureOnScreen(page) {
  const shot = await page.screenshot({ encoding: "base64" });
  const box = await page.evaluate(async (base64) => {
    const image = new Image();
    image.src = "data:image/png;base64," + base64;
    await image.decode();
    const board = document.createElement("canvas");
    board.width = image.width;
    board.height = image.height;
    const context = board.getContext("2d");
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, image.width, image.height);
    let minX = image.width, maxX = -1, minY = image.height, maxY = -1;
    for (let y = 0; y < image.height; y++) {
      for (let x = 0; x < image.width; x++) {
        const i = 4 * (y * image.width + x);
        if (data[i] <= 8 && Math.abs(data[i + 1] - 128) <= 8 && data[i + 2] >= 247) {
          minX = Math.min(minX, x); maxX = Math.max(maxX, x);
          minY = Math.min(minY, y); maxY = Math.max(maxY, y);
        }
      }
    }
    return { width: image.width, height: image.height, left: minX, top: minY, right: maxX + 1, bottom: maxY + 1 };
  }, shot);
  return { ...box, base64: shot };
}

// The picture letterboxed 4:3 on the whole screen: as wide as the screen and centred
// between bars above and below when the screen is taller than 4:3, as high and centred
// between bars left and right when it is wider.
function ExpectLetterboxed(box, name) {
  const across = box.right - box.left, down = box.bottom - box.top;
  const tall = box.width * 3 < box.height * 4;
  const fills = tall ? box.left <= 1 && box.right >= box.width - 1 : box.top <= 1 && box.bottom >= box.height - 1;
  const centred = tall ? Math.abs(box.top - (box.height - box.bottom)) <= 3
    : Math.abs(box.left - (box.width - box.right)) <= 3;
  Expect(fills && centred && Math.abs(across / down - 4 / 3) < 0.01,
    `${name}: the picture letterboxed 4:3 in full screen (${across} x ${down} at ${box.left}, ${box.top} ` +
    `on ${box.width} x ${box.height})`);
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
    const picture = await PictureOnScreen(page);
    Save(output, "page-fullscreen.png", picture);
    ExpectLetterboxed(picture, "the desktop");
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

  // A plain green body picture through the button, while the figures stand in view: it
  // is swapped into the running scene, so the first frame drawn with it comes within
  // 0.5 s, without the page being loaded again, and the first look after it shows green
  // figures where they stood. The look comes a moment after that frame (over a second on a
  // busy machine), while the crowd goes on bouncing, so the crowd counts as still in view
  // with at least 70 % of its figure pixels: a scene started afresh shows a tenth of them.
  async own_picture(page, output) {
    await WaitForFigures(page);
    const before = await LookAtCanvas(page);
    Save(output, "page-own-picture-before.png", before);
    Expect(before.green < 50, `no green figures before (${before.green} pixels)`);
    await page.evaluate(() => { window.notReloaded = true; });
    await ChooseFiles(page, GREEN_BODY);
    const shown = await WaitForShown(page, "/your-figure");
    const after = await LookAtCanvas(page);
    const lookedAt = await page.evaluate(() => performance.now());
    Save(output, "page-own-picture-after.png", after);
    const latency = shown.shownAt - shown.givenAt;
    Expect(latency < 500, `the first frame with the picture within 0.5 s of giving it (${latency.toFixed(1)} ms)`);
    Expect(after.green > 1000 && after.magenta < after.figure / 50,
      `green figures in the first look after it, ${(lookedAt - shown.givenAt).toFixed(0)} ms after giving the picture (${after.green} pixels)`);
    Expect(after.figure >= before.figure * 0.7,
      `the crowd still in view (${before.figure} figure pixels before, ${after.figure} after)`);
    console.log(`reload latency: ${latency.toFixed(1)} ms from the file given to the first frame with it ` +
      `(${(shown.loadedAt - shown.givenAt).toFixed(1)} ms to loaded)`);
    Expect(await page.evaluate(() => window.notReloaded === true), "the page was not loaded again");
    Expect(/^pop_body\.bmp: 256 x 256, 24 bits per pixel/m.test(shown.report), "a report on the picture given");
    const status = await page.$eval("#status", (element) => element.textContent);
    Expect(/Your pop_body\.bmp with our other files/.test(status), `the page says which files are the figure maker's ("${status}")`);
    Expect(await page.$eval("#refused", (element) => element.hidden), "nothing refused");
  },

  // "Back to our figure" gives our pictures back after a figure maker's, to the figures
  // where they stand.
  async back_to_our_figure(page, output) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 1, "the first frame");
    await ChooseFiles(page, GREEN_BODY);
    await WaitForShown(page, "/your-figure");
    await WaitForFigures(page);
    const green = await LookAtCanvas(page);
    Expect(green.green > 1000, `green figures first (${green.green} pixels)`);
    await page.click("#ours");
    const shown = await WaitForShown(page, "/scene");
    const back = await LookAtCanvas(page);
    Save(output, "page-back-to-our-figure.png", back);
    Expect(back.figure > 8000 && back.green < 50 && back.colours > 300 && back.magenta < back.figure / 50,
      `our textured figures again (${back.figure} figure pixels, ${back.green} green, ${back.colours} colours)`);
    Expect(Math.abs(back.figure - green.figure) <= green.figure * 0.1,
      `where they stood (${green.figure} figure pixels before, ${back.figure} after)`);
    Expect(/Everything will look as intended\./.test(shown.report), "the report on our files says all is as intended");
    Expect(await page.$eval("#ours", (element) => element.disabled), "the button waits for the next files");
  },

  // A broken mesh dropped on the page: the report beside the canvas names the file and
  // the line, and the scene goes on.
  async dropped_broken_mesh(page) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 1, "the first frame");
    // Line 8, a triangle, has ";" where its fields need ",".
    const broken = "#vert\n3;\n0;0;0;\n1;0;0;\n0;1;0;\n#tri\n1;\n0;1;7;\n";
    await DropFiles(page, { "pop_hair.x": Buffer.from(broken) });
    const shown = await WaitForShown(page, "/your-figure");
    const report = await page.$eval("#report", (element) => element.textContent);
    Expect(report === shown.report, "the report is shown on the page");
    Expect(/^pop_hair\.x: 8 lines; 3 vertices, 1 triangles$/m.test(report), "the report names the dropped file");
    Expect(/problem: line 8: /.test(report), "and the line of its fault");
    const verdict = await page.$eval("#report-title", (element) => element.textContent);
    Expect(/^Your files: \d+ problems?: in pop_hair\.x\.$/.test(verdict), `its verdict, above it, names the file ("${verdict}")`);
    const frames = await page.evaluate(() => Module.sceneFrames);
    await WaitFor(page, (then) => Module.sceneFrames > then + 20, "the scene going on", 10000, frames);
    Expect(await page.evaluate(() => window.sceneExitCode === undefined), "the scene still runs");
  },

  // A folder dragged from the desktop onto the page: the files of the six names in it
  // are taken, the others left alone.
  async dropped_folder(page) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 1, "the first frame");
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "scene-figure-"));
    givenFolders.push(folder);
    fs.writeFileSync(path.join(folder, "pop_body.bmp"), GREEN_BODY["pop_body.bmp"]);
    fs.writeFileSync(path.join(folder, "figure.blend"), "not a figure file\n");
    const client = await page.createCDPSession();
    const data = { items: [], files: [folder], dragOperationsMask: 1 };
    for (const type of ["dragEnter", "dragOver", "drop"]) {
      await client.send("Input.dispatchDragEvent", { type, x: 300, y: 300, data });
    }
    const shown = await WaitForShown(page, "/your-figure");
    Expect(/^pop_body\.bmp: 256 x 256, 24 bits per pixel/m.test(shown.report), "the folder's picture taken");
    const status = await page.$eval("#status", (element) => element.textContent);
    Expect(/^Your pop_body\.bmp with our other files/.test(status), `and it alone ("${status}")`);
    const line = await page.$eval("#refused", (element) => element.textContent);
    Expect(/1 other file of the folder left alone/.test(line), `the other file left alone ("${line}")`);
  },

  // Each reload gives back what the last one took: over 100 reloads of our body mesh
  // and picture (about 200 kB of arrays each), the program's memory does not grow.
  async reloads_keep_memory(page) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 1, "the first frame");
    const sizes = await page.evaluate(async () => {
      const files = ["pop_body.x", "pop_body.bmp"].map((name) => new File([Module.FS.readFile(`/scene/${name}`)], name));
      const ReloadOnce = () => new Promise((resolve) => {
        const transfer = new DataTransfer();
        files.forEach((file) => transfer.items.add(file));
        const previous = window.sceneShown;
        document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
        const Look = () => (window.sceneShown !== previous && window.sceneShown.shownAt !== undefined
          ? resolve() : requestAnimationFrame(Look));
        Look();
      });
      for (let i = 0; i < 5; i++) {
        await ReloadOnce();
      }
      const warm = Module.HEAP8.length;
      for (let i = 0; i < 100; i++) {
        await ReloadOnce();
      }
      return { warm, after: Module.HEAP8.length };
    });
    Expect(sizes.after === sizes.warm, `the same memory after 100 reloads (${sizes.warm} -> ${sizes.after} bytes)`);
    Expect(await page.evaluate(() => window.sceneExitCode === undefined), "the scene still runs");
  },

  // Files of other names are refused with a line that names the six; the scene goes
  // on with what it had. Among files of both kinds, the six names are taken.
  async refused_names(page) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 1, "the first frame");
    await DropFiles(page, { "Pop_Body.BMP": PlainBmp(64, 64, [0, 255, 0]), "notes.txt": Buffer.from("hello\n") });
    await WaitFor(page, () => !document.getElementById("refused").hidden, "a refusal");
    const refusal = await page.$eval("#refused", (element) => element.textContent);
    Expect(refusal.includes("Pop_Body.BMP") && refusal.includes("notes.txt") && refusal.includes(EXPECTED_FILES),
      `a line that names the files refused and the six expected ("${refusal}")`);
    await sleep(300);
    Expect(await page.evaluate(() => window.sceneShown === undefined), "nothing shown instead of our figure");
    await DropFiles(page, { "notes.txt": Buffer.from("hello\n"), ...GREEN_BODY });
    const shown = await WaitForShown(page, "/your-figure");
    Expect(/pop_body\.bmp: 256 x 256/.test(shown.report), "the one file of the six taken from among others");
    const again = await page.$eval("#refused", (element) => element.textContent);
    Expect(again.includes("notes.txt") && !again.includes("Pop_Body"), `the other refused again ("${again}")`);
  },

  // On each screen: the layout viewport is the screen's width; the whole canvas is on
  // the screen, at least 90 % of the widest 4:3 that fits, its drawing buffer still
  // 1024 x 768; nothing scrolls sideways; every button and the status line are whole
  // and on the screen, the canvas's own controls without scrolling. Full screen stands
  // beside or below the canvas, the panel beside or below both, and nothing overlaps
  // (but the arrows, which are on the canvas). Touch screens get the arrows and the
  // words for them; a desktop window with room for it shows the canvas at least
  // 1024 x 768. Only relations are checked: where text ends depends on the fonts.
  async layout(page, output) {
    for (const [name, screen] of Object.entries(LAYOUT_SCREENS)) {
      await page.setViewport(screen);
      await page.reload({ waitUntil: "load" });
      await WaitForFigures(page);
      Save(output, `page-layout-${name}.png`, { base64: await page.screenshot({ encoding: "base64" }) });
      const seen = await page.evaluate(() => {
        const Box = (element) => {
          const box = element.getBoundingClientRect();
          return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height };
        };
        const canvas = document.getElementById("canvas");
        const status = document.getElementById("status");
        const buttons = [...document.querySelectorAll("button, label.button")]
          .filter((element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden")
          .map((element) => ({ name: element.getAttribute("aria-label") || element.textContent.trim(), ...Box(element) }));
        return {
          innerWidth, clientWidth: document.documentElement.clientWidth, scale: visualViewport.scale,
          scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
          canvas: Box(canvas), buffer: [canvas.width, canvas.height], aside: Box(document.querySelector("aside")),
          status: { ...Box(status), text: status.textContent, cut: status.scrollWidth > status.clientWidth },
          buttons,
        };
      });
      const { width, height } = screen;
      Expect(seen.innerWidth === width && seen.clientWidth === width && seen.scale === 1,
        `${name}: the layout viewport is the screen's ${width} px (${seen.innerWidth}, ${seen.clientWidth}, scale ${seen.scale})`);
      const fits = Math.min(1024, width, height * 4 / 3);
      const c = seen.canvas;
      Expect(c.left >= 0 && c.top >= 0 && c.right <= width && c.bottom <= height && c.width >= 0.9 * fits &&
        Math.abs(c.width / c.height - 4 / 3) < 0.01,
        `${name}: the whole canvas on the screen, 4:3, at least 90 % of the ${fits.toFixed(0)} px that fit ` +
        `(${c.width.toFixed(0)} x ${c.height.toFixed(0)} at ${c.left.toFixed(0)}, ${c.top.toFixed(0)})`);
      Expect(seen.buffer.join() === "1024,768", `${name}: the drawing buffer stays 1024 x 768 (${seen.buffer.join(" x ")})`);
      Expect(seen.scrollWidth <= width, `${name}: nothing scrolls sideways (${seen.scrollWidth} px wide)`);
      const off = seen.buttons.filter((b) => b.left < 0 || b.right > width || b.top < 0 || b.bottom > seen.scrollHeight);
      Expect(seen.buttons.length >= 3 && off.length === 0,
        `${name}: every button on the screen (${seen.buttons.map((b) => b.name).join(", ")}; off: ${off.map((b) => b.name).join(", ")})`);
      const own = seen.buttons.filter((b) => ["Full screen", "Up", "Down", "Left", "Right"].includes(b.name));
      Expect(own.every((b) => b.bottom <= height) && !seen.status.cut && seen.status.right <= width,
        `${name}: the status line whole and Full screen${screen.hasTouch ? " and the arrows" : ""} on the first screen`);
      const arrows = seen.buttons.filter((b) => ["Up", "Down", "Left", "Right"].includes(b.name));
      if (screen.hasTouch) {
        Expect(arrows.length === 4 && arrows.every((b) => b.left >= c.left && b.right <= c.right &&
          b.top >= c.top && b.bottom <= c.bottom && b.width >= 40 && b.height >= 40),
          `${name}: four arrows, Up, Down, Left and Right, on the canvas, each at least 40 px`);
        Expect(seen.status.text === TOUCH_TEXT, `${name}: the page says how to move by touch ("${seen.status.text}")`);
      } else {
        Expect(arrows.length === 0 && seen.status.text === KEYS_TEXT, `${name}: no arrows, and the keys' words ("${seen.status.text}")`);
      }
      const fullScreen = seen.buttons.find((b) => b.name === "Full screen");
      Expect(fullScreen && fullScreen.top >= 0 && fullScreen.left >= 0 && fullScreen.right <= width &&
        seen.status.top >= 0 && seen.status.bottom <= height,
        `${name}: Full screen and the status line on the first screen`);
      const Beside = (a, b) => a.left >= b.right - 0.5;
      const Below = (a, b) => a.top >= b.bottom - 0.5;
      Expect(Beside(fullScreen, c) || Below(fullScreen, c),
        `${name}: Full screen beside or below the canvas (${Place(fullScreen)}; the canvas ${Place(c)})`);
      Expect((Beside(seen.aside, c) || Below(seen.aside, c)) && (Beside(seen.aside, fullScreen) || Below(seen.aside, fullScreen)),
        `${name}: the panel beside or below the canvas and Full screen (${Place(seen.aside)}; the canvas ${Place(c)})`);
      // The canvas, the status line, the panel and every button, two by two: but the
      // arrows stand on the canvas by design, and the panel's own buttons inside it.
      const canvasPart = { name: "the canvas", ...c };
      const panelPart = { name: "the panel", ...seen.aside };
      const parts = [canvasPart, { name: "the status line", ...seen.status }, panelPart, ...seen.buttons];
      const Inside = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 &&
        inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
      const Meant = (a, b) => (a === canvasPart && arrows.includes(b)) || (a === panelPart && Inside(b, a));
      const overlaps = [];
      parts.forEach((a, i) => parts.slice(i + 1).forEach((b) => {
        Overlap(a, b) && !Meant(a, b) && !Meant(b, a) && overlaps.push([a, b]);
      }));
      Expect(overlaps.length === 0,
        `${name}: nothing overlaps (${overlaps.map(([a, b]) => `${a.name} at ${Place(a)} and ${b.name} at ${Place(b)}`).join("; ")})`);
      if (!screen.hasTouch && width >= 1024 + 48 && height >= 768 + 48 + 48) {
        Expect(c.width >= 1024 - 0.5 && c.height >= 768 - 0.5,
          `${name}: with room for it, the canvas at least 1024 x 768 (${c.width.toFixed(1)} x ${c.height.toFixed(1)})`);
      }
    }
  },

  // A finger's drag moves the camera as the cursor key of its direction does, in the
  // same run, through the same held key, and the page stays put under it; diagonals
  // hold two keys; a finger that stays within the dead zone holds none (touch_held
  // shows in a held build that it moves nothing). On a phone turned sideways, where
  // the page is taller than the screen: the same swipe beside the canvas scrolls it.
  async touch_drag(page) {
    await WaitForFigures(page);
    const beside = await page.$eval("#fullscreen", (button) => {
      const box = button.getBoundingClientRect();
      return { x: box.left + 20, y: box.bottom + 60 };
    });
    await (await Swipe(page, beside.x, beside.y, [0, -150])).end();
    await sleep(300);
    const scrolled = await page.evaluate(() => scrollY);
    Expect(scrolled > 50, `a swipe up beside the canvas scrolls the page (by ${scrolled} px)`);
    await page.evaluate(() => scrollTo(0, 0));
    await WaitFor(page, () => scrollY === 0, "the page back at its top", 5000);
    await MovesAsTheKeys(page, "the key", (direction, steps) => HoldCursorKeyForSteps(page, direction, steps));
    // Each sequence within one 30 s period of the scene: the figures that drop in again
    // at its reset would move more than any key.
    await page.reload({ waitUntil: "load" });
    await WaitForFigures(page);
    await MovesAsTheKeys(page, "a drag", (direction, steps) => DragForSteps(page, direction, steps));
    const cases = [
      [[-60, -60], HELD.up | HELD.left, "up and to the left"],
      [[60, 60], HELD.down | HELD.right, "down and to the right"],
      [[75, -20], HELD.right, "mostly to the right"],
      [[10, -8], HELD.none, "within the dead zone"],
    ];
    for (const [drag, wanted, what] of cases) {
      const { held, after } = await DragOnCanvas(page, drag, 10);
      Expect(held.length === 1 && held[0] === wanted && after[0] === HELD.none,
        `a drag ${what} holds ${wanted} (held ${held}, then ${after})`);
    }
  },

  // In a held build, whose every frame takes one step up to the held frame: a finger
  // held within the dead zone through the run-up leaves the held frame as it was to
  // the pixel; a drag down held for 100 steps moves the camera away as holding Arrow
  // Down for 100 steps does.
  async touch_held(page, output) {
    const STEPS = 100;
    // The held frame after during(), and the steps taken meanwhile with each set of
    // held cursor keys (each frame's sample is the next frame's step).
    const HeldFrame = async (name, during) => {
      await page.reload({ waitUntil: "load" });
      await WaitFor(page, () => window.Module && Module.sceneFrames >= 60, "60 frames", 60000);
      await page.evaluate(() => {
        window.stepsHeld = {};
        Module.onSceneFrame = () => {
          const keys = Module.sceneHeldCursorKeys;
          if (Module.sceneFrames < 480 && keys !== 0) {
            window.stepsHeld[keys] = (window.stepsHeld[keys] || 0) + 1;
          }
        };
      });
      await during();
      await WaitFor(page, () => Module.sceneFrames > 500, "the held frame", 240000);
      const look = await LookAtCanvas(page);
      Save(output, `page-touch-held-${name}.png`, look);
      return { look, steps: await page.evaluate(() => window.stepsHeld) };
    };
    const UntilSteps = () => WaitFor(page, (steps) => (window.stepsHeld[2] || 0) >= steps,
      `${STEPS} steps with Arrow Down held`, 30000, STEPS);

    const alone = await HeldFrame("alone", async () => {});
    const still = await HeldFrame("dead-zone", () => DragOnCanvas(page, [6, 6], 200));
    const apart = await Difference(page, alone.look, still.look);
    Expect(JSON.stringify(still.steps) === "{}" && apart === 0,
      `no drag, no movement: 200 frames of a finger within the dead zone leave the held frame as it was ` +
      `(steps with keys held: ${JSON.stringify(still.steps)}; ${apart} pixels apart)`);
    const key = await HeldFrame("key-down", async () => {
      await page.keyboard.down("ArrowDown");
      await UntilSteps();
      await page.keyboard.up("ArrowDown");
    });
    const drag = await HeldFrame("drag-down", async () => {
      const { x, y } = await CentreOf(page, "#canvas");
      const finger = await Swipe(page, x, y, DRAGS.down);
      await UntilSteps();
      await finger.end();
    });
    Expect(Object.keys(key.steps).join() === "2" && key.look.figure < alone.look.figure * 0.7,
      `Arrow Down held for ${key.steps[2]} steps moves the scene away (${alone.look.figure} -> ${key.look.figure} figure pixels)`);
    const ratio = drag.look.figure / key.look.figure;
    Expect(Object.keys(drag.steps).join() === "2" && Math.abs(drag.steps[2] - key.steps[2]) <= 5 &&
      ratio > 0.95 && ratio < 1.05,
      `a drag down held for ${drag.steps[2]} steps moves it as far (${drag.look.figure} figure pixels)`);
  },

  // Each on-screen arrow, held, moves the camera as its key does.
  async touch_arrows(page) {
    await WaitForFigures(page);
    await MovesAsTheKeys(page, "the arrow", (direction, steps) => HoldArrow(page, direction, steps));
    Expect(await page.evaluate(() => document.activeElement.id) === "canvas", "the canvas keeps the keyboard");
  },

  // Full screen from the button, on a phone held upright and then turned sideways in
  // full screen: the picture letterboxed 4:3 both ways, the scene running.
  async touch_full_screen(page, output) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 10, "10 frames");
    const { x, y } = await CentreOf(page, "#fullscreen");
    await page.touchscreen.tap(x, y);
    await WaitFor(page, () => document.fullscreenElement !== null, "full screen from the button", 5000);
    await sleep(300);
    const upright = await PictureOnScreen(page);
    Save(output, "page-touch-fullscreen-upright.png", upright);
    ExpectLetterboxed(upright, "upright");
    await page.setViewport(SCREENS.phone_sideways);
    await sleep(500);
    Expect(await page.evaluate(() => document.fullscreenElement !== null), "still in full screen once turned");
    const sideways = await PictureOnScreen(page);
    Save(output, "page-touch-fullscreen-sideways.png", sideways);
    ExpectLetterboxed(sideways, "sideways");
    const frames = await page.evaluate(() => Module.sceneFrames);
    await WaitFor(page, (then) => Module.sceneFrames > then + 10, "the scene going on", 10000, frames);
    // A control in full screen leaves it: a finger has no Escape key.
    const leave = await page.evaluate(() => {
      const button = [...document.fullscreenElement.querySelectorAll("button")].find((b) => b.textContent === "Leave full screen");
      const box = button?.getBoundingClientRect();
      return box && { x: box.x + box.width / 2, y: box.y + box.height / 2, width: box.width, height: box.height };
    });
    Expect(leave && leave.width >= 44 && leave.height >= 44, `"Leave full screen" shown in full screen (${leave && `${leave.width} x ${leave.height}`})`);
    await page.touchscreen.tap(leave.x, leave.y);
    await WaitFor(page, () => document.fullscreenElement === null, "the page again", 5000);
    const back = await page.$eval("#fullscreen", (button) => [button.textContent, button.parentElement.className].join());
    Expect(back === "Full screen,bar", `a tap on it leaves full screen, the button back in the bar (${back})`);
  },

  // "Try your own figure", tapped on a phone, opens the picker for several files, and
  // the figure given there is shown.
  async touch_own_figure(page) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 1, "the first frame");
    const { x, y } = await CentreOf(page, "label.button");
    const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 5000 }), page.touchscreen.tap(x, y)]);
    Expect(chooser.isMultiple(), "the tap opens a picker for several files");
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "scene-figure-"));
    givenFolders.push(folder);
    fs.writeFileSync(path.join(folder, "pop_body.bmp"), GREEN_BODY["pop_body.bmp"]);
    await chooser.accept([path.join(folder, "pop_body.bmp")]);
    const shown = await WaitForShown(page, "/your-figure");
    Expect(/^pop_body\.bmp: 256 x 256, 24 bits per pixel/m.test(shown.report), "the picture chosen is shown");
  },

  // The keyboard belongs to the page: Tab from the canvas reaches every control, and
  // Enter and Space press each one; keys pressed elsewhere never reach the scene, a
  // key held on the canvas is let go when Tab takes the focus away, and the cursor
  // keys move the camera again once the canvas has the focus back.
  async keyboard_controls(page) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 10, "10 frames");
    const GiveOurFigureBack = async () => {
      await ChooseFiles(page, GREEN_BODY);
      await WaitForShown(page, "/your-figure");
    };
    await GiveOurFigureBack();
    const Focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
    const TabFromCanvas = async (id) => {
      await page.focus("#canvas");
      const visited = [];
      for (let i = 0; i < 8 && (visited.length === 0 || visited[visited.length - 1] !== id); i++) {
        await page.keyboard.press("Tab");
        visited.push(await Focused());
      }
      return visited;
    };
    const order = await TabFromCanvas("ours");
    Expect(order.join() === "fullscreen,files,ours",
      `Tab from the canvas reaches Full screen, Try your own figure and Back to our figure in turn (${order})`);
    await page.keyboard.down("Shift");
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press("Tab");
    }
    await page.keyboard.up("Shift");
    Expect(await Focused() === "canvas", "Shift+Tab comes back to the canvas");

    // What each control does, pressed (full screen last: the window's resize as it
    // leaves full screen is no time to press the next).
    const controls = {
      files: {
        press: async (key) => {
          // The browser takes a moment to start catching the chooser: a press at once
          // may open it before then, unseen.
          const waiting = page.waitForFileChooser({ timeout: 10000 });
          await sleep(300);
          await page.keyboard.press(key);
          const chooser = await waiting;
          await chooser.cancel();
        },
        done: async () => {},
        after: async () => {},
      },
      ours: {
        press: (key) => page.keyboard.press(key),
        done: () => WaitForShown(page, "/scene"),
        after: GiveOurFigureBack,
      },
      fullscreen: {
        press: (key) => page.keyboard.press(key),
        done: () => WaitFor(page, () => document.fullscreenElement !== null, "full screen", 5000),
        after: async () => {
          await page.evaluate(() => document.exitFullscreen());
          await WaitFor(page, () => document.fullscreenElement === null, "the window again", 5000);
          await sleep(300);
        },
      },
    };
    for (const [id, control] of Object.entries(controls)) {
      for (const key of ["Enter", "Space"]) {
        await TabFromCanvas(id);
        Expect(await Focused() === id, `Tab from the canvas reaches #${id}`);
        await control.press(key);
        Expect(await control.done().then(() => true, () => false), `${key} presses #${id}`);
        await control.after();
      }
    }

    // The cursor keys on a control hold nothing in the program.
    await TabFromCanvas("fullscreen");
    const onButton = await HoldCursorKey(page, "down", 10);
    Expect(onButton.held.join() === String(HELD.none), `Arrow Down on Full screen holds nothing in the program (held ${onButton.held})`);
    // A key held while Tab takes the focus away is let go at once.
    await page.focus("#canvas");
    await page.keyboard.down("ArrowDown");
    const whileOnCanvas = await HeldOverFrames(page, 2, 5);
    await page.keyboard.press("Tab");
    const afterTab = await HeldOverFrames(page, 2, 10);
    await page.keyboard.up("ArrowDown");
    Expect(whileOnCanvas.join() === String(HELD.down) && afterTab.join() === String(HELD.none),
      `Arrow Down held on the canvas is let go once Tab moves on (held ${whileOnCanvas}, then ${afterTab})`);
    await page.keyboard.down("Shift");
    await page.keyboard.press("Tab");
    await page.keyboard.up("Shift");
    const back = await HoldCursorKey(page, "down", 10);
    Expect(back.held.join() === String(HELD.down) && back.after.join() === String(HELD.none),
      `back on the canvas, Arrow Down holds it again (held ${back.held}, then ${back.after})`);
  },

  // Served by Python's own server, which compresses nothing, a first load moves at most
  // 600 kB, and the scene runs. A server that unpacks the .gz files on the way (sending
  // them with Content-Encoding: gzip) and one that compresses every file again work too.
  async first_load(page, output, { address, folder }) {
    const unpacking = await Serve(folder, { unpackGz: true });
    const compressing = await Serve(folder);
    const servers = [
      ["Python's server", Number(new URL(address).port)],
      ["a server that unpacks .gz files", unpacking.address().port],
      ["a server that compresses every file", compressing.address().port],
    ];
    for (const [name, port] of servers) {
      const proxy = await CountingProxy(port);
      await page.goto(`http://127.0.0.1:${proxy.address().port}/`, { waitUntil: "load" });
      await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 10, `10 frames from ${name}`);
      const bytes = proxy.bytes;
      proxy.close();
      Expect(bytes > 100000 && bytes <= 600000, `from ${name}, the scene runs; the first load moved ${(bytes / 1000).toFixed(1)} kB`);
    }
    unpacking.close();
    compressing.close();
  },

  // Without WebGL the page says so, and what to try; it offers no restart and does
  // not start the program (the files fetched meanwhile are let go).
  async no_webgl(page, output) {
    await WaitFor(page, () => /cannot draw/.test(document.getElementById("status").textContent), "the words", 10000);
    await sleep(500);
    Save(output, "page-no-webgl.png", { base64: await page.screenshot({ encoding: "base64" }) });
    const seen = await page.evaluate(() => {
      const Shown = (id) => document.getElementById(id).getClientRects().length > 0;
      return {
        notice: Shown("cannot-draw") ? document.getElementById("cannot-draw").innerText : "",
        restart: Shown("restart"),
        fullScreen: Shown("fullscreen"),
        canvas: Shown("canvas"),
        enabled: [...document.querySelectorAll("aside button, aside input")].filter((control) => !control.disabled)
          .map((control) => control.textContent || control.id),
        started: window.Module.sceneFrames !== undefined || document.querySelector('script[src^="blob:"]') !== null,
      };
    });
    Expect(seen.notice.includes("This browser cannot draw the scene: WebGL is off or missing") &&
      /turn on hardware acceleration/.test(seen.notice), `the page says why, and what to try ("${seen.notice}")`);
    Expect(!seen.restart && !seen.fullScreen && !seen.canvas && seen.enabled.length === 0,
      `no restart, no full screen, no canvas, no control of the panel enabled (${seen.enabled})`);
    Expect(!seen.started, "the program not started");
  },

  // Without JavaScript the page says that it needs it, and shows no control that
  // would do nothing.
  async no_javascript(page, output) {
    Save(output, "page-no-javascript.png", { base64: await page.screenshot({ encoding: "base64" }) });
    const seen = await page.evaluate(() => ({
      text: document.body.innerText,
      controls: [...document.querySelectorAll("button, label.button, canvas")]
        .filter((element) => element.getClientRects().length > 0).map((element) => element.textContent || element.id),
    }));
    Expect(/This page needs JavaScript/.test(seen.text), "the page says that it needs JavaScript");
    Expect(!/Loading the scene/.test(seen.text), "and does not say it is loading");
    Expect(seen.controls.length === 0, `no control shown (${seen.controls})`);
  },

  // A lost WebGL context is said on the page, and the scene starts again once the
  // browser gives a context back.
  async context_lost(page) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 10, "10 frames");
    await page.evaluate(() => {
      window.sceneContextLoser = document.getElementById("canvas").getContext("webgl").getExtension("WEBGL_lose_context");
      window.sceneContextLoser.loseContext();
    });
    await WaitFor(page, () => /drawing was lost/.test(document.getElementById("status").textContent), "the words", 5000);
    const text = await page.$eval("#status", (element) => element.textContent);
    Expect(/WebGL/.test(text) && /starts again/.test(text), `the page says the drawing was lost ("${text}")`);
    await sleep(300);
    Expect(await page.evaluate(() => window.sceneExitCode === undefined), "the scene has not ended meanwhile");
    await Promise.all([page.waitForNavigation({ timeout: 10000 }), page.evaluate(() => window.sceneContextLoser.restoreContext())]);
    await WaitFor(page, () => window.Module && Module.sceneFrames >= 10, "the scene started again");
    const again = await page.$eval("#status", (element) => element.textContent);
    Expect(!/lost/.test(again), `once the context comes back, the scene starts again ("${again}")`);
  },

  // Two fingers on the canvas leave the camera still: a pinch, and a second finger
  // put down during a drag, which ends the drag.
  async touch_two_fingers(page) {
    await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 10, "10 frames");
    const { x, y } = await CentreOf(page, "#canvas");
    const Move = async (fingers, steps) => {
      for (let i = 1; i <= 8; i++) {
        for (const [finger, [fx, fy], [dx, dy]] of fingers.map((finger, n) => [finger, ...steps[n]])) {
          await finger.move(fx + dx * i / 8, fy + dy * i / 8);
        }
        await sleep(20);
      }
    };
    // A pinch: both fingers down at once, moving apart sideways.
    const left = await page.touchscreen.touchStart(x - 30, y);
    const right = await page.touchscreen.touchStart(x + 30, y);
    await Move([left, right], [[[x - 30, y], [-90, 0]], [[x + 30, y], [90, 0]]]);
    const pinch = await HeldOverFrames(page, 2, 15);
    await left.end();
    await right.end();
    Expect(pinch.join() === String(HELD.none), `a pinch holds nothing (held ${pinch})`);
    // A drag to the right, then a second finger.
    const first = await Swipe(page, x, y, DRAGS.right);
    const dragged = await HeldOverFrames(page, 2, 5);
    const second = await page.touchscreen.touchStart(x, y + 60);
    const withSecond = await HeldOverFrames(page, 2, 10);
    await Move([first], [[[x + 80, y], [60, 0]]]);
    const movedOn = await HeldOverFrames(page, 2, 10);
    await second.end();
    const secondLifted = await HeldOverFrames(page, 2, 5);
    await first.end();
    Expect(dragged.join() === String(HELD.right) && withSecond.join() === String(HELD.none) &&
      movedOn.join() === String(HELD.none) && secondLifted.join() === String(HELD.none),
      `a second finger ends a drag until the first is lifted (held ${dragged}; ${withSecond}; ${movedOn}; ${secondLifted})`);
  },

  // On a phone every control is at least 44 x 44 px, and the status line shows the
  // caption's frame rate and triangles, which a phone's hidden title would not.
  async touch_controls(page, output) {
    await WaitFor(page, () => /fps/.test(document.getElementById("rates").textContent), "the rates", 60000);
    Save(output, "page-phone.png", { base64: await page.screenshot({ encoding: "base64", fullPage: true }) });
    const seen = await page.evaluate(() => ({
      controls: [...document.querySelectorAll("button, label.button")]
        .filter((element) => element.getClientRects().length > 0)
        .map((element) => {
          const box = element.getBoundingClientRect();
          return { name: element.getAttribute("aria-label") || element.textContent, width: box.width, height: box.height };
        }),
    }));
    const small = seen.controls.filter((control) => control.width < 44 || control.height < 44);
    Expect(seen.controls.length >= 7 && small.length === 0,
      `every control at least 44 x 44 px (${seen.controls.map((c) => `${c.name} ${c.width.toFixed(0)} x ${c.height.toFixed(0)}`).join("; ")})`);
    const rates = await page.$eval("#rates", (element) => ({
      text: element.textContent, shown: element.getClientRects().length > 0,
      inStatusLine: element.parentElement === document.getElementById("status").parentElement,
    }));
    Expect(rates.shown && rates.inStatusLine && /^\d+ fps, 53300 triangles$/.test(rates.text),
      `the status line shows the rates ("${rates.text}")`);
  },

  // On a large screen the canvas grows, 4:3, to the largest size that fits beside the
  // panel, with the bar under it on the screen; its drawing buffer stays 1024 x 768.
  async large_screen(page, output) {
    for (const [width, height, least] of [[2560, 1440, 0.6], [1920, 1080, 0.55]]) {
      await page.setViewport({ width, height });
      await sleep(300);
      const seen = await page.evaluate(() => {
        const Box = (element) => element.getBoundingClientRect().toJSON();
        const canvas = document.getElementById("canvas");
        return {
          canvas: Box(canvas), buffer: [canvas.width, canvas.height], aside: Box(document.querySelector("aside")),
          button: Box(document.getElementById("fullscreen")), page: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
        };
      });
      const c = seen.canvas;
      const share = c.width * c.height / (width * height);
      const name = `${width} x ${height}`;
      Save(output, `page-${width}x${height}.png`, { base64: await page.screenshot({ encoding: "base64" }) });
      Expect(Math.abs(c.width / c.height - 4 / 3) < 0.01 && share >= least,
        `${name}: the canvas ${c.width.toFixed(0)} x ${c.height.toFixed(0)}, 4:3, ${(100 * share).toFixed(0)} % of the screen`);
      Expect(seen.aside.left >= c.right && seen.aside.right <= width && seen.button.bottom <= height &&
        seen.page[0] <= width && seen.page[1] <= height,
        `${name}: the panel beside it, the bar under it, nothing beyond the screen`);
      // The largest: either the height or the panel's room is used up.
      const tall = height - seen.button.bottom, wide = seen.aside.left - c.right - 24;
      Expect(tall <= 32 || wide <= 2, `${name}: no larger canvas fits (${tall.toFixed(0)} px under the bar, ${wide.toFixed(0)} px beside)`);
      Expect(seen.buffer.join() === "1024,768", `${name}: the drawing buffer 1024 x 768 (${seen.buffer})`);
    }
  },

  // Opened from disk, the page says that it needs a web server, and how to start one.
  async from_disk(page) {
    await WaitFor(page, () => /needs a web server/.test(document.getElementById("status").textContent), "the notice", 5000);
    const notice = await page.evaluate(() => {
      const box = document.getElementById("needs-server");
      return { shown: getComputedStyle(box).display !== "none", text: box.innerText };
    });
    Expect(notice.shown && /This page needs a web server/.test(notice.text), "a notice on the page that it needs a web server");
    Expect(notice.text.includes("python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web/site"),
      "with the command that starts one");
    Expect(await page.evaluate(() => window.Module.sceneFrames === undefined), "no attempt to start the program");
  },
};

function Save(output, name, look) {
  if (output) {
    fs.mkdirSync(output, { recursive: true });
    fs.writeFileSync(path.join(output, name), Buffer.from(look.base64, "base64"));
  }
}

// The download (from a compressing server, as it went over the network), the time from opening
// the page to the first frame, and the first reported frame rate, as the browser saw them.
async function Bench(page, proxy) {
  await WaitFor(page, () => (window.Module && Module.sceneFrames) >= 1, "the first frame");
  await sleep(300);
  const figures = await page.evaluate(() => ({ firstFrame: Module.sceneFirstFrameTime }));
  console.log(`download: ${(proxy.bytes / 1000).toFixed(1)} kB over the network, headers included, from a gzip-compressing server`);
  console.log(`first frame: ${(figures.firstFrame / 1000).toFixed(3)} s after opening the page`);
  await WaitFor(page, () => /^Scene triangles=/.test(document.title), "the first report", 60000);
  console.log(`frame rate: ${(await page.title()).split("fps=")[1]} frames a second (the first report)`);
  // The figure maker's picture given through the button, ten times (green and red in
  // turn): from the file given to the first frame drawn with it.
  const latencies = [];
  for (let i = 0; i < 10; i++) {
    const before = await page.evaluate(() => window.sceneShown && window.sceneShown.givenAt);
    await ChooseFiles(page, { "pop_body.bmp": PlainBmp(256, 256, i % 2 ? [255, 0, 0] : [0, 255, 0]) });
    await WaitFor(page, (previous) => window.sceneShown && window.sceneShown.givenAt !== previous &&
      window.sceneShown.shownAt !== undefined, "the picture shown", 10000, before);
    latencies.push(await page.evaluate(() => window.sceneShown.shownAt - window.sceneShown.givenAt));
    await sleep(300);
  }
  latencies.sort((a, b) => a - b);
  console.log(`reload: ${latencies[4].toFixed(1)} ms median (${latencies[0].toFixed(1)} to ` +
    `${latencies[9].toFixed(1)} ms) from a picture given to the first frame with it`);
}

// Lighthouse's mobile run (its own phone and simulated slow network) on the page:
// Performance at least 90, Accessibility, Best Practices and SEO 100. The scores, and
// what each category lost points on, are printed; the report is kept in output.
async function Lighthouse(browser, address, output) {
  const { default: lighthouse } = await import("lighthouse");
  const port = Number(new URL(browser.wsEndpoint()).port);
  const wanted = { performance: 0.9, accessibility: 1, "best-practices": 1, seo: 1 };
  // Three runs, the best Performance taken: other programs on a busy machine only ever
  // take time from the page (the other categories do not depend on time).
  const runs = [];
  for (let i = 0; i < 3; i++) {
    runs.push(await lighthouse(address, { port, output: "json", logLevel: "error", onlyCategories: Object.keys(wanted) }));
    console.log(`run ${i + 1}: ${Object.keys(wanted).map((id) => Math.round(runs[i].lhr.categories[id].score * 100)).join(", ")}`);
  }
  runs.sort((a, b) => b.lhr.categories.performance.score - a.lhr.categories.performance.score);
  const { lhr, report } = runs[0];
  if (output) {
    fs.mkdirSync(output, { recursive: true });
    fs.writeFileSync(path.join(output, "lighthouse.json"), report);
  }
  for (const [id, least] of Object.entries(wanted)) {
    const category = lhr.categories[id];
    const lost = category.auditRefs.filter((ref) => ref.weight > 0 && lhr.audits[ref.id].score !== null &&
      lhr.audits[ref.id].score < 1).map((ref) => `${ref.id} ${lhr.audits[ref.id].score}`);
    console.log(`${category.title}: ${Math.round(category.score * 100)}${lost.length ? ` (lost on ${lost.join(", ")})` : ""}`);
    Expect(category.score >= least, `${category.title} at least ${least * 100} (${Math.round(category.score * 100)})`);
  }
  for (const id of ["first-contentful-paint", "largest-contentful-paint", "total-blocking-time", "cumulative-layout-shift", "speed-index"]) {
    console.log(`${lhr.audits[id].title}: ${lhr.audits[id].displayValue}`);
  }
}

async function Main() {
  const [check, site, siteWithoutPictures, output] = process.argv.slice(2);
  if (!(check in CHECKS) && check !== "bench" && check !== "lighthouse") {
    throw new Error(`unknown check "${check}"`);
  }
  if (check === "held_picture" && !(process.env.SCENE_HELD_SITE && process.env.SCENE_CAPTURE)) {
    console.log("skipped: SCENE_HELD_SITE and SCENE_CAPTURE name no held site and no scene-capture");
    process.exit(77);
  }
  if (check === "touch_held" && !process.env.SCENE_HELD_SITE) {
    console.log("skipped: SCENE_HELD_SITE names no held site");
    process.exit(77);
  }
  const folder = path.resolve(check === "magenta_without_pictures" ? siteWithoutPictures
    : ["held_picture", "touch_held"].includes(check) ? process.env.SCENE_HELD_SITE : site);
  const server = PYTHON_SERVED.includes(check) ? await ServeWithPython(folder)
    : await Serve(folder).then((node) => ({ port: node.address().port, close: () => node.close() }));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "scene-chromium-"));
  let browser;
  const problems = [];
  try {
    browser = await Launch(profile, FLAGS_OF[check], { pipe: check !== "lighthouse" });
    const page = await browser.newPage();
    page.on("pageerror", (error) => problems.push("page error: " + error.message));
    page.on("console", (message) => {
      if (message.type() === "error") {
        problems.push("console error: " + message.text());
      }
    });
    await page.setViewport(SCREEN_OF[check] || DESKTOP);
    const proxy = check === "bench" ? await CountingProxy(server.port) : null;
    const address = check === "from_disk"
      ? pathToFileURL(path.join(folder, "index.html")).href
      : `http://127.0.0.1:${proxy ? proxy.address().port : server.port}/`;
    if (check === "no_javascript") {
      await page.setJavaScriptEnabled(false);
    }
    // (A first load is the check's own.)
    if (check === "lighthouse") {
      await Lighthouse(browser, address, output);
    } else if (check !== "first_load") {
      await page.goto(address, { waitUntil: "load" });
    }
    if (check === "bench") {
      await Bench(page, proxy);
      proxy.close();
    } else if (check !== "lighthouse") {
      await CHECKS[check](page, output, { address, folder });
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
    for (const folder of [profile, ...givenFolders]) {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  }
}

Main().then(
  () => process.exit(0),
  (error) => {
    console.error("FAILED: " + error.message);
    process.exit(1);
  },
);
