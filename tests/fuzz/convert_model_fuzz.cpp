// libFuzzer target for scene-convert's reading of a model: the input's first byte picks
// the form (glTF, OBJ or PLY) and the rest is the model file, read as the tool reads it,
// through its own file layer (only the model's folder), its nesting checks, Open Asset
// Import, the picking of parts, the pictures, normals and simplifying. What must hold:
// it returns, a refusal is one line, and a figure it makes fits the six files.
// Open Asset Import's own assertions abort (the tool turns that into a one-line refusal,
// see guarded_run.h): here they jump back and count as a refusal, so that the fuzzing
// goes on into the tool's own code. Its leaks on damaged files are its own, and the tool
// reads one model and ends: scripts/fuzz.sh leaves leak detection off for this fuzzer.
#include <assimp/DefaultLogger.hpp>

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/convert/model_import.h"

namespace {

std::string folder;

sigjmp_buf aborted;
volatile std::sig_atomic_t reading = 0;

void OnAbort(int signal) {
    if (reading) {
        reading = 0;
        siglongjmp(aborted, 1);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

const char* Check(bool imported, const FigureData& figure, const std::string& error) {
    if (!imported) {
        if (error.empty()) {
            return "refused without a reason";
        }
        return error.find('\n') == std::string::npos ? nullptr : "a refusal of two lines";
    }
    for (const PartData& part : figure.parts) {
        if (part.vertices.empty() || part.vertices.size() > MAX_PART_VERTICES ||
            part.triangles.size() % 3 != 0 || part.triangles.size() / 3 > MAX_PART_TRIANGLES) {
            return "a part that does not fit a mesh file";
        }
        for (std::uint32_t index : part.triangles) {
            if (index >= part.vertices.size()) {
                return "a triangle past its part's vertices";
            }
        }
        if (part.picture.width <= 0 ||
            part.picture.rgb.size() !=
                static_cast<std::size_t>(part.picture.width) * part.picture.height * 3) {
            return "a picture whose pixels do not match its size";
        }
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/fuzz-convert-XXXXXX";
    if (::mkdtemp(name) == nullptr) {
        std::abort();
    }
    folder = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static const char* const NAMES[3] = {"model.gltf", "model.obj", "model.ply"};
    const std::string path = folder + "/" + NAMES[data[0] % 3];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data + 1, 1, size - 1, file) != size - 1 ||
        std::fclose(file) != 0) {
        std::abort();
    }
    // Set here rather than at the start, after libFuzzer's own handlers.
    static const bool handled = [] {
        struct sigaction action {};
        action.sa_handler = OnAbort;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGABRT, &action, nullptr) == 0;
    }();
    (void)handled;
    ConvertOptions options;
    // Static, so that a jump out of the reading leaves nothing on this stack to unwind.
    static FigureData figure;
    static std::vector<std::string> notes;
    static std::string error;
    figure = FigureData{};
    notes.clear();
    error.clear();
    bool imported = false;
    if (sigsetjmp(aborted, 1) == 0) {
        reading = 1;
        imported = ImportModel(path, options, figure, notes, error);
        reading = 0;
    } else {
        Assimp::DefaultLogger::kill();
        std::remove(path.c_str());
        return 0; // the reader's assertion: a refusal
    }
    std::remove(path.c_str());
    if (const char* failed = Check(imported, figure, error)) {
        std::fprintf(stderr, "scene-convert: %s (%s)\n", failed, error.c_str());
        __builtin_trap();
    }
    return 0;
}
