// Checks of the page's converter in Debian's headless Chromium: models of other programs
// given to the page (chosen or dropped), turned into the six files in the page and shown
// in the running scene, the figure given back, and what the converter costs to load.
// Usage: node convert_test.mjs CHECK SITE [OUTPUT_DIR]
//   CHECK: one of the names in CHECKS below. Exit code 0 when the check holds, 77 when
//   it is skipped. The models Blender wrote are in models/ beside this file
//   (make_models.py); the large ones are made here.
//   capture_of_zip needs the native scene-capture and scene-check (SCENE_CAPTURE, and
//   SCENE_CHECK or the scene-check beside it) and the held site (SCENE_HELD_SITE).
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

import { Expect, Launch, PlainBmp, WaitFor, sleep } from "./page_support.mjs";

const MODELS = path.join(path.dirname(fileURLToPath(import.meta.url)), "models");
const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
};
// The page's first load, and the converter it loads when given a model.
const FIRST_LOAD = ["index.html", "scene.js.gz", "scene.wasm.gz", "scene.data.gz", "convert_page.js"];
const CONVERTER = ["convert_worker.js", "scene-convert.js.gz", "scene-convert.wasm.gz"];

// A static server of one folder on 127.0.0.1, gzip-compressed, which lets the browser
// keep what it fetched for an hour, as a web server of static files would; it notes
// every request (its method, path and gzip-compressed size).
async function Serve(folder) {
  const requests = [];
  const compressed = new Map();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = path.join(folder, name === "/" ? "index.html" : path.normalize(name));
    const noted = { method: request.method, name: name === "/" ? "/index.html" : name, bytes: 0 };
    requests.push(noted);
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    if (!compressed.has(file)) {
      compressed.set(file, zlib.gzipSync(fs.readFileSync(file), { level: 9 }));
    }
    const body = compressed.get(file);
    noted.bytes = body.length;
    response.writeHead(200, {
      "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
      "Content-Encoding": "gzip",
      "Content-Length": body.length,
      "Cache-Control": "max-age=3600",
    }).end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, requests, address: `http://127.0.0.1:${server.address().port}/` };
}

// How many pixels of the canvas are of each test model's colour (lit and shaded, but
// plainly green, blue or red), and how many are not sky.
async function Colours(page, base64) {
  if (!base64) {
    base64 = await (await page.$("#canvas")).screenshot({ encoding: "base64" });
  }
  return page.evaluate(async (picture) => {
    const image = new Image();
    image.src = "data:image/png;base64," + picture;
    await image.decode();
    const board = Object.assign(document.createElement("canvas"), { width: image.width, height: image.height });
    const context = board.getContext("2d");
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, image.width, image.height);
    const counts = { green: 0, blue: 0, red: 0, figure: 0, width: image.width, height: image.height };
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      if (Math.abs(r) <= 8 && Math.abs(g - 128) <= 8 && Math.abs(b - 255) <= 8) {
        continue; // the sky
      }
      counts.figure++;
      counts.green += g >= 100 && r <= g / 3 && b <= g / 3;
      counts.blue += b >= 100 && r <= b / 4 && g <= b / 4;
      counts.red += r >= 100 && g <= r / 4 && b <= r / 4;
    }
    return counts;
  }, base64);
}

// The figures stand in the view five seconds after the first frame.
async function WaitForFigures(page) {
  await WaitFor(page, () => window.Module && Module.sceneFirstFrameTime !== undefined &&
    performance.now() - Module.sceneFirstFrameTime > 5000 && Module.sceneFrames > 100,
    "5 s of the scene", 60000);
}

const temporary = [];
function TemporaryFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "scene-convert-page-"));
  temporary.push(folder);
  return folder;
}

// Files as a file chooser gives them: { name: bytes } written to a folder first.
async function ChooseFiles(page, files) {
  const folder = TemporaryFolder();
  const paths = Object.entries(files).map(([name, bytes]) => {
    fs.writeFileSync(path.join(folder, name), bytes);
    return path.join(folder, name);
  });
  await (await page.$("#files")).uploadFile(...paths);
}

// Files dropped on the canvas, as a drag from the desktop gives them.
async function DropFiles(page, files) {
  const encoded = Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes).toString("base64")]);
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of list) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    const target = document.getElementById("canvas");
    for (const type of ["dragenter", "dragover", "drop"]) {
      target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, encoded);
}

// A folder dropped on the canvas, as Chromium's own drag from the desktop gives it.
async function DropFolder(page, folder) {
  const session = await page.createCDPSession();
  const box = await (await page.$("#canvas")).boundingBox();
  const data = { items: [], files: [folder], dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"]) {
    await session.send("Input.dispatchDragEvent", { type, x: box.x + box.width / 2, y: box.y + box.height / 2, data });
  }
}

// The files of one of Blender's models (a folder of models/, or one file there).
function ModelFiles(name) {
  const at = path.join(MODELS, name);
  if (fs.statSync(at).isFile()) {
    return { [name]: fs.readFileSync(at) };
  }
  return Object.fromEntries(fs.readdirSync(at).map((file) => [file, fs.readFileSync(path.join(at, file))]));
}

// The first frame with a figure shown after the one shown last (window.sceneShown).
async function WaitForNewFigure(page, before, timeout = 30000) {
  await WaitFor(page, (last) => window.sceneShown && window.sceneShown.givenAt !== last &&
    window.sceneShown.shownAt !== undefined, "the first frame with the new figure", timeout,
  before ? before.givenAt : null);
  // The frame after it, so that the screenshot has the new figure whatever was composited.
  await sleep(300);
  return page.evaluate(() => ({ ...window.sceneShown }));
}

function LastShown(page) {
  return page.evaluate(() => (window.sceneShown ? { ...window.sceneShown } : null));
}

// A model Blender's way in glTF binary, made here: a body of triangles triangles (a
// closed-ended tube of about 1.8 units), plain green, for the timing checks.
function TubeGlb(triangles) {
  const around = 100;
  const rings = Math.ceil(triangles / (2 * around));
  const positions = [];
  const normals = [];
  for (let ring = 0; ring <= rings; ring++) {
    for (let step = 0; step < around; step++) {
      const angle = (2 * Math.PI * step) / around;
      positions.push(0.25 * Math.cos(angle), (1.4 * ring) / rings, 0.25 * Math.sin(angle));
      normals.push(Math.cos(angle), 0, Math.sin(angle));
    }
  }
  const indices = [];
  for (let ring = 0; ring < rings; ring++) {
    for (let step = 0; step < around; step++) {
      const a = ring * around + step, b = ring * around + ((step + 1) % around);
      indices.push(a, a + around, b, b, a + around, b + around);
    }
  }
  const position = Buffer.from(new Float32Array(positions).buffer);
  const normal = Buffer.from(new Float32Array(normals).buffer);
  const index = Buffer.from(new Uint32Array(indices).buffer);
  const count = positions.length / 3;
  const json = {
    asset: { version: "2.0", generator: "convert_test.mjs" },
    scene: 0, scenes: [{ nodes: [0] }], nodes: [{ name: "body", mesh: 0 }],
    meshes: [{ name: "body", primitives: [{ attributes: { POSITION: 0, NORMAL: 1 }, indices: 2, material: 0 }] }],
    materials: [{ name: "body", pbrMetallicRoughness: { baseColorFactor: [0, 0.9, 0, 1] } }],
    buffers: [{ byteLength: position.length + normal.length + index.length }],
    bufferViews: [
      { buffer: 0, byteOffset: 0, byteLength: position.length },
      { buffer: 0, byteOffset: position.length, byteLength: normal.length },
      { buffer: 0, byteOffset: position.length + normal.length, byteLength: index.length },
    ],
    accessors: [
      { bufferView: 0, componentType: 5126, count, type: "VEC3", min: [-0.25, 0, -0.25], max: [0.25, 1.4, 0.25] },
      { bufferView: 1, componentType: 5126, count, type: "VEC3" },
      { bufferView: 2, componentType: 5125, count: indices.length, type: "SCALAR" },
    ],
  };
  let text = Buffer.from(JSON.stringify(json));
  text = Buffer.concat([text, Buffer.alloc((4 - (text.length % 4)) % 4, 0x20)]);
  const binary = Buffer.concat([position, normal, index]);
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32LE(body.length, 0);
    head.write(type, 4, "latin1");
    return Buffer.concat([head, body]);
  };
  const body = Buffer.concat([chunk("JSON", text), chunk("BIN\0", binary)]);
  const header = Buffer.alloc(12);
  header.write("glTF", 0, "latin1");
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(12 + body.length, 8);
  return { file: Buffer.concat([header, body]), triangles: indices.length / 3 };
}

// The files of a zip (stored or deflated), by their names.
function Unzip(zip) {
  const files = {};
  let end = zip.length - 22;
  while (end >= 0 && zip.readUInt32LE(end) !== 0x06054b50) {
    end--;
  }
  Expect(end >= 0, "a zip's end record");
  let at = zip.readUInt32LE(end + 16);
  for (let i = 0; i < zip.readUInt16LE(end + 10); i++) {
    const method = zip.readUInt16LE(at + 10);
    const size = zip.readUInt32LE(at + 20);
    const nameLength = zip.readUInt16LE(at + 28);
    const name = zip.toString("utf8", at + 46, at + 46 + nameLength);
    const local = zip.readUInt32LE(at + 42);
    const start = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    const bytes = zip.subarray(start, start + size);
    files[name] = method === 0 ? bytes : zlib.inflateRawSync(bytes);
    at += 46 + nameLength + zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
  }
  return files;
}

// Downloads go to folder; resolves with the bytes of the next file of that name.
async function AllowDownloads(page, folder) {
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: folder, eventsEnabled: true });
}
async function Downloaded(folder, name, timeout = 20000) {
  const file = path.join(folder, name);
  for (const start = Date.now(); Date.now() - start < timeout; await sleep(100)) {
    if (fs.existsSync(file) && !fs.existsSync(file + ".crdownload")) {
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      return bytes;
    }
  }
  throw new Error(`timed out waiting for the download of ${name}`);
}

// "vertices/triangles" of a mesh file's text.
function MeshCounts(text) {
  const count = (section) => (new RegExp(`#${section}\\s+(\\d+);`).exec(text.toString("latin1")) || [])[1];
  return `${count("vert")} vertices/${count("tri")} triangles`;
}

// The mean of a 24-bit BMP's pixel bytes.
function MeanLevel(bmp) {
  const pixels = bmp.subarray(bmp.readUInt32LE(10));
  return pixels.reduce((sum, byte) => sum + byte, 0) / pixels.length;
}

const FIGURE_FILES = ["pop_body.x", "pop_hair.x", "pop_face.x", "pop_body.bmp", "pop_hair.bmp", "pop_face.bmp"];

// Gives a model and waits for its first frame: the figure it makes, and how long it took.
async function GiveModel(page, how, files, timeout) {
  const before = await LastShown(page);
  await (how === "drop" ? DropFiles(page, files) : ChooseFiles(page, files));
  return WaitForNewFigure(page, before, timeout);
}

// The time from a model given to the first frame with it, in a browser that has not
// loaded the converter yet: three tries, each in a fresh context (an empty cache), the
// median held to the limit, as the machine may be busy with other work in one of them.
async function FirstFrameOfModel(page, served, triangles, limit) {
  const model = TubeGlb(triangles);
  const times = [];
  for (let attempt = 0; attempt < 3; attempt++) {
    const context = await page.browser().createBrowserContext();
    try {
      const fresh = await context.newPage();
      await fresh.setViewport({ width: 1100, height: 900 });
      const before = served.requests.length;
      await fresh.goto(served.address, { waitUntil: "load" });
      await WaitFor(fresh, () => window.Module && Module.sceneFrames >= 10, "10 frames");
      const shown = await GiveModel(fresh, "input", { "tube.glb": model.file }, 60000);
      const steps = await fresh.evaluate(() => window.sceneConversion);
      const step = (from, to) => ((steps[to] - steps[from]) / 1000).toFixed(2);
      const seconds = (shown.shownAt - shown.givenAt) / 1000;
      times.push(seconds);
      console.log(`web converter: ${model.triangles} triangles (${(model.file.length / 1048576).toFixed(1)} MB .glb) to the first frame in ${seconds.toFixed(2)} s (read ${step("givenAt", "readAt")} s, converter loaded ${step("readAt", "convertingAt")} s, converted ${step("convertingAt", "convertedAt")} s, shown ${((shown.shownAt - steps.convertedAt) / 1000).toFixed(2)} s)`);
      const fetched = served.requests.slice(before).filter((request) => request.name === "/scene-convert.wasm.gz").length;
      Expect(fetched === 1 && steps.loadedConverter, "the converter downloaded while the model was given");
      Expect(await fresh.evaluate(() => /^Your tube\.glb, converted/.test(document.getElementById("status").textContent)),
        "the status line names the converted model");
    } finally {
      await context.close();
    }
  }
  const median = [...times].sort((a, b) => a - b)[1];
  console.log(`web converter: ${model.triangles} triangles, median ${median.toFixed(2)} s of ${times.map((time) => time.toFixed(2)).join(", ")}`);
  Expect(median <= limit, `${model.triangles} triangles shown within ${limit} s, the converter's download included (median ${median.toFixed(2)} s)`);
}

const CHECKS = {
  // Blender's .glb, by the file input and then by a drop: its green body appears where
  // our figures stood, the converter's lines and the checker's report come beside the
  // canvas, the scene keeps running, and nothing but the converter's own files is asked
  // of the server.
  async glb_by_input_and_drop(page, server) {
    await WaitForFigures(page);
    const ours = await Colours(page);
    const firstLoad = server.requests.map((request) => request.name);
    Expect(!firstLoad.some((name) => CONVERTER.includes(name.slice(1))),
      `no part of the converter in the first load (${firstLoad.join(", ")})`);
    const framesBefore = await page.evaluate(() => {
      // Every text of the status line, to see the progress it gave.
      window.statusTexts = [];
      new MutationObserver(() => window.statusTexts.push(document.getElementById("status").textContent))
        .observe(document.getElementById("status"), { childList: true, characterData: true, subtree: true });
      return Module.sceneFrames;
    });
    const glb = ModelFiles("green.glb");
    const shown = await GiveModel(page, "input", glb);
    const chosen = await Colours(page);
    Expect(chosen.green > 2000 && chosen.green > 20 * (ours.green + 1),
      `Blender's green figure on the canvas once chosen (${ours.green} -> ${chosen.green} green pixels)`);
    Expect(shown.folder === "/your-figure", "the page shows the converted files as the figure maker's");
    const side = await page.evaluate(() => ({
      lines: document.getElementById("convert-lines").textContent,
      title: document.getElementById("report-title").textContent,
      refused: document.getElementById("refused").hidden,
      frames: Module.sceneFrames,
    }));
    Expect(/^scene-convert: wrote the six files of green\.glb$/m.test(side.lines),
      `scene-convert's own lines beside the canvas (${JSON.stringify(side.lines)})`);
    Expect(/^Your files: /.test(side.title) && side.refused, `the checker's verdict on them, nothing refused (${side.title})`);
    const texts = await page.evaluate(() => window.statusTexts);
    Expect(texts.some((text) => /^Converting green\.glb: loading the converter/.test(text)) &&
      texts.some((text) => /^Converting green\.glb: reading the model/.test(text)),
    `a progress line while it converted (${texts.join(" | ")})`);
    Expect(side.frames > framesBefore + 20, `the scene ran on while it converted (${framesBefore} -> ${side.frames} frames)`);

    await page.click("#ours");
    await WaitForNewFigure(page, shown);
    const back = await Colours(page);
    Expect(back.green * 20 < chosen.green, `our figure back (${back.green} green pixels)`);
    const dropped = await GiveModel(page, "drop", glb);
    const afterDrop = await Colours(page);
    Expect(afterDrop.green > 2000, `the green figure again once dropped (${afterDrop.green} green pixels)`);
    Expect(dropped.shownAt - dropped.givenAt < 3000, `shown within 3 s of the drop, the converter loaded (${((dropped.shownAt - dropped.givenAt) / 1000).toFixed(2)} s)`);

    const asked = server.requests.map((request) => `${request.method} ${request.name}`);
    const known = [...FIRST_LOAD, ...CONVERTER].map((name) => `GET /${name}`);
    Expect(asked.every((request) => known.includes(request)), `only the page's own files asked for (${asked.join(", ")})`);
    Expect(server.requests.filter((request) => request.name === "/scene-convert.wasm.gz").length === 1,
      "the converter fetched once for both models");
  },

  // A .gltf with its .bin and picture (their folder dropped), and an .obj with its .mtl
  // and picture (chosen together): each one's picture (blue, then red) on the figure's
  // body; the .obj without its picture.
  async gltf_and_obj_with_pictures(page) {
    await WaitForFigures(page);
    const ours = await Colours(page);
    // The .gltf as a folder dropped from the desktop, its picture in a subfolder.
    const folder = path.join(TemporaryFolder(), "blue");
    fs.mkdirSync(path.join(folder, "textures"), { recursive: true });
    for (const [name, bytes] of Object.entries(ModelFiles("blue"))) {
      fs.writeFileSync(path.join(folder, name.endsWith(".png") ? "textures" : "", name), bytes);
    }
    const before = await LastShown(page);
    await DropFolder(page, folder);
    await WaitForNewFigure(page, before);
    const blue = await Colours(page);
    Expect(blue.blue > 2000 && blue.blue > 20 * (ours.blue + 1),
      `the dropped folder's .gltf with its blue picture on the canvas (${ours.blue} -> ${blue.blue} blue pixels)`);
    await GiveModel(page, "input", ModelFiles("red"));
    const red = await Colours(page);
    Expect(red.red > 2000 && red.red > 20 * (ours.red + 1) && red.blue * 10 < blue.blue,
      `the .obj's red picture in its place (${ours.red} -> ${red.red} red, ${red.blue} blue pixels)`);
    // Without its picture the .obj is shown in its material's colour (white), and the
    // page says which file to add.
    const files = ModelFiles("red");
    delete files["red_cloth.png"];
    await GiveModel(page, "input", files);
    const white = await Colours(page);
    const said = await page.evaluate(() => document.getElementById("refused").textContent);
    Expect(white.red * 10 < red.red, `without its picture, no red on the canvas (${white.red} red pixels)`);
    Expect(/^red\.obj names the picture red_cloth\.png, which was not given: add red_cloth\.png with the model to see it\.$/.test(said),
      `the page names the picture to add (${said})`);
  },

  // What the converter refuses gets its one line and the figure stays: a broken model,
  // and one over the page's limit, refused by its size before a byte of it is read.
  async refused_keep_the_figure(page) {
    await WaitForFigures(page);
    await GiveModel(page, "input", ModelFiles("green.glb"));
    const green = await Colours(page);
    const shown = await LastShown(page);
    const huge = path.join(TemporaryFolder(), "huge.glb");
    fs.closeSync(fs.openSync(huge, "w"));
    fs.truncateSync(huge, 300 * 1024 * 1024); // a hole: nothing is written on the disk
    // A PLY that declares 300 million vertices of 15 numbers each, in a few bytes.
    const greedy = "ply\nformat binary_little_endian 1.0\nelement vertex 300000000\n" +
      ["x", "y", "z", "nx", "ny", "nz", "u", "v", "r", "g", "b", "a", "s", "t", "q"].map((name) => `property float ${name}\n`).join("") +
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    const cases = [
      { what: "a model that wants more memory than the converter has", give: () => DropFiles(page, { "greedy.ply": Buffer.from(greedy + "\0".repeat(64)) }),
        line: /^greedy\.ply: / },
      { what: "a broken .glb", give: () => DropFiles(page, { "broken.glb": Buffer.from("glTF\x02\0\0\0 not really") }),
        line: /^broken\.glb: /},
      { what: "a model over the page's limit", give: () => page.$("#files").then((input) => input.uploadFile(huge)),
        line: /^huge\.glb is too large for the page \(300 MB with the files given with it; it takes models up to 256 MB\)\.$/ },
    ];
    for (const { what, give, line } of cases) {
      await page.evaluate(() => {
        document.getElementById("refused").hidden = true;
      });
      await give();
      await WaitFor(page, () => !document.getElementById("refused").hidden, `the refusal of ${what}`, 30000);
      const refused = await page.evaluate(() => document.getElementById("refused").textContent);
      Expect(line.test(refused), `${what} refused in one line (${refused})`);
      const now = await Colours(page);
      const still = await LastShown(page);
      Expect(still.givenAt === shown.givenAt && now.green > green.green / 2,
        `the figure stays as it was (${now.green} green pixels)`);
    }
    Expect(await page.evaluate(() => window.sceneExitCode === undefined), "the scene still runs");
    await GiveModel(page, "input", ModelFiles("blue"));
    Expect((await Colours(page)).blue > 2000, "and the converter takes the next model");
  },

  // Blender's FBX and COLLADA exports of the green figure.
  async fbx_and_dae(page) {
    await WaitForFigures(page);
    for (const name of ["green.fbx", "green.dae"]) {
      await GiveModel(page, "input", ModelFiles(name));
      const look = await Colours(page);
      const lines = await page.evaluate(() => document.getElementById("convert-lines").textContent);
      Expect(look.green > 2000 && lines.includes(`wrote the six files of ${name}`),
        `${name}'s green figure on the canvas (${look.green} green pixels)`);
    }
  },

  // "Download the six files" gives a zip of the six files the page shows; "Download as
  // .glb" gives the figure as a model, which the page takes back as the same figure;
  // both for our own figure too.
  async download(page) {
    const folder = TemporaryFolder();
    await AllowDownloads(page, folder);
    await WaitForFigures(page);
    const ours = Unzip(await (async () => {
      await page.click("#download-six");
      return Downloaded(folder, "scene-figure.zip");
    })());
    Expect(Object.keys(ours).sort().join() === [...FIGURE_FILES].sort().join(), `our six files in the zip (${Object.keys(ours).join(", ")})`);
    await page.click("#download-glb");
    const ourGlb = await Downloaded(folder, "scene-figure.glb", 60000);
    Expect(ourGlb.toString("latin1", 0, 4) === "glTF", `our figure as a .glb (${ourGlb.length} bytes)`);
    const ourLook = await Colours(page);

    // Six files given directly: a body picture of one colour, our other files.
    const plain = PlainBmp(256, 256, [250, 20, 200]);
    await GiveModel(page, "input", { "pop_body.bmp": plain });
    await page.click("#download-six");
    const given = Unzip(await Downloaded(folder, "scene-figure.zip"));
    Expect(given["pop_body.bmp"].equals(plain) && given["pop_body.x"].equals(ours["pop_body.x"]),
      "six files given directly: the zip holds the picture given and our other files");

    await GiveModel(page, "input", ModelFiles("green.glb"));
    const green = await Colours(page);
    await page.click("#download-six");
    const six = Unzip(await Downloaded(folder, "scene-figure.zip"));
    const shownFiles = await page.evaluate((names) => names.map((name) =>
      Array.from(Module.FS.readFile(`/your-figure/${name}`))), FIGURE_FILES);
    Expect(FIGURE_FILES.every((name, i) => Buffer.from(shownFiles[i]).equals(six[name])),
      "the zip holds the six files the page shows, byte for byte");
    await page.click("#download-glb");
    const glb = await Downloaded(folder, "scene-figure.glb", 60000);
    const json = JSON.parse(glb.toString("utf8", 20, 20 + glb.readUInt32LE(12)));
    Expect(["body", "hair", "face"].every((name) => json.nodes.some((node) => node.name === name)),
      `the .glb's nodes are body, hair and face (${json.nodes.map((node) => node.name).join(", ")})`);

    // Given back, each .glb makes the figure it came from: the same parts of as many
    // vertices and triangles, pictures of the same colours.
    for (const [what, model, wanted] of [["the converted figure", glb, six], ["our figure", ourGlb, ours]]) {
      await GiveModel(page, "input", { "again.glb": model });
      const files = await page.evaluate((names) => names.map((name) =>
        Array.from(Module.FS.readFile(`/your-figure/${name}`))), FIGURE_FILES);
      FIGURE_FILES.forEach((name, i) => {
        const [was, is] = [wanted[name], Buffer.from(files[i])];
        if (name.endsWith(".x")) {
          Expect(MeshCounts(is) === MeshCounts(was), `${what}'s ${name} again (${MeshCounts(was)} -> ${MeshCounts(is)})`);
        } else {
          const apart = Math.abs(MeanLevel(is) - MeanLevel(was));
          Expect(apart < 3, `${what}'s ${name} of the same colours again (mean level ${MeanLevel(was).toFixed(1)} -> ${MeanLevel(is).toFixed(1)})`);
        }
      });
    }
    Expect((await Colours(page)).green * 10 < green.green, "our figure's own colours on the canvas again");
  },

  // The page's first load stays at most 600 kB gzip-compressed; the converter adds at
  // most 1.5 MB, fetched only once a model is given, and the browser keeps it: a page
  // opened again converts without fetching it again.
  async sizes(page, server) {
    await WaitFor(page, () => window.Module && Module.sceneFrames >= 10, "10 frames");
    const sum = (names) => server.requests.filter((request) => names.includes(request.name.slice(1)))
      .reduce((total, request) => total + request.bytes, 0);
    const first = sum(FIRST_LOAD);
    await GiveModel(page, "input", ModelFiles("green.glb"));
    const converter = sum(CONVERTER);
    console.log(`web sizes: first load ${(first / 1000).toFixed(0)} kB, converter ${(converter / 1000).toFixed(0)} kB gzip-compressed`);
    Expect(first > 100000 && first <= 600000, `the first load at most 600 kB gzip-compressed (${first} bytes)`);
    Expect(converter > 100000 && converter <= 1500000, `the converter at most 1.5 MB gzip-compressed (${converter} bytes)`);
    const fetched = server.requests.length;
    await page.reload({ waitUntil: "load" });
    await WaitFor(page, () => window.Module && Module.sceneFrames >= 10, "10 frames after the reload");
    await GiveModel(page, "input", ModelFiles("green.glb"));
    const again = server.requests.slice(fetched).map((request) => request.name);
    Expect(!again.includes("/scene-convert.wasm.gz"), `the browser kept the converter (asked again: ${again.join(", ") || "nothing"})`);
  },

  async time_10k(page, served) {
    await FirstFrameOfModel(page, served, 10000, 3);
  },

  async time_100k(page, served) {
    await FirstFrameOfModel(page, served, 100000, 6);
  },

  // The zip of a converted figure in the held build: the native scene-check accepts its
  // six files, and the native scene-capture of them at the held time is the canvas.
  async capture_of_zip(page) {
    const folder = TemporaryFolder();
    await AllowDownloads(page, folder);
    await WaitFor(page, () => window.Module && Module.sceneFrames >= 10, "10 frames");
    await GiveModel(page, "input", ModelFiles("green.glb"));
    await WaitFor(page, () => / fps=2147483647$/.test(document.title), "the held frame's report", 240000);
    const held = await (await page.$("#canvas")).screenshot({ encoding: "base64" });
    await page.click("#download-six");
    const six = Unzip(await Downloaded(folder, "scene-figure.zip"));
    const assets = path.join(folder, "six");
    fs.mkdirSync(assets);
    for (const [name, bytes] of Object.entries(six)) {
      fs.writeFileSync(path.join(assets, name), bytes);
    }
    const check = spawnSync(process.env.SCENE_CHECK, [assets], { encoding: "utf8" });
    Expect(check.status === 0, `scene-check accepts the zip's six files (${(check.stdout + check.stderr).trim().split("\n").pop()})`);
    const reference = path.join(folder, "capture.png");
    const capture = spawnSync(process.env.SCENE_CAPTURE,
      ["--time", "12", "--seed", "1000", "--assets", assets, "--out", reference], { encoding: "utf8" });
    Expect(capture.status === 0, `scene-capture drew them (${capture.stderr.trim() || reference})`);
    const wanted = await Colours(page, fs.readFileSync(reference).toString("base64"));
    const canvas = await Colours(page, held);
    Expect(wanted.green > 2000, `the green figure in the capture (${wanted.green} pixels)`);
    const apart = await page.evaluate(async (a, b) => {
      const read = async (base64) => {
        const image = new Image();
        image.src = "data:image/png;base64," + base64;
        await image.decode();
        const board = Object.assign(document.createElement("canvas"), { width: image.width, height: image.height });
        board.getContext("2d").drawImage(image, 0, 0);
        return board.getContext("2d").getImageData(0, 0, image.width, image.height).data;
      };
      const [x, y] = [await read(a), await read(b)];
      let changed = 0;
      for (let i = 0; i < x.length; i += 4) {
        changed += Math.max(Math.abs(x[i] - y[i]), Math.abs(x[i + 1] - y[i + 1]), Math.abs(x[i + 2] - y[i + 2])) > 8;
      }
      return changed;
    }, held, fs.readFileSync(reference).toString("base64"));
    const share = apart / (canvas.width * canvas.height);
    console.log(`web converted held frame: ${apart} pixels (${(100 * share).toFixed(3)} %) differ from scene-capture by more than 8 levels`);
    Expect(share <= 0.001, `the capture of the zip's files is the canvas, within 0.1 % of the pixels (${apart})`);
  },
};

async function Main() {
  const [check, site] = process.argv.slice(2);
  if (!(check in CHECKS)) {
    throw new Error(`unknown check "${check}"`);
  }
  let folder = path.resolve(site);
  if (check === "capture_of_zip") {
    // scene-check is beside scene-capture, unless named.
    if (process.env.SCENE_CAPTURE && !process.env.SCENE_CHECK) {
      process.env.SCENE_CHECK = path.join(path.dirname(process.env.SCENE_CAPTURE), "scene-check");
    }
    if (!(process.env.SCENE_HELD_SITE && fs.existsSync(process.env.SCENE_CAPTURE || "") &&
          fs.existsSync(process.env.SCENE_CHECK || ""))) {
      console.log("skipped: SCENE_HELD_SITE, SCENE_CAPTURE and SCENE_CHECK name no held site, scene-capture and scene-check");
      process.exit(77);
    }
    folder = path.resolve(process.env.SCENE_HELD_SITE);
  }
  const served = await Serve(folder);
  const profile = TemporaryFolder();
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
    await page.goto(served.address, { waitUntil: "load" });
    await CHECKS[check](page, served);
    Expect(problems.length === 0, "no page error in the console" + (problems.length ? ": " + problems.join("; ") : ""));
  } catch (error) {
    for (const problem of problems) {
      console.error(problem);
    }
    throw error;
  } finally {
    if (browser) {
      await browser.close();
    }
    served.server.close();
    for (const made of temporary) {
      fs.rmSync(made, { recursive: true, force: true });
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
