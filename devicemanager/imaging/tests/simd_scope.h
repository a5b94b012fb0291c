// Runs a block of an imaging test with the vector kernels switched on or off, and restores the switch afterwards.
#pragma once

#include "../src/demosaic_simd.h"

namespace imgtest {

class SimdScope {
public:
    explicit SimdScope(bool on) : old_(tzdm::imaging::detail::simdEnabled()) {
        tzdm::imaging::detail::setSimdEnabled(on);
    }
    ~SimdScope() { tzdm::imaging::detail::setSimdEnabled(old_); }
    SimdScope(const SimdScope&) = delete;
    SimdScope& operator=(const SimdScope&) = delete;

private:
    bool old_;
};

} // namespace imgtest
