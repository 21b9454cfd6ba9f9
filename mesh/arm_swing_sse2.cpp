// The arm swing four vertices at a time in SSE2 lanes, which every x86-64 processor has.
// The lanes carry the plain loop's doubles through the same operations in the same
// order, so every stored float has the plain loop's bits; the arm test is a lane mask
// instead of a branch. Built without contraction, like the plain loop. The AVX2 path
// is this one twice as wide, and its comments give the reasons for the shared steps.
#include <emmintrin.h>

#include "mesh/arm_swing_paths.h"

#include <cstring>

namespace {

struct Sse2Constants {
    __m128 absMask, sideLimit, heightLimit;
    __m128d rightPivotX, pivotY, minusS, c;
};

// Double to float and back, on the bits: exact for the values of arm lanes (see the
// AVX2 path).
inline __m128d RoundToFloat(__m128d value) {
    const __m128i bits = _mm_castpd_si128(value);
    const __m128i lowestKept = _mm_and_si128(_mm_srli_epi64(bits, 29), _mm_set1_epi64x(1));
    const __m128i rounded =
        _mm_add_epi64(_mm_add_epi64(bits, _mm_set1_epi64x(0x0fffffff)), lowestKept);
    return _mm_castsi128_pd(_mm_and_si128(rounded, _mm_set1_epi64x(~0x1fffffffLL)));
}

// The right arm's pose of two vertices whose rest x is taken as |x|, in the low halves
// of the results; the left arm is its mirror image bit for bit.
inline void SwingRight(const Sse2Constants& k, __m128 sideX, __m128 y, __m128& swungX,
                       __m128& swungY) {
    const __m128d dx = RoundToFloat(_mm_sub_pd(_mm_cvtps_pd(sideX), k.rightPivotX));
    const __m128d dy = RoundToFloat(_mm_sub_pd(_mm_cvtps_pd(y), k.pivotY));
    const __m128d cdx = _mm_mul_pd(k.c, dx);
    const __m128d sdy = _mm_mul_pd(k.minusS, dy);
    const __m128d sdx = _mm_mul_pd(k.minusS, dx);
    const __m128d cdy = _mm_mul_pd(k.c, dy);
    const __m128d turnedX = RoundToFloat(_mm_sub_pd(cdx, sdy));
    const __m128d turnedY = RoundToFloat(_mm_add_pd(sdx, cdy));
    swungX = _mm_cvtpd_ps(_mm_add_pd(turnedX, k.rightPivotX));
    swungY = _mm_cvtpd_ps(_mm_add_pd(turnedY, k.pivotY));
}

inline void StorePairs(__m128 x, __m128 y, MeshVertex* vertices) {
    const __m128 first = _mm_unpacklo_ps(x, y);  // x0 y0 x1 y1
    const __m128 second = _mm_unpackhi_ps(x, y); // x2 y2 x3 y3
    _mm_storel_pi(reinterpret_cast<__m64*>(&vertices[0].x), first);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&vertices[1].x), first);
    _mm_storel_pi(reinterpret_cast<__m64*>(&vertices[2].x), second);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&vertices[3].x), second);
}

// Poses vertices[0, 4) from the 12 rest floats.
inline void SwingFour(const Sse2Constants& k, const float* rest, MeshVertex* vertices) {
    // a = x0 y0 z0 x1, b = y1 z1 x2 y2, e = z2 x3 y3 z3.
    const __m128 a = _mm_loadu_ps(rest);
    const __m128 b = _mm_loadu_ps(rest + 4);
    const __m128 e = _mm_loadu_ps(rest + 8);
    const __m128 tail = _mm_shuffle_ps(b, e, _MM_SHUFFLE(2, 1, 3, 2));    // x2 y2 x3 y3
    const __m128 x = _mm_shuffle_ps(a, tail, _MM_SHUFFLE(2, 0, 3, 0));    // x0 x1 x2 x3
    const __m128 head = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));    // y0 y0 y1 y1
    const __m128 y = _mm_shuffle_ps(head, tail, _MM_SHUFFLE(3, 1, 2, 0)); // y0 y1 y2 y3

    // The arm test on the floats themselves, against the limits' float bounds; NaN fails it.
    const __m128 sideX = _mm_and_ps(x, k.absMask);
    const __m128 arm = _mm_and_ps(_mm_cmpgt_ps(sideX, k.sideLimit), _mm_cmpgt_ps(y, k.heightLimit));
    // Most blocks have no arm vertex and keep their rest floats.
    if (_mm_movemask_ps(arm) == 0) {
        StorePairs(x, y, vertices);
        return;
    }

    __m128 lowX, lowY, highX, highY;
    SwingRight(k, sideX, y, lowX, lowY);
    SwingRight(k, _mm_movehl_ps(sideX, sideX), _mm_movehl_ps(y, y), highX, highY);
    const __m128 swungX = _mm_xor_ps(_mm_movelh_ps(lowX, highX), _mm_andnot_ps(k.absMask, x));
    const __m128 swungY = _mm_movelh_ps(lowY, highY);

    // Other vertices keep their rest floats bit for bit, as the plain loop stores them.
    StorePairs(_mm_or_ps(_mm_and_ps(arm, swungX), _mm_andnot_ps(arm, x)),
               _mm_or_ps(_mm_and_ps(arm, swungY), _mm_andnot_ps(arm, y)), vertices);
}

} // namespace

bool HasArmSwingSse2() {
    return true;
}

void SwingArmVerticesSse2(const ArmSwingPose& pose, const float* rest, MeshVertex* vertices,
                          int count) {
    const Sse2Constants k = {_mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)),
                             _mm_set1_ps(pose.sideLimit),
                             _mm_set1_ps(pose.heightLimit),
                             _mm_set1_pd(RIGHT_PIVOT_X),
                             _mm_set1_pd(PIVOT_Y),
                             _mm_set1_pd(-static_cast<double>(pose.s)),
                             _mm_set1_pd(static_cast<double>(pose.c))};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        SwingFour(k, rest + 3 * i, vertices + i);
    }
    // The last one to three vertices go through the same lanes, padded, so that no
    // vertex takes another path.
    if (i < count) {
        float restTail[12] = {};
        MeshVertex tail[4] = {};
        std::memcpy(restTail, rest + 3 * i, 3 * sizeof(float) * static_cast<unsigned>(count - i));
        SwingFour(k, restTail, tail);
        for (int j = 0; i + j < count; ++j) {
            vertices[i + j].x = tail[j].x;
            vertices[i + j].y = tail[j].y;
        }
    }
}
