// The crowd's costs on the headless host: SwingArms per vertex on a 65535-vertex body,
// with its arrays in the caches and pushed out of them as the draws of a frame push them;
// and a whole RunFrame beside a bare frame that makes the same 15 draw calls from
// prepared arrays with the same matrices (the difference is the app's own cost, of which
// the time inside SwingArms is shown apart), for our default figure and for three meshes
// of 65535 triangles each.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/crowd.h"
#include "app/frame_loop.h"
#include "app/startup.h"
#include "mesh/arm_swing.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_scaling.h"
#include "mesh/mesh_table.h"
#include "platform/headless_host.h"
#include "platform/window.h"
#include "tests/support/maximal_mesh.h"
#include "texture/texture_loading.h"

namespace {

constexpr int MAX_COUNT = 65535;
constexpr int FIGURE_COUNT = 5;

double simulatedClock = 1000.0;

using Clock = std::chrono::steady_clock;

// The time RunFrame spends inside SwingArms: the build links this program's every call
// of SwingArms, the crowd's among them, to the wrapper below (ld's --wrap).
bool timingSwing = false;
double swingSeconds = 0.0;

} // namespace

extern "C" void __real__Z9SwingArmsfi(float t, int slot);
extern "C" void __wrap__Z9SwingArmsfi(float t, int slot) {
    if (!timingSwing) {
        __real__Z9SwingArmsfi(t, slot);
        return;
    }
    const Clock::time_point start = Clock::now();
    __real__Z9SwingArmsfi(t, slot);
    swingSeconds += std::chrono::duration<double>(Clock::now() - start).count();
}

namespace {

// Every frame takes one simulation step, the dearest case; the clock never runs
// 30 s past a reset within a repetition, so no reset interferes.
void NextFrameClock() {
    simulatedClock += 0.0250001;
    if (simulatedClock > 1000.0 + 29.0) {
        simulatedClock = 1000.0;
        loopState.firstFrame = true;
    }
    SetHeadlessClock(simulatedClock);
}

// The default figure, loaded once by start-up: the benchmarks live beside the
// program and its assets.
MeshSlot defaultSlots[4];

void StartDefaultScene() {
    static bool started = false;
    if (!started) {
        SetHeadlessClock(simulatedClock);
        StartUp();
        std::memcpy(defaultSlots, meshTable, sizeof(meshTable));
        started = true;
    }
    std::memcpy(meshTable, defaultSlots, sizeof(meshTable));
}

// The default body's vertices over and over, up to 65535: the figure's own mix of
// arm and other vertices, in the order the generator writes them.
OwnMesh RepeatedBody(int vertexCount) {
    OwnMesh mesh;
    const MeshSlot& body = defaultSlots[SLOT_BODY];
    for (int i = 0; i < vertexCount; ++i) {
        const int k = i % body.vertexCount;
        mesh.vertices.push_back(body.vertices[k]);
        mesh.rest.insert(mesh.rest.end(), body.restPositions + 3 * k,
                         body.restPositions + 3 * k + 3);
    }
    return mesh;
}

OwnMesh maximal[4];

void StartMaximalScene() {
    StartDefaultScene();
    if (maximal[SLOT_BODY].vertices.empty()) {
        for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
            maximal[slot] = MaximalMesh(defaultSlots[slot]);
            if (maximal[slot].vertices.empty()) {
                std::fprintf(stderr, "crowd_bench: slot %d cannot be refined\n", slot);
                std::exit(1);
            }
        }
    }
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        InstallMesh(slot, maximal[slot]);
    }
}

// Arguments: the body (0 the default body repeated to 65535 vertices, 1 every vertex in
// an arm region, 2 the body as shipped, 3 the body of the maximal scene) and the path
// (an ArmSwingPath).
void BM_SwingArms(benchmark::State& state) {
    const ArmSwingPath path = static_cast<ArmSwingPath>(state.range(1));
    if (!HasArmSwingPath(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    StartDefaultScene();
    OwnMesh body;
    if (state.range(0) == 3) {
        body = MaximalMesh(defaultSlots[SLOT_BODY]);
    } else {
        // Case 2 is the body as shipped, which stays in the caches between calls.
        body = RepeatedBody(state.range(0) == 2 ? defaultSlots[SLOT_BODY].vertexCount : MAX_COUNT);
    }
    if (state.range(0) == 1) {
        // Every vertex in an arm region: the dearest case.
        for (int i = 0; i < MAX_COUNT; ++i) {
            body.rest[3 * i + 0] = (i % 2 == 0 ? 1.0f : -1.0f) * (0.05f + 0.2f * (i % 97) / 97.0f);
            body.rest[3 * i + 1] = -0.07f + 0.1f * (i % 89) / 89.0f;
        }
    }
    InstallMesh(SLOT_BODY, body);
    float t = 0.0f;
    for (auto _ : state) {
        SwingArmsBy(path, t, SLOT_BODY);
        benchmark::DoNotOptimize(body.vertices.data());
        benchmark::ClobberMemory();
        t += 0.12f;
    }
    state.counters["ns_per_vertex"] = benchmark::Counter(
        1e-9 * static_cast<double>(body.vertices.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const char* bodies[] = {"default body repeated", "all arm vertices", "default body as shipped",
                            "maximal body"};
    const char* paths[] = {"plain", "sse2", "avx2"};
    state.SetLabel(std::string(bodies[state.range(0)]) + ", " + paths[path]);
    std::memcpy(meshTable, defaultSlots, sizeof(meshTable));
}
BENCHMARK(BM_SwingArms)
    ->ArgsProduct({{0, 1, 2, 3}, {ARM_SWING_PLAIN, ARM_SWING_SSE2, ARM_SWING_AVX2}})
    ->Unit(benchmark::kMicrosecond);

// Writes a byte into every cache line of 64 MB, twice the last-level cache: what the
// draws between two swings do to the caches (each bins tens of thousands of
// triangles), so that the swing then reads its arrays from memory.
void PushOutOfTheCaches() {
    static std::vector<unsigned char> lines(64u << 20);
    volatile unsigned char* line = lines.data();
    for (std::size_t i = 0; i < lines.size(); i += 64) {
        line[i] = static_cast<unsigned char>(line[i] + 1);
    }
}

// The least any pose of every vertex costs from memory: the rest x and y copied as they
// are, reading the rest positions and the vertex lines and writing x and y, as the swing
// does, with no arithmetic.
void CopyRestXY(int slot) {
    MeshSlot& mesh = meshTable[slot];
    for (int i = 0; i < mesh.vertexCount; ++i) {
        mesh.vertices[i].x = mesh.restPositions[3 * i];
        mesh.vertices[i].y = mesh.restPositions[3 * i + 1];
    }
}

// The maximal scene's body by each path (the argument; one past the paths is the copy
// above) with its arrays out of the caches, as in the frame; the time is the call's own.
void BM_SwingArmsFromMemory(benchmark::State& state) {
    const bool copyOnly = state.range(0) == ARM_SWING_AVX2 + 1;
    const ArmSwingPath path = static_cast<ArmSwingPath>(copyOnly ? 0 : state.range(0));
    if (!HasArmSwingPath(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    StartDefaultScene();
    OwnMesh body = MaximalMesh(defaultSlots[SLOT_BODY]);
    InstallMesh(SLOT_BODY, body);
    float t = 0.0f;
    for (auto _ : state) {
        PushOutOfTheCaches();
        const Clock::time_point start = Clock::now();
        if (copyOnly) {
            CopyRestXY(SLOT_BODY);
        } else {
            SwingArmsBy(path, t, SLOT_BODY);
        }
        benchmark::DoNotOptimize(body.vertices.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        t += 0.12f;
    }
    const double vertices = static_cast<double>(body.vertices.size());
    state.counters["ns_per_vertex"] =
        benchmark::Counter(1e-9 * vertices, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
    // Read from memory: 12 bytes of rest position and the 32-byte vertex each store
    // needs in the cache first.
    state.counters["read_GB_per_s"] =
        benchmark::Counter(1e-9 * 44.0 * vertices, benchmark::Counter::kIsIterationInvariantRate);
    const char* paths[] = {"plain", "sse2", "avx2", "rest x, y copied (the floor)"};
    state.SetLabel(std::string("maximal body from memory, ") + paths[state.range(0)]);
    std::memcpy(meshTable, defaultSlots, sizeof(meshTable));
}
BENCHMARK(BM_SwingArmsFromMemory)
    ->DenseRange(ARM_SWING_PLAIN, ARM_SWING_AVX2 + 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The matrices of the 15 draws of one frame: the projection with the camera, and the
// model-view matrix of each figure's body and of its tilted head.
struct FrameMatrices {
    GLfloat projection[16];
    GLfloat modelView[FIGURE_COUNT + 1][4][16];
};

// Same start, same clock steps, for every run of frames.
void StartFrames() {
    simulatedClock = 1000.0;
    loopState.firstFrame = true;
    SetHeadlessClock(simulatedClock);
    RunFrame();
}

// DrawCrowd's transforms for the state that the frame just drawn left behind: the
// phases after the step and the heights after the bounce are the ones it drew with.
FrameMatrices MatricesOfLastFrame() {
    FrameMatrices frame;
    glGetFloatv(GL_PROJECTION_MATRIX, frame.projection);
    const double sway = std::sin(static_cast<double>(loopState.swayPhase));
    glMatrixMode(GL_MODELVIEW);
    for (int n = 1; n <= FIGURE_COUNT; ++n) {
        const int q = n - 2;
        glLoadIdentity();
        glTranslatef(static_cast<float>(0.3 * q + 0.2),
                     static_cast<float>(static_cast<double>(crowdState.figureHeight[n]) + 0.4),
                     static_cast<float>(-6.0 - std::sin(static_cast<double>(q))));
        glRotatef(static_cast<float>(30.0 * static_cast<double>(loopState.spinPhase) + 60.0 * sway +
                                     30.0 * q),
                  0.0f, 1.0f, 0.0f);
        glRotatef(static_cast<float>(5.0 * sway), 1.0f, 0.0f, 0.0f);
        glScalef(1.0f, crowdState.figureStretch[n], 1.0f);
        glGetFloatv(GL_MODELVIEW_MATRIX, frame.modelView[n][SLOT_BODY]);
        glRotatef(
            static_cast<float>(10.0 * std::sin(1.5 * static_cast<double>(loopState.swayPhase) +
                                               static_cast<double>(q))),
            0.0f, 0.0f, 1.0f);
        glGetFloatv(GL_MODELVIEW_MATRIX, frame.modelView[n][SLOT_HAIR]);
        glGetFloatv(GL_MODELVIEW_MATRIX, frame.modelView[n][SLOT_FACE]);
    }
    return frame;
}

// The body as DrawCrowd posed it for each figure of the frame just drawn.
void PoseBodies(std::vector<MeshVertex> (&posedBody)[FIGURE_COUNT + 1]) {
    for (int n = 1; n <= FIGURE_COUNT; ++n) {
        SwingArms(static_cast<float>(static_cast<double>(static_cast<float>(2 * n)) +
                                     static_cast<double>(loopState.armPhase)),
                  SLOT_BODY);
        const MeshSlot& body = meshTable[SLOT_BODY];
        posedBody[n].assign(body.vertices, body.vertices + body.vertexCount);
    }
}

void DrawPreparedFrame(const std::vector<MeshVertex> (&posedBody)[FIGURE_COUNT + 1],
                       const FrameMatrices& frame) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(frame.projection);
    glMatrixMode(GL_MODELVIEW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (int n = 1; n <= FIGURE_COUNT; ++n) {
        for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
            const MeshSlot& mesh = meshTable[slot];
            const MeshVertex* vertices = slot == SLOT_BODY ? posedBody[n].data() : mesh.vertices;
            glLoadMatrixf(frame.modelView[n][slot]);
            glBindTexture(GL_TEXTURE_2D, textureIds[slot]);
            glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), vertices);
            glTexCoordPointer(2, GL_FLOAT, sizeof(MeshVertex), &vertices->u);
            glDrawElements(GL_TRIANGLES, 3 * mesh.triangleCount, GL_UNSIGNED_SHORT, mesh.triangles);
        }
    }
    PresentFrame();
}

// Each iteration times a whole RunFrame, then replays that very frame bare: the same
// matrices and the same posed arrays, with nothing computed. Taking the two in turn
// puts them under the same load of the machine. A frame ends with PresentFrame,
// which waits for the rasteriser. The iterations are RUNS runs of the same frames, each
// from the same start; the ratio shown is the median of the runs' ratios, which a busy
// moment of the machine moves less than a mean does.
constexpr int RUNS = 5;

void CompareFrames(benchmark::State& state, int framesPerRun) {
    std::vector<MeshVertex> posedBody[FIGURE_COUNT + 1];
    double fullSeconds = 0.0, bareSeconds = 0.0;
    swingSeconds = 0.0;
    std::vector<double> runFull(RUNS, 0.0), runBare(RUNS, 0.0);
    int frame = 0;
    for (auto _ : state) {
        const int run = frame / framesPerRun;
        if (frame % framesPerRun == 0) {
            StartFrames();
        }
        ++frame;
        NextFrameClock();
        timingSwing = true;
        const Clock::time_point fullStart = Clock::now();
        RunFrame();
        const Clock::time_point fullEnd = Clock::now();
        timingSwing = false;

        const FrameMatrices matrices = MatricesOfLastFrame();
        PoseBodies(posedBody);
        const Clock::time_point bareStart = Clock::now();
        DrawPreparedFrame(posedBody, matrices);
        const Clock::time_point bareEnd = Clock::now();

        const double full = std::chrono::duration<double>(fullEnd - fullStart).count();
        const double bare = std::chrono::duration<double>(bareEnd - bareStart).count();
        fullSeconds += full;
        bareSeconds += bare;
        runFull[run] += full;
        runBare[run] += bare;
        state.SetIterationTime(full);
    }
    std::vector<double> ratios;
    for (int run = 0; run < RUNS; ++run) {
        ratios.push_back(runFull[run] / runBare[run]);
    }
    std::sort(ratios.begin(), ratios.end());
    const double frames = static_cast<double>(state.iterations());
    state.counters["full_us"] = 1e6 * fullSeconds / frames;
    state.counters["bare_us"] = 1e6 * bareSeconds / frames;
    state.counters["full_to_bare"] = ratios[RUNS / 2];
    state.counters["lowest_ratio"] = ratios.front();
    state.counters["highest_ratio"] = ratios.back();
    state.counters["triangles"] = loopState.trianglesDrawn;
    // Of the frame's cost above the bare draw, the part inside SwingArms, per vertex as
    // well, and what is left.
    state.counters["swing_us"] = 1e6 * swingSeconds / frames;
    state.counters["swing_ns_per_vertex"] =
        1e9 * swingSeconds / (frames * FIGURE_COUNT * meshTable[SLOT_BODY].vertexCount);
    state.counters["other_extra_us"] = 1e6 * (fullSeconds - bareSeconds - swingSeconds) / frames;
}

// One reset period of the default scene (the figures fall, hop and settle); the
// maximal meshes for their first 60 frames. The time shown is the full frame's.
constexpr int DEFAULT_FRAMES = 1160, MAXIMAL_FRAMES = 60;

void BM_DefaultScene(benchmark::State& state) {
    StartDefaultScene();
    CompareFrames(state, DEFAULT_FRAMES);
}
void BM_MaximalMeshes(benchmark::State& state) {
    StartMaximalScene();
    CompareFrames(state, MAXIMAL_FRAMES);
}
BENCHMARK(BM_DefaultScene)
    ->Iterations(RUNS* DEFAULT_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaximalMeshes)
    ->Iterations(RUNS* MAXIMAL_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
