// Text: a string usable as a template argument and joinable at compile time,
// so that a wrapper's method name and argument format ("OO:zantSetGenlockMode")
// are made from its table row instead of being written out twice.
#pragma once

#include <cstddef>

namespace kt::bind {

template <size_t N> struct Text {
    char chars[N] = {};

    constexpr Text() = default;
    constexpr Text(const char (&text)[N]) {
        for (size_t i = 0; i < N; ++i)
            chars[i] = text[i];
    }
    constexpr const char* c_str() const { return chars; }
    static constexpr size_t size() { return N - 1; }
};

template <size_t A, size_t B>
constexpr Text<A + B - 1> operator+(const Text<A>& head, const Text<B>& tail) {
    Text<A + B - 1> joined;
    for (size_t i = 0; i + 1 < A; ++i)
        joined.chars[i] = head.chars[i];
    for (size_t i = 0; i < B; ++i)
        joined.chars[A - 1 + i] = tail.chars[i];
    return joined;
}

template <size_t A, size_t B>
constexpr Text<A + B - 1> operator+(const Text<A>& head, const char (&tail)[B]) {
    return head + Text<B>(tail);
}

template <size_t A, size_t B>
constexpr Text<A + B - 1> operator+(const char (&head)[A], const Text<B>& tail) {
    return Text<A>(head) + tail;
}

} // namespace kt::bind
