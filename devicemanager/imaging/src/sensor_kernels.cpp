// Hot loops of the virtual sensor, written for the auto-vectoriser (plain loops over arrays, no branches in the body).
// Built with -O3 and -ffp-contract=off: every float operation is an IEEE operation in both the vector and the scalar
// remainder, so the noise is bit-identical however the loop is vectorised.
#include "sensor_kernels.h"

#include <cmath>

namespace tzdm::imaging::detail {
namespace {

template <bool Temporal, bool Fpn, typename Out>
__attribute__((always_inline)) inline void rowImpl(const std::uint16_t* __restrict radiance,
                                                   const std::int8_t* __restrict prnu,
                                                   const std::int8_t* __restrict dsnu, int count, std::uint32_t key,
                                                   std::uint32_t x0, const RowModel& m, Out* __restrict out) {
    const float epu = m.electronsPerUnit;
    const float ps = m.prnuScale;
    const float ds = m.dsnuScale;
    const float rv = m.readVariance;
    const float dpe = m.dnPerElectron;
    const float black = m.black;
    const float white = m.white;
    for (int i = 0; i < count; ++i) {
        float e = static_cast<float>(radiance[i]) * epu;
        if constexpr (Fpn) {
            e = e * (1.0f + static_cast<float>(prnu[i]) * ps) + static_cast<float>(dsnu[i]) * ds;
        }
        if constexpr (Temporal) {
            const std::uint32_t h = hash32(key + x0 + static_cast<std::uint32_t>(i));
            const float n = normalFromHash(h);
            const float var = (e > 0.0f ? e : 0.0f) + rv;
            e = e + std::sqrt(var) * n;
        }
        float dn = e * dpe + black;
        dn = dn < 0.0f ? 0.0f : dn;
        dn = dn > white ? white : dn;
        out[i] = static_cast<Out>(static_cast<int>(dn + 0.5f));
    }
}

template <typename Out>
__attribute__((always_inline)) inline void dispatch(const std::uint16_t* radiance, const std::int8_t* prnu,
                                                    const std::int8_t* dsnu, int count, std::uint32_t key,
                                                    std::uint32_t x0, const RowModel& m, Out* out) {
    if (m.temporalNoise) {
        if (m.fixedPatternNoise) {
            rowImpl<true, true>(radiance, prnu, dsnu, count, key, x0, m, out);
        } else {
            rowImpl<true, false>(radiance, prnu, dsnu, count, key, x0, m, out);
        }
    } else if (m.fixedPatternNoise) {
        rowImpl<false, true>(radiance, prnu, dsnu, count, key, x0, m, out);
    } else {
        rowImpl<false, false>(radiance, prnu, dsnu, count, key, x0, m, out);
    }
}

} // namespace

// One clone for AVX2 machines, one for the rest; both compute bit-identical results (IEEE float, no contraction).
__attribute__((target_clones("avx2", "default"))) void sensorRow8(const std::uint16_t* radiance,
                                                                  const std::int8_t* prnu, const std::int8_t* dsnu,
                                                                  int count, std::uint32_t key, std::uint32_t x0,
                                                                  const RowModel& m, std::uint8_t* out) {
    dispatch(radiance, prnu, dsnu, count, key, x0, m, out);
}

__attribute__((target_clones("avx2", "default"))) void sensorRow16(const std::uint16_t* radiance,
                                                                   const std::int8_t* prnu, const std::int8_t* dsnu,
                                                                   int count, std::uint32_t key, std::uint32_t x0,
                                                                   const RowModel& m, std::uint16_t* out) {
    dispatch(radiance, prnu, dsnu, count, key, x0, m, out);
}

} // namespace tzdm::imaging::detail
