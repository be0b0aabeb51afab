// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What SignalChain asks of every stage, checked where the chain runs it:
//   - process (ChainSignals& signals, int numSamples) noexcept: for a run of up to
//     ChainSignals::maxRunLength samples, reads the slots of the stages before it and writes its
//     own, sample by sample;
//   - prepare (double sampleRate), where the stage keeps state: sizes (may allocate) and clears;
//   - setForBlock (...) noexcept, where it has per-block work: its own arguments, which the chain
//     passes from the block's settings once per block before process.

#include "ChainSignals.h"

#include <type_traits>
#include <utility>

namespace dsp
{
template <typename T>
using StageProcessCall = decltype (std::declval<T&>().process (std::declval<ChainSignals&>(), 0));

template <typename T>
inline constexpr bool processIsNoexcept = noexcept (std::declval<T&>().process (std::declval<ChainSignals&>(), 0));

template <typename T, typename = void>
struct HasStageProcess : std::false_type
{};

template <typename T>
struct HasStageProcess<T, std::void_t<StageProcessCall<T>>> :
    std::conjunction<std::is_void<StageProcessCall<T>>, std::bool_constant<processIsNoexcept<T>>>
{};

template <typename T, typename = void>
struct HasStagePrepare : std::false_type
{};

template <typename T>
struct HasStagePrepare<T, std::void_t<decltype (std::declval<T&>().prepare (0.0))>> : std::true_type
{};

template <typename T>
inline constexpr bool isChainStage = std::conjunction_v<HasStageProcess<T>, std::is_default_constructible<T>>;
} // namespace dsp
