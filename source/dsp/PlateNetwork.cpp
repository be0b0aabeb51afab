#include "PlateNetwork.h"

namespace dsp
{
PlateNetworkStep plateNetworkStepSse2() noexcept;
PlateNetworkStep plateNetworkStepAvx2() noexcept;
PlateNetworkStep plateNetworkStepAvx512() noexcept;

PlateNetworkStep plateNetworkStepFor (vmath::SimdLevel level) noexcept
{
    switch (level)
    {
        case vmath::SimdLevel::avx512: return plateNetworkStepAvx512();
        case vmath::SimdLevel::avx2: return plateNetworkStepAvx2();
        case vmath::SimdLevel::sse2: break;
    }
    return plateNetworkStepSse2();
}
} // namespace dsp
