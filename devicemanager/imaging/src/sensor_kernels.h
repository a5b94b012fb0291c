// Row kernels shared by the virtual sensor. Internal header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tzdm::imaging::detail {

/// Bijective 32-bit integer hash with good avalanche (two multiplies, three xor-shifts).
inline std::uint32_t hash32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

/// 64-bit mixer (splitmix64 finaliser).
inline std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

/// Approximately standard-normal value from a 32-bit hash: the sum of its four bytes (Irwin-Hall), centred and scaled
/// to unit variance. Integer sum, then one float multiply: identical on every machine.
inline float normalFromHash(std::uint32_t h) {
    const int s = static_cast<int>((h & 0xFFu) + ((h >> 8) & 0xFFu) + ((h >> 16) & 0xFFu) + (h >> 24)) - 510;
    return static_cast<float>(s) * (1.0f / 147.7997f);
}

/// Parameters of the physical model for one row, all in float.
struct RowModel {
    float electronsPerUnit = 0; ///< electrons per radiance unit (radiance stored as Q15: 32768 = 1.0)
    float prnuScale = 0;        ///< relative gain per int8 step of the PRNU map
    float dsnuScale = 0;        ///< electrons per int8 step of the DSNU map
    float readVariance = 0;     ///< electrons^2
    float dnPerElectron = 0;    ///< output units per electron (includes the gain)
    float black = 0;            ///< output units
    float white = 0;            ///< output units
    bool temporalNoise = false;
    bool fixedPatternNoise = false;
};

/// Turns one row of Q15 radiance into output samples. `key` seeds the temporal noise of the row; `x0` is the binned
/// sensor column of the first sample (the noise of a pixel depends only on key and its column).
void sensorRow8(const std::uint16_t* radiance, const std::int8_t* prnu, const std::int8_t* dsnu, int count,
                std::uint32_t key, std::uint32_t x0, const RowModel& m, std::uint8_t* out);
void sensorRow16(const std::uint16_t* radiance, const std::int8_t* prnu, const std::int8_t* dsnu, int count,
                 std::uint32_t key, std::uint32_t x0, const RowModel& m, std::uint16_t* out);

} // namespace tzdm::imaging::detail
