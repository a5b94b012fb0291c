// The portable row kernels compiled for AVX2, where the vectoriser turns the byte shuffles of the loops into wide
// shuffles. Used only after the processor reported AVX2.
#include "PixelKernels.h"

#include <cstdint>

namespace tellurix {
namespace pixel {
namespace detail {

#if defined(__x86_64__) && defined(__GNUC__)

#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

#include "PixelKernelsPortable.inc"

} // namespace

#pragma GCC pop_options

namespace {

const RowKernels kAvx2 = {"avx2",    GrayToRgbK,   WordsToRgbK,  WordsToBytesK, BgrxToRgbK,
                          BgrToRgbK, Yuv422ToRgbK, Yuv444ToRgbK, Yuv411ToRgbK,  YuvPlanarToRgbK};

} // namespace

const RowKernels* Avx2Kernels() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr;
}

#else

const RowKernels* Avx2Kernels() {
    return nullptr;
}

#endif

} // namespace detail
} // namespace pixel
} // namespace tellurix
