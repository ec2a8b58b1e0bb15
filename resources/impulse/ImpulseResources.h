#pragma once

#include <cstddef>

namespace rezazu::impulse
{
/** Bytes of one embedded impulse-response file. Empty (data null, size 0)
    when no file of that name is embedded. */
struct Resource
{
    const void* data = nullptr;
    std::size_t size = 0;
};

/** The embedded file with exactly this file name, e.g.
    "DuzavuRevMasterChainStereoIR96.wav". Thread-safe, no allocation. */
Resource find(const char* fileName) noexcept;

/** File name of the BUS master-chain impulse response. */
inline constexpr const char* masterChainFileName = "DuzavuRevMasterChainStereoIR96.wav";
} // namespace rezazu::impulse
