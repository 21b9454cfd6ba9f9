// The page's converter, in a worker of its own so that the scene's frames never wait
// for it: it loads scene-convert's module (scene-convert.js and scene-convert.wasm,
// stored packed) when the page first hands it a model, writes the files it is given
// into the module's in-memory file system, and answers with the six files, or a model
// of the figure, and scene-convert's lines. Nothing here goes to the network but the
// module's own two files.
"use strict";

let converter = null; // the module, once it is loading

// A file of the site as bytes; one stored compressed (a name ending in .gz) is unpacked
// here, as the page unpacks its own.
async function FetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`${url} could not be loaded (${response.status})`);
  }
  if (!url.endsWith(".gz")) {
    return new Uint8Array(await response.arrayBuffer());
  }
  const unpacked = response.body.pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(unpacked).arrayBuffer());
}

function Converter(urls) {
  if (!converter) {
    converter = (async () => {
      if (urls.script.endsWith(".gz")) {
        const text = new TextDecoder().decode(await FetchBytes(urls.script));
        importScripts(URL.createObjectURL(new Blob([text], { type: "text/javascript" })));
      } else {
        importScripts(urls.script);
      }
      const wasm = await FetchBytes(urls.wasm);
      return SceneConvert({
        print: (text) => postMessage({ kind: "line", text }),
        printErr: (text) => postMessage({ kind: "line", text }),
        instantiateWasm: (imports, done) => {
          WebAssembly.instantiate(wasm, imports).then((result) => done(result.instance));
          return {};
        },
      });
    })();
  }
  return converter;
}

// Makes the folders of path (a file's path inside folder) and writes its bytes.
function WriteInto(FS, folder, path, bytes) {
  const parts = path.split("/").filter((part) => part !== "" && part !== "." && part !== "..");
  let at = folder;
  for (const part of parts.slice(0, -1)) {
    at += "/" + part;
    if (!FS.analyzePath(at).exists) {
      FS.mkdir(at);
    }
  }
  FS.writeFile(at + "/" + parts[parts.length - 1], bytes);
}

// Removes folder and all it holds, so that a conversion's memory is given back.
function RemoveTree(FS, folder) {
  if (!FS.analyzePath(folder).exists) {
    return;
  }
  for (const name of FS.readdir(folder)) {
    if (name === "." || name === "..") {
      continue;
    }
    const path = folder + "/" + name;
    FS.isDir(FS.stat(path).mode) ? RemoveTree(FS, path) : FS.unlink(path);
  }
  FS.rmdir(folder);
}

function ReadFolder(FS, folder) {
  return FS.readdir(folder).filter((name) => name !== "." && name !== "..")
    .map((name) => ({ name, bytes: FS.readFile(folder + "/" + name) }));
}

let runs = 0;

onmessage = async (event) => {
  const request = event.data;
  try {
    postMessage({ kind: "progress", text: "loading" });
    const module = await Converter(request.urls);
    const FS = module.FS;
    const run = `/run${++runs}`;
    const input = run + "/given";
    const output = run + "/figure";
    FS.mkdir(run);
    FS.mkdir(input);
    for (const file of request.files) {
      WriteInto(FS, input, file.path, file.bytes);
    }
    // Run from the folder of what was given, so that the lines name the files as the
    // person gave them, as scene-convert's do on the desktop.
    FS.chdir(input);
    let refused;
    let files = [];
    if (request.kind === "convert") {
      postMessage({ kind: "progress", text: "converting" });
      refused = module.ccall("ConvertModelForPage", "number", ["string", "string", "number"],
        [request.model, output, request.fit ? 1 : 0]) !== 0;
      if (!refused) {
        files = ReadFolder(FS, output);
      }
    } else {
      postMessage({ kind: "progress", text: "exporting" });
      FS.mkdir(output);
      refused = module.ccall("ExportFigureForPage", "number", ["string", "string"],
        [".", output + "/" + request.model]) !== 0;
      if (!refused) {
        files = ReadFolder(FS, output);
      }
    }
    const lines = module.ccall("ConvertLines", "string", [], []);
    FS.chdir("/");
    RemoveTree(FS, run);
    postMessage({ kind: "done", refused, lines, files }, files.map((file) => file.bytes.buffer));
  } catch (error) {
    // The module stopped (out of memory past what it could refuse, or a fault): the page
    // starts a new worker for the next model.
    postMessage({ kind: "failed", text: String(error && error.message ? error.message : error) });
  }
};
