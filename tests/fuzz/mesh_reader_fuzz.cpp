// libFuzzer target for the mesh reader: the input is a mesh file, written beside the
// fuzzer because LoadMesh reads from the executable's directory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <malloc.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"
#include "platform/exe_dir.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The slot must never hold a count larger than its arrays, and the drawable decision
// must match its indices.
void CheckSlot(const MeshSlot& mesh) {
    if (mesh.vertexCount > 0) {
        Check(mesh.vertices != nullptr && mesh.restPositions != nullptr);
        Check(malloc_usable_size(mesh.vertices) >= mesh.vertexCount * sizeof(MeshVertex));
        Check(malloc_usable_size(mesh.restPositions) >= mesh.vertexCount * 3 * sizeof(float));
    }
    bool indexPast = false;
    if (mesh.triangleCount > 0) {
        Check(mesh.triangles != nullptr);
        Check(malloc_usable_size(mesh.triangles) >= mesh.triangleCount * 6u);
        for (int i = 0; i < 3 * mesh.triangleCount; i++) {
            indexPast = indexPast || mesh.triangles[i] >= mesh.vertexCount;
        }
    }
    Check(mesh.notDrawable == (mesh.triangleCount > 0 && indexPast));
}

bool SameSlot(const MeshSlot& a, const MeshSlot& b) {
    if (a.vertexCount != b.vertexCount || a.triangleCount != b.triangleCount ||
        a.notDrawable != b.notDrawable) {
        return false;
    }
    return (a.vertexCount == 0 ||
            (std::memcmp(a.vertices, b.vertices, a.vertexCount * sizeof(MeshVertex)) == 0 &&
             std::memcmp(a.restPositions, b.restPositions, a.vertexCount * 12u) == 0)) &&
           (a.triangleCount == 0 ||
            std::memcmp(a.triangles, b.triangles, a.triangleCount * 6u) == 0);
}

void FreeSlot(MeshSlot& mesh) {
    std::free(mesh.vertices);
    std::free(mesh.restPositions);
    std::free(mesh.triangles);
    mesh = MeshSlot{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One file per process, so that parallel fuzzing jobs do not share it.
    static const std::string name = "fuzz_mesh_reader_input_" + std::to_string(getpid()) + ".x";
    static const std::string path = JoinPath(ExecutableDirectory(), name);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    // A second "#vert" or "#tri" abandons the earlier arrays, as the program does by
    // design; the leak checker ignores what the reader allocates, and the arrays that
    // stay in the slots are freed below.
    __lsan_disable();
    LoadMesh(name, SLOT_BODY);
    MeshReport report{};
    LoadMeshFromPath(path, SLOT_HAIR, &report);
    __lsan_enable();
    std::remove(path.c_str());

    CheckSlot(meshTable[SLOT_BODY]);
    // Being asked for a report must not change what is read.
    Check(SameSlot(meshTable[SLOT_BODY], meshTable[SLOT_HAIR]));
    Check(report.opened);
    for (const MeshWarning& warning : report.warnings) {
        Check(warning.line >= 1);
    }
    FreeSlot(meshTable[SLOT_BODY]);
    FreeSlot(meshTable[SLOT_HAIR]);
    return 0;
}
