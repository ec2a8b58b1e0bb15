#pragma once

// The fuzz targets: each takes one input of any bytes and returns 0, and
// stops the program (so that the fuzzer keeps the input) when a load breaks
// one of its promises. They run in libFuzzer programs built with clang
// (tools/fuzz.sh) and, over the committed corpus, in the normal test suite.
//
// Message thread only, one call at a time; a JUCE message manager must exist.

#include <cstddef>
#include <cstdint>

namespace rezazu::fuzz
{
/** The bytes as a state blob given to a BUS processor (wrapped in the blob
    frame when they do not start with the blob's magic). Whatever happens, the
    state saved afterwards restores to itself. */
int stateBlob(const std::uint8_t* data, std::size_t size);

/** The bytes as a user preset file loaded by the BUS preset manager. A load
    either succeeds or fails with one of the two messages; afterwards the
    saved state restores to itself. */
int presetFile(const std::uint8_t* data, std::size_t size);

/** The bytes as a model file: parsed and built by the engine; a model that
    loads runs a few short blocks. Failures must be exceptions. */
int modelFile(const std::uint8_t* data, std::size_t size);

/** Stops the program with a message on standard error. */
[[noreturn]] void broken(const char* promise);
} // namespace rezazu::fuzz
