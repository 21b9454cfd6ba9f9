// The page's side of models of other programs: a model given to the page (chosen or
// dropped, with its .bin, .mtl and pictures, or their folder) goes to scene-convert's
// module, which runs in a worker of its own (convert_worker.js), loaded once the first
// model is given; the six files it makes are shown as the figure maker's files are.
// It also gives the figure back: the six files as a zip made here, or the figure as a
// .glb. Everything stays in the page: the worker is handed the files' bytes, and the
// only requests are for the converter's own files.
// It runs beside the page's own script, whose functions and names it takes (Refuse,
// ShowFolder, SceneStarted, status, yours, YOUR_FOLDER, ...).
"use strict";

// The kinds of model the converter reads, the first kind given taken as the model.
const MODEL_KINDS = [".glb", ".gltf", ".fbx", ".dae", ".obj", ".ply", ".stl"];
// All files given with a model together: above it the page refuses them before reading
// any, as the converter takes models of up to 1 GB in a memory of 1 GB in all.
const MODEL_LIMIT = 256 * 1024 * 1024;
// A dropped folder is looked through this deep, for this many files at most.
const FOLDER_DEPTH = 4;
const FOLDER_FILES = 2000;
// The converter's files, stored packed as the program's are; the worker unpacks them.
const CONVERTER_FILES = { script: "scene-convert.js.gz", wasm: "scene-convert.wasm.gz" };

function ModelKind(name) {
  const dot = name.lastIndexOf(".");
  const kind = dot < 0 ? "" : name.slice(dot).toLowerCase();
  return MODEL_KINDS.includes(kind) ? kind : null;
}

// The files of a folder and its subfolders, each with its path inside the folder.
async function FolderEntries(folder, prefix, depth, out) {
  const reader = folder.createReader();
  for (let batch; (batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject))).length > 0;) {
    for (const entry of batch) {
      if (out.length >= FOLDER_FILES) {
        return;
      }
      if (entry.isFile) {
        out.push({ path: prefix + entry.name, entry });
      } else if (entry.isDirectory && depth > 1) {
        await FolderEntries(entry, prefix + entry.name + "/", depth - 1, out);
      }
    }
  }
}

// The files given, when a model is among them ({ path, file } each, the paths those of
// the folders dropped), or null when there is none (the six files go their own way).
async function GivenModel(files, folders) {
  const found = files.map((file) => ({ path: file.webkitRelativePath || file.name, file }));
  for (const folder of folders) {
    const entries = [];
    await FolderEntries(folder, "", FOLDER_DEPTH, entries);
    found.push(...entries);
  }
  if (!found.some((given) => ModelKind(given.path))) {
    return null;
  }
  for (const given of found) {
    if (!given.file) {
      given.file = await new Promise((resolve, reject) => given.entry.file(resolve, reject));
    }
  }
  return found;
}

// The converter's lines, shown beside the canvas above the checker's report.
const convertTitle = Object.assign(document.createElement("h3"), { textContent: "What scene-convert said" });
const convertBox = Object.assign(document.createElement("pre"), { id: "convert-lines" });
convertTitle.hidden = convertBox.hidden = true;
// Its lines wrap, as the report's do, wherever the panel is narrow.
Object.assign(convertBox.style, { margin: "0", padding: "8px", background: "#111",
  whiteSpace: "pre-wrap", overflowWrap: "anywhere", maxHeight: "240px", overflowY: "auto" });
reportTitle.before(convertTitle, convertBox);

function ShowConverterLines(lines) {
  convertBox.textContent = lines.trimEnd();
  convertTitle.hidden = convertBox.hidden = false;
}

// The worker, started when the first model is given; a new one after it stopped.
let worker = null;
function Converter() {
  if (!worker) {
    worker = new Worker("convert_worker.js");
  }
  return worker;
}
function StopConverter() {
  if (worker) {
    worker.terminate();
    worker = null;
  }
}

// Hands the worker one request; progress(text) hears what it is doing. Resolves with
// its answer ({ refused, lines, files }), or { failed } when the worker stopped.
function AskConverter(request, progress, transfer) {
  const converter = Converter();
  return new Promise((resolve) => {
    converter.onmessage = (event) => {
      const answer = event.data;
      if (answer.kind === "progress") {
        progress(answer.text);
      } else if (answer.kind === "done") {
        resolve(answer);
      } else if (answer.kind === "failed") {
        StopConverter();
        resolve({ failed: answer.text });
      }
    };
    converter.onerror = (event) => {
      event.preventDefault();
      StopConverter();
      resolve({ failed: event.message || "the converter could not be started" });
    };
    converter.postMessage({ ...request, urls: window.sceneConverterFiles || CONVERTER_FILES }, transfer);
  });
}

let converterLoaded = false;

// Converts the model among given and shows its six files in the running scene; a
// refused model gets its one line, and the figure stays as it was.
async function ConvertModel(given, givenAt) {
  let model = null;
  for (const kind of MODEL_KINDS) {
    model = model || given.find((item) => ModelKind(item.path) === kind);
  }
  const total = given.reduce((sum, item) => sum + item.file.size, 0);
  if (total > MODEL_LIMIT) {
    Refuse([`${model.path} is too large for the page (${(total / 1048576).toFixed(0)} MB with the files given with it; it takes models up to ${MODEL_LIMIT / 1048576} MB).`]);
    return;
  }
  if (window.sceneExitCode !== undefined) {
    Refuse(["The scene has ended: start it again, then give it your model."]);
    return;
  }
  Refuse([]);
  status.textContent = `Converting ${model.path}: reading the files…`;
  const files = [];
  for (const item of given) {
    try {
      files.push({ path: item.path, bytes: new Uint8Array(await item.file.arrayBuffer()) });
    } catch (error) {
      Refuse([`${item.path} could not be read (${error.message}).`]);
      status.textContent = "The figure stays as it was.";
      return;
    }
  }
  // When each step ended (window.sceneConversion, for the page's checks too).
  const steps = { model: model.path, givenAt, readAt: performance.now() };
  window.sceneConversion = steps;
  const others = given.filter((item) => item !== model && ModelKind(item.path)).map((item) => item.path);
  const answer = await AskConverter({ kind: "convert", files, model: model.path, fit: true }, (step) => {
    steps[step + "At"] = performance.now();
    status.textContent = step === "loading" && !converterLoaded
      ? `Converting ${model.path}: loading the converter (once; the browser keeps it)…`
      : `Converting ${model.path}: ${step === "converting" ? "reading the model and making the six files" : "starting"}…`;
  }, files.map((file) => file.bytes.buffer));
  if (answer.failed) {
    Refuse([`${model.path}: the converter stopped (${answer.failed}); the figure stays as it was.`]);
    status.textContent = "The figure stays as it was.";
    return;
  }
  steps.convertedAt = performance.now();
  steps.loadedConverter = !converterLoaded;
  converterLoaded = true;
  ShowConverterLines(answer.lines);
  if (answer.refused) {
    const line = answer.lines.trimEnd().split("\n").pop().replace(/^scene-convert: /, "");
    const refusals = [line];
    if (/more memory than/.test(line)) {
      StopConverter(); // its memory is given back with it
    }
    if (others.length > 0) {
      refusals.push(`Only one model at a time: ${others.join(", ")} left alone.`);
    }
    Refuse(refusals);
    status.textContent = "The figure stays as it was.";
    return;
  }
  await SceneStarted();
  const FS = Module.FS;
  if (!FS.analyzePath(YOUR_FOLDER).exists) {
    FS.mkdir(YOUR_FOLDER);
  }
  yours.clear();
  for (const file of answer.files) {
    FS.writeFile(`${YOUR_FOLDER}/${file.name}`, file.bytes);
    yours.add(file.name);
  }
  // A picture the model names but that was not given costs its part the picture (the
  // material's colour stands in): the page says which file to add.
  const notices = [];
  for (const [, name] of answer.lines.matchAll(/its picture "([^"\n]+)" is not in the model's folder/g)) {
    const file = name.split(/[\\/]/).pop();
    notices.push(`${model.path} names the picture ${file}, which was not given: add ${file} with the model to see it.`);
  }
  if (others.length > 0) {
    notices.push(`Only one model at a time: ${others.join(", ")} left alone.`);
  }
  Refuse(notices);
  ShowFolder(YOUR_FOLDER, givenAt, `Your ${model.path}, converted`);
  oursButton.disabled = false;
}

// The six files of the figure as the page now shows it.
function ShownFiles() {
  const FS = Module.FS;
  const folder = FS.analyzePath(YOUR_FOLDER).exists ? YOUR_FOLDER : OUR_FOLDER;
  return FIGURE_FILES.filter((name) => FS.analyzePath(`${folder}/${name}`).exists)
    .map((name) => ({ name, bytes: FS.readFile(`${folder}/${name}`) }));
}

// CRC-32 (the zip's), by the table of the reflected polynomial.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) {
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return c >>> 0;
});
function Crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// A zip of the files, stored as they are (the pictures and the meshes' text are small),
// with no time (1980-01-01) so that the same files give the same zip.
function ZipOf(files) {
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const file of files) {
    const name = encoder.encode(file.name);
    const crc = Crc32(file.bytes);
    const header = (signature, extra) => {
      const view = new DataView(new ArrayBuffer(extra + 26 + name.length));
      view.setUint32(0, signature, true);
      let at = 4;
      if (extra === 46 - 26) {
        view.setUint16(at, 20, true); // made by: version 2.0
        at += 2;
      }
      view.setUint16(at, 20, true); // version needed: 2.0
      view.setUint16(at + 2, 0x0800, true); // the name is UTF-8
      view.setUint16(at + 4, 0, true); // stored
      view.setUint16(at + 6, 0, true); // time
      view.setUint16(at + 8, 0x21, true); // date: 1980-01-01
      view.setUint32(at + 10, crc, true);
      view.setUint32(at + 14, file.bytes.length, true);
      view.setUint32(at + 18, file.bytes.length, true);
      view.setUint16(at + 22, name.length, true);
      if (extra === 46 - 26) {
        view.setUint32(at + 36, offset, true); // where its local header is
        new Uint8Array(view.buffer).set(name, 46);
      } else {
        new Uint8Array(view.buffer).set(name, 30);
      }
      return new Uint8Array(view.buffer);
    };
    const local = header(0x04034b50, 30 - 26);
    central.push(header(0x02014b50, 46 - 26));
    parts.push(local, file.bytes);
    offset += local.length + file.bytes.length;
  }
  const centralSize = central.reduce((sum, entry) => sum + entry.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, new Uint8Array(end.buffer)], { type: "application/zip" });
}

function Download(blob, name) {
  const link = Object.assign(document.createElement("a"), { href: URL.createObjectURL(blob), download: name });
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

async function DownloadSix() {
  await SceneStarted();
  Download(ZipOf(ShownFiles()), "scene-figure.zip");
  status.textContent = "The six files, as the scene shows them, are in scene-figure.zip.";
}

async function DownloadGlb() {
  await SceneStarted();
  const files = ShownFiles().map((file) => ({ path: file.name, bytes: file.bytes }));
  const answer = await AskConverter({ kind: "export", files, model: "scene-figure.glb" }, (step) => {
    status.textContent = step === "loading" && !converterLoaded
      ? "Making scene-figure.glb: loading the converter (once; the browser keeps it)…"
      : "Making scene-figure.glb…";
  }, files.map((file) => file.bytes.buffer));
  if (answer.failed || answer.refused) {
    Refuse([answer.failed ? `scene-figure.glb could not be made: the converter stopped (${answer.failed}).`
      : answer.lines.trimEnd().split("\n").pop().replace(/^scene-convert: /, "")]);
    status.textContent = "The figure could not be given back as a model.";
    return;
  }
  converterLoaded = true;
  const glb = answer.files.find((file) => file.name === "scene-figure.glb");
  Download(new Blob([glb.bytes], { type: "model/gltf-binary" }), "scene-figure.glb");
  status.textContent = "The figure, as the scene shows it, is in scene-figure.glb.";
}

// The two buttons that give the figure back, under those that take one.
{
  const bar = Object.assign(document.createElement("div"), { className: "bar" });
  const six = Object.assign(document.createElement("button"), { type: "button", id: "download-six", textContent: "Download the six files" });
  const glb = Object.assign(document.createElement("button"), { type: "button", id: "download-glb", textContent: "Download as .glb" });
  six.addEventListener("click", () => InTurn(DownloadSix));
  glb.addEventListener("click", () => InTurn(DownloadGlb));
  bar.append(six, glb);
  oursButton.parentElement.after(bar);
  if (fileInput.hasAttribute("accept")) {
    fileInput.accept = [fileInput.accept, ...MODEL_KINDS, ".bin", ".mtl", ".png", ".jpg", ".jpeg", ".tga"].join(",");
  }
}
