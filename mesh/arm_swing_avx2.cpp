// The arm swing eight vertices at a time in AVX2 lanes, for x86-64 processors that have
// AVX2 (asked at run time). The lanes carry the plain loop's doubles through the same
// products and sums, rounded at the same steps, so every stored float has the plain
// loop's bits; the arm test is a lane mask instead of a branch. Built without
// contraction: no fused multiply-add may round a product and a sum once instead of twice.
#include <immintrin.h>

#include <cstring>

#include "mesh/arm_swing_paths.h"

namespace {

struct Avx2Constants {
    __m256 absMask, sideLimit, heightLimit;
    __m256d rightPivotX, pivotY, minusS, c;
};

[[gnu::target("avx2")]] Avx2Constants MakeConstants(const ArmSwingPose& pose) {
    return {_mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)),
            _mm256_set1_ps(pose.sideLimit),
            _mm256_set1_ps(pose.heightLimit),
            _mm256_set1_pd(RIGHT_PIVOT_X),
            _mm256_set1_pd(PIVOT_Y),
            _mm256_set1_pd(-static_cast<double>(pose.s)),
            _mm256_set1_pd(static_cast<double>(pose.c))};
}

// Double to float and back, as each float store of the plain loop rounds (the program
// keeps the processor's rounding to nearest, ties to even): to 24 significant bits, here
// on the bits themselves, which costs a little less than the two conversions. For the
// values of arm lanes this is exact: none lies in float's subnormal range (the smallest
// nonzero one is above 2^-106), infinities and the default NaN keep their bits, and a
// finite value that would overflow a float stays a double at or above 2^128, which the
// last conversion turns into the same infinity. The values of other lanes are thrown away.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d RoundToFloat(__m256d value) {
    const __m256i bits = _mm256_castpd_si256(value);
    const __m256i lowestKept = _mm256_and_si256(_mm256_srli_epi64(bits, 29), _mm256_set1_epi64x(1));
    const __m256i rounded =
        _mm256_add_epi64(_mm256_add_epi64(bits, _mm256_set1_epi64x(0x0fffffff)), lowestKept);
    return _mm256_castsi256_pd(_mm256_and_si256(rounded, _mm256_set1_epi64x(~0x1fffffffLL)));
}

// The right arm's pose of four vertices whose rest x is taken as |x|. The left arm is
// its mirror image bit for bit (every operation here rounds the same for a value and its
// negation), so a left vertex is swung as its mirror on the right and its sign put back;
// the plain loop's left-side operations give the same floats. The one difference, the
// sign of an exactly zero turned x, is lost when the pivot is added back.
[[gnu::target("avx2"), gnu::always_inline]] inline void
SwingRight(const Avx2Constants& k, __m128 sideX, __m128 y, __m128& swungX, __m128& swungY) {
    const __m256d dx = RoundToFloat(_mm256_sub_pd(_mm256_cvtps_pd(sideX), k.rightPivotX));
    const __m256d dy = RoundToFloat(_mm256_sub_pd(_mm256_cvtps_pd(y), k.pivotY));
    const __m256d cdx = _mm256_mul_pd(k.c, dx);
    const __m256d sdy = _mm256_mul_pd(k.minusS, dy);
    const __m256d sdx = _mm256_mul_pd(k.minusS, dx);
    const __m256d cdy = _mm256_mul_pd(k.c, dy);
    const __m256d turnedX = RoundToFloat(_mm256_sub_pd(cdx, sdy));
    const __m256d turnedY = RoundToFloat(_mm256_add_pd(sdx, cdy));
    swungX = _mm256_cvtpd_ps(_mm256_add_pd(turnedX, k.rightPivotX));
    swungY = _mm256_cvtpd_ps(_mm256_add_pd(turnedY, k.pivotY));
}

// Writes x and y of vertices[0, 8), held per 128-bit half (vertices 0-3 below, 4-7
// above) in lane order.
[[gnu::target("avx2"), gnu::always_inline]] inline void StorePairs(__m256 x, __m256 y,
                                                                   MeshVertex* vertices) {
    const __m256 first = _mm256_unpacklo_ps(x, y);  // x0 y0 x1 y1
    const __m256 second = _mm256_unpackhi_ps(x, y); // x2 y2 x3 y3
    const __m128 pairs[4] = {_mm256_castps256_ps128(first), _mm256_castps256_ps128(second),
                             _mm256_extractf128_ps(first, 1), _mm256_extractf128_ps(second, 1)};
    for (int j = 0; j < 4; ++j) {
        _mm_storel_pi(reinterpret_cast<__m64*>(&vertices[2 * j].x), pairs[j]);
        _mm_storeh_pi(reinterpret_cast<__m64*>(&vertices[2 * j + 1].x), pairs[j]);
    }
}

// Poses vertices[0, 8) from the 24 rest floats.
[[gnu::target("avx2"), gnu::always_inline]] inline void
SwingEight(const Avx2Constants& k, const float* rest, MeshVertex* vertices) {
    // Per 128-bit half (vertices 0-3 below, 4-7 above): a = x0 y0 z0 x1,
    // b = y1 z1 x2 y2, e = z2 x3 y3 z3.
    const __m256 a = _mm256_loadu2_m128(rest + 12, rest);
    const __m256 b = _mm256_loadu2_m128(rest + 16, rest + 4);
    const __m256 e = _mm256_loadu2_m128(rest + 20, rest + 8);
    const __m256 tail = _mm256_shuffle_ps(b, e, _MM_SHUFFLE(2, 1, 3, 2));    // x2 y2 x3 y3
    const __m256 x = _mm256_shuffle_ps(a, tail, _MM_SHUFFLE(2, 0, 3, 0));    // x0 x1 x2 x3
    const __m256 head = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));    // y0 y0 y1 y1
    const __m256 y = _mm256_shuffle_ps(head, tail, _MM_SHUFFLE(3, 1, 2, 0)); // y0 y1 y2 y3

    // The arm test on the floats themselves, against the limits' float bounds; NaN fails it.
    const __m256 sideX = _mm256_and_ps(x, k.absMask);
    const __m256 arm = _mm256_and_ps(_mm256_cmp_ps(sideX, k.sideLimit, _CMP_GT_OQ),
                                     _mm256_cmp_ps(y, k.heightLimit, _CMP_GT_OQ));
    // The arms are runs of neighbouring vertices, so most blocks have none and keep their
    // rest floats, copied as they are; the test is taken per block, not per vertex.
    if (_mm256_movemask_ps(arm) == 0) {
        StorePairs(x, y, vertices);
        return;
    }

    __m128 lowX, lowY, highX, highY;
    SwingRight(k, _mm256_castps256_ps128(sideX), _mm256_castps256_ps128(y), lowX, lowY);
    SwingRight(k, _mm256_extractf128_ps(sideX, 1), _mm256_extractf128_ps(y, 1), highX, highY);
    const __m256 swungX =
        _mm256_xor_ps(_mm256_set_m128(highX, lowX), _mm256_andnot_ps(k.absMask, x));
    const __m256 swungY = _mm256_set_m128(highY, lowY);

    // Other vertices keep their rest floats bit for bit, as the plain loop stores them.
    StorePairs(_mm256_blendv_ps(x, swungX, arm), _mm256_blendv_ps(y, swungY, arm), vertices);
}

} // namespace

bool HasArmSwingAvx2() {
    return __builtin_cpu_supports("avx2");
}

[[gnu::target("avx2")]] void SwingArmVerticesAvx2(const ArmSwingPose& pose, const float* rest,
                                                  MeshVertex* vertices, int count) {
    const Avx2Constants k = MakeConstants(pose);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        SwingEight(k, rest + 3 * i, vertices + i);
    }
    // The last one to seven vertices go through the same lanes, padded, so that no
    // vertex takes another path.
    if (i < count) {
        float restTail[24] = {};
        MeshVertex tail[8] = {};
        std::memcpy(restTail, rest + 3 * i, 3 * sizeof(float) * static_cast<unsigned>(count - i));
        SwingEight(k, restTail, tail);
        for (int j = 0; i + j < count; ++j) {
            vertices[i + j].x = tail[j].x;
            vertices[i + j].y = tail[j].y;
        }
    }
}
