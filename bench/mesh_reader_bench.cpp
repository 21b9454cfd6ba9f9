// LoadMesh on the largest mesh the counts allow, beside a naive getline + stod reader.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"
#include "platform/asset_dir.h"
#include "platform/executable.h"

namespace {

// Times two readers on the same generated mesh file: LoadMesh, which fills the body slot of
// meshTable, and a line-by-line reader that fills local vectors. main writes the file beside the
// executable, sets the shared name and size, runs the benchmarks and then removes the file. Both
// globals must be set before the benchmarks run, since these open the file by that name and work
// out their throughput from that size. Each benchmark checks its counts against RECORDS, so a
// partial read ends in an error instead of a flattering time.
constexpr int RECORDS = 65535;

std::string benchFileName;
std::int64_t benchFileSize = 0;

// A fixed-seed generator, so that every run reads the same file.
std::uint32_t NextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 0 to 16777215. In a generator that wraps at a power of two
    // the low bits repeat after short cycles, the lowest one simply alternating here.
    return state >> 8;
}

double RandomIn(std::uint32_t& state, double low, double high) {
    // The divisor is 2^24, one more than the largest NextRandom result, so the factor stays below
    // 1. With low -0.8 and high 0.8, a raw 8388608 gives the factor 0.5 and the value 0.0.
    return low + (high - low) * (NextRandom(state) / 16777216.0);
}

// Vertices, normals, texture coordinates and triangles, 65535 of each, written as a
// mesh maker's exporter would: six decimals, ";" after every field.
std::string GenerateMesh() {
    std::uint32_t state = 12345;
    std::string text = "generated mesh for the reader benchmark\n";
    char line[128];
    text += "#vert\n65535;\n";
    for (int i = 0; i < RECORDS; i++) {
        std::snprintf(line, sizeof line, "%.6f;%.6f;%.6f;\n", RandomIn(state, -0.8, 0.8),
                      RandomIn(state, 0.0, 1.6), RandomIn(state, -0.4, 0.4));
        text += line;
    }
    text += "#norm\n65535;\n";
    for (int i = 0; i < RECORDS; i++) {
        std::snprintf(line, sizeof line, "%.6f;%.6f;%.6f;\n", RandomIn(state, -1, 1),
                      RandomIn(state, -1, 1), RandomIn(state, -1, 1));
        text += line;
    }
    text += "#uv\n65535;\n";
    for (int i = 0; i < RECORDS; i++) {
        std::snprintf(line, sizeof line, "%.6f;%.6f;\n", RandomIn(state, 0, 1),
                      RandomIn(state, 0, 1));
        text += line;
    }
    text += "#tri\n65535;\n";
    for (int i = 0; i < RECORDS; i++) {
        // The remainder lies in 0 to 65534, so each index names one of the 65535 vertices written
        // above.
        std::snprintf(line, sizeof line, "3;%u,%u,%u;\n", NextRandom(state) % RECORDS,
                      NextRandom(state) % RECORDS, NextRandom(state) % RECORDS);
        text += line;
    }
    return text;
}

void ReleaseSlot(MeshSlot& mesh) {
    FreeMeshSlot(mesh);
}

void BM_LoadMesh(benchmark::State& state) {
    for (auto _ : state) {
        LoadMesh(benchFileName, SLOT_BODY);
        benchmark::DoNotOptimize(meshTable[SLOT_BODY].vertices);
        // Checked before the slot is released, while the counts still describe this load.
        if (meshTable[SLOT_BODY].vertexCount != RECORDS ||
            meshTable[SLOT_BODY].triangleCount != RECORDS) {
            state.SkipWithError("the generated mesh did not load whole");
            break;
        }
        // Released in every pass, so that repeated loads don't pile up memory; the time shown
        // therefore includes freeing the mesh, as the naive reader's includes destroying its
        // vectors.
        ReleaseSlot(meshTable[SLOT_BODY]);
    }
    state.SetBytesProcessed(state.iterations() * benchFileSize);
}
BENCHMARK(BM_LoadMesh)->Unit(benchmark::kMillisecond);

// The straightforward reader a mesh tool might start from: std::getline per line and
// std::stod per field, into vectors.
double NaiveField(const std::string& line, std::size_t& start, char separator) {
    const std::size_t end = line.find(separator, start);
    const std::string field = line.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? line.size() : end + 1;
    return field.empty() ? 0.0 : std::stod(field);
}

void BM_NaiveReader(benchmark::State& state) {
    const std::string path = JoinPath(ExecutableDirectory(), benchFileName);
    for (auto _ : state) {
        std::ifstream in(path);
        std::vector<MeshVertex> vertices;
        std::vector<std::uint16_t> triangles;
        std::string line;
        while (std::getline(in, line)) {
            const bool isVert = line == "#vert", isNorm = line == "#norm", isUv = line == "#uv";
            const bool isTri = line == "#tri";
            // Skips the title line and whatever else stands outside a section.
            if (!(isVert || isNorm || isUv || isTri)) {
                continue;
            }
            std::getline(in, line);
            std::size_t start = 0;
            const int count = static_cast<int>(NaiveField(line, start, ';'));
            if (isVert) {
                vertices.assign(count, MeshVertex{});
            } else if (isTri) {
                triangles.assign(3 * std::size_t(count), 0);
            }
            // Normals and texture coordinates go into vertices that already exist, so #vert has to
            // come before them; their own count is read but the number of vertices sets the limit.
            const int records = isTri ? count : static_cast<int>(vertices.size());
            for (int i = 0; i < records && std::getline(in, line); i++) {
                start = 0;
                if (isTri) {
                    // Called only to move start past the leading "3;"; the value is dropped.
                    NaiveField(line, start, ';');
                    triangles[3 * i] = NaiveField(line, start, ',');
                    triangles[3 * i + 1] = NaiveField(line, start, ',');
                    triangles[3 * i + 2] = NaiveField(line, start, ';');
                    continue;
                }
                MeshVertex& v = vertices[i];
                if (isVert) {
                    v.x = NaiveField(line, start, ';');
                    v.y = NaiveField(line, start, ';');
                    v.z = NaiveField(line, start, ';');
                } else if (isNorm) {
                    v.nx = NaiveField(line, start, ';');
                    v.ny = NaiveField(line, start, ';');
                    v.nz = NaiveField(line, start, ';');
                } else {
                    v.u = NaiveField(line, start, ';');
                    // Turns v upside down: 0.25 in the file is stored as 0.75.
                    v.v = 1.0 - NaiveField(line, start, ';');
                }
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(triangles.data());
        if (vertices.size() != RECORDS || triangles.size() != 3 * RECORDS) {
            state.SkipWithError("the naive reader did not read the whole mesh");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * benchFileSize);
}
BENCHMARK(BM_NaiveReader)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // LoadMesh reads beside the executable, so the generated file goes there.
    benchFileName = "mesh_reader_bench_" + std::to_string(getpid()) + ".x";
    // LoadMesh gets the bare name, while the writing, the naive reader and the removal need this
    // full path.
    const std::string path = JoinPath(ExecutableDirectory(), benchFileName);
    const std::string text = GenerateMesh();
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    benchFileSize = static_cast<std::int64_t>(text.size());
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("mesh file bytes", std::to_string(benchFileSize));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(path);
    return 0;
}
