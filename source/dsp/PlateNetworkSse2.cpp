// The network's step at the x86-64 baseline: the plain scalar code, which the vector levels match
// bit for bit (see PlateNetwork.h).

#include "PlateNetwork.h"

#include "DspHelpers.h"

namespace dsp::plate_network_sse2
{
#include "PlateNetworkStep.h"
} // namespace dsp::plate_network_sse2

namespace dsp
{
PlateNetworkKernels plateNetworkKernelsSse2() noexcept
{
    return { plate_network_sse2::plateNetworkStep, plate_network_sse2::plateLfoAdvance };
}
} // namespace dsp
