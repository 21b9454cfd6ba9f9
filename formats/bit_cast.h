// A value's bits read as another type of the same size: std::bit_cast, for the C++
// libraries that lack it (the browser's libc++ 13 among them).
#pragma once

template <typename To, typename From> constexpr To BitCast(const From& from) {
    static_assert(sizeof(To) == sizeof(From), "BitCast needs types of one size");
    return __builtin_bit_cast(To, from);
}
