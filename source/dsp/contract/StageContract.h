// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What SignalChain asks of every stage, checked where the chain holds its stages:
//   - name: the stage's class name, for the benchmark's stage timing and the docs;
//   - process (ChainSignals& signals, int numSamples) noexcept: for a run of up to
//     ChainSignals::maxRunLength samples, reads the slots of the stages before it and writes its
//     own, sample by sample;
//   - prepare (double sampleRate), where the stage keeps state: sizes (may allocate) and clears;
//   - setForBlock (const BlockSettings& block) noexcept, where it has per-block work: once per
//     block, before process;
//   - setSimdLevel (simd::SimdLevel level) noexcept, where it runs kernels: the instruction-set
//     level they run at (every level gives the same bits).
// A stage declares the last three only where it needs them; one it declares must be as above, or
// the chain would pass it by.

#include "BlockSettings.h"
#include "ChainSignals.h"
#include "simd/SimdLevel.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace dsp
{
namespace contract
{
template <typename Void, template <typename> typename Expression, typename T>
struct Detect : std::false_type
{};

template <template <typename> typename Expression, typename T>
struct Detect<std::void_t<Expression<T>>, Expression, T> : std::true_type
{};

// Whether Expression<T> is well-formed.
template <template <typename> typename Expression, typename T>
inline constexpr bool is = Detect<void, Expression, T>::value;

template <typename T>
using Name = decltype (T::name);
template <typename T>
using Process = decltype (std::declval<T&>().process (std::declval<ChainSignals&>(), 0));
template <typename T>
using Prepare = decltype (std::declval<T&>().prepare (0.0));
template <typename T>
using SetForBlock = decltype (std::declval<T&>().setForBlock (std::declval<const BlockSettings&>()));
template <typename T>
using SetSimdLevel = decltype (std::declval<T&>().setSimdLevel (simd::SimdLevel::sse2));

// Members by name, whatever their parameters.
template <typename T>
using AnyPrepare = decltype (&T::prepare);
template <typename T>
using AnySetForBlock = decltype (&T::setForBlock);
template <typename T>
using AnySetSimdLevel = decltype (&T::setSimdLevel);
} // namespace contract

template <typename T>
inline constexpr bool stageHasPrepare = contract::is<contract::Prepare, T>;
template <typename T>
inline constexpr bool stageHasSetForBlock = contract::is<contract::SetForBlock, T>;
template <typename T>
inline constexpr bool stageHasSetSimdLevel = contract::is<contract::SetSimdLevel, T>;

template <typename T>
constexpr bool isChainStage() noexcept
{
    using namespace contract;
    if constexpr (! is<Name, T> || ! is<Process, T> || ! std::is_default_constructible_v<T>)
    {
        return false;
    }
    else
    {
        bool keeps =
            std::is_convertible_v<
                Name<T>,
                const char*> && std::is_void_v<Process<T>>&& noexcept (std::declval<T&>().process (std::declval<ChainSignals&>(), 0));
        if constexpr (is<AnyPrepare, T>)
            keeps = keeps && is<Prepare, T>;
        if constexpr (is<AnySetForBlock, T>)
        {
            if constexpr (is<SetForBlock, T>)
                keeps = keeps&& noexcept (std::declval<T&>().setForBlock (std::declval<const BlockSettings&>()));
            else
                keeps = false;
        }
        if constexpr (is<AnySetSimdLevel, T>)
        {
            if constexpr (is<SetSimdLevel, T>)
                keeps = keeps&& noexcept (std::declval<T&>().setSimdLevel (simd::SimdLevel::sse2));
            else
                keeps = false;
        }
        return keeps;
    }
}

// Whether every stage of a tuple of them keeps the contract.
template <typename Stages>
struct AllChainStages;

template <typename... Stage>
struct AllChainStages<std::tuple<Stage...>> : std::bool_constant<(isChainStage<Stage>() && ...)>
{};
} // namespace dsp
