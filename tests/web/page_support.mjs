// What the page's checks share: Debian's headless Chromium started for the page, the
// checks' words, waiting on the page, and a picture as a paint program writes it.
import { spawnSync } from "node:child_process";
import puppeteer from "puppeteer-core";

export function FindChromium() {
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

export async function Launch(profile, extraArgs = [], { pipe = true } = {}) {
  const args = [
    ...extraArgs,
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
  return puppeteer.launch({ executablePath: FindChromium(), args, headless: true, pipe });
}

export function Expect(condition, what) {
  if (!condition) {
    throw new Error("expected " + what);
  }
  console.log("ok: " + what);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function WaitFor(page, test, what, timeout = 20000, ...values) {
  try {
    await page.waitForFunction(test, { timeout, polling: 50 }, ...values);
  } catch {
    throw new Error("timed out waiting for " + what);
  }
}

// A picture of one colour as a paint program writes it: BMP, 24 bits, rows bottom-up.
export function PlainBmp(width, height, [r, g, b]) {
  const row = Math.ceil((width * 3) / 4) * 4;
  const file = Buffer.alloc(54 + row * height);
  file.write("BM", 0, "latin1");
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(24, 28);
  file.writeUInt32LE(row * height, 34);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      file.set([b, g, r], 54 + y * row + x * 3);
    }
  }
  return file;
}
