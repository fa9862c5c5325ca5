// A value rounded to its declared type. The x87 unit (the arithmetic of the
// 32-bit x86 builds, on Windows and on Linux) keeps intermediates in 80 bits
// whatever their type, and the compiler may skip the rounding that a cast or
// an assignment asks for; a trip through memory rounds for certain, so every
// build computes what 64-bit doubles and 32-bit floats give.
#pragma once

namespace kt::zant {

template <class T> T rounded(T value) {
    volatile T stored = value;
    return stored;
}

} // namespace kt::zant
