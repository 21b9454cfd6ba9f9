// The web page's converter: scene-convert's own steps in a module of their own, which
// the page's worker (convert_worker.js) loads once it is first given a model. The worker
// writes the files it was given into a folder of the module's in-memory file system,
// calls these, and hands the six files (or the model) back to the page.
#include <emscripten/emscripten.h>

#include <new>
#include <string>
#include <vector>

#include "tools/convert/figure_files.h"
#include "tools/convert/model_export.h"
#include "tools/convert/model_import.h"

namespace {

// What the last call said, line by line in scene-convert's words; kept until the next
// call, so that the worker can copy it out.
std::string lastLines;

void Say(const std::string& line) {
    lastLines += "scene-convert: " + line + "\n";
}

// The module's memory is capped at link time (MAXIMUM_MEMORY, in MB); a model that
// needs more fails an allocation, which is refused here in the desktop tool's words.
std::string NeedsMoreMemory(const std::string& path) {
    return path + ": needs more memory than the tool takes (" +
           std::to_string(SCENE_CONVERT_MEMORY_MB) + " MB)";
}

} // namespace

// Reads the model at model into the six files of folder (made when missing), with --fit
// when fit is not 0. 0 when they are written; 1 when the model is refused, with its one
// line in ConvertLines().
extern "C" EMSCRIPTEN_KEEPALIVE int ConvertModelForPage(const char* model, const char* folder,
                                                        int fit) {
    lastLines.clear();
    ConvertOptions options;
    options.fit = fit != 0;
    FigureData figure;
    std::vector<std::string> notes;
    std::string error;
    bool imported = false;
    try {
        imported = ImportModel(model, options, figure, notes, error);
    } catch (const std::bad_alloc&) {
        error = NeedsMoreMemory(model);
    }
    if (!imported) {
        Say(error);
        return 1;
    }
    for (const std::string& note : notes) {
        Say(note);
    }
    try {
        if (!WriteFigureFolder(folder, figure, error)) {
            Say(error);
            return 1;
        }
    } catch (const std::bad_alloc&) {
        Say(NeedsMoreMemory(model));
        return 1;
    }
    Say(std::string("wrote the six files of ") + model);
    return 0;
}

// Writes the figure of folder's six files as the model at model (.glb, .gltf, .obj).
// 0 when written; 1 when not, with the reason in ConvertLines().
extern "C" EMSCRIPTEN_KEEPALIVE int ExportFigureForPage(const char* folder, const char* model) {
    lastLines.clear();
    FigureData figure;
    std::string error;
    try {
        if (!ReadFigureFolder(folder, figure, error) || !ExportFigure(figure, model, error)) {
            Say(error);
            return 1;
        }
    } catch (const std::bad_alloc&) {
        Say(NeedsMoreMemory(folder));
        return 1;
    }
    Say(std::string("wrote ") + model + " from the figure of " + folder);
    return 0;
}

// The lines of the last call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ConvertLines() {
    return lastLines.c_str();
}
