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
/** The bytes as a state blob given to a BUS (stateBlob) or PRE
    (preStateBlob) processor, wrapped in the blob frame when they do not
    start with the blob's magic. Whatever happens, every parameter holds a
    finite value in its range and the state saved afterwards restores to
    itself. */
int stateBlob(const std::uint8_t* data, std::size_t size);
int preStateBlob(const std::uint8_t* data, std::size_t size);

/** The bytes as a user preset file loaded by the BUS (presetFile) or PRE
    (prePresetFile) preset manager. A load either succeeds or fails with one
    of the plug-in's failure texts; afterwards the parameters and the saved
    state hold as after a state blob. */
int presetFile(const std::uint8_t* data, std::size_t size);
int prePresetFile(const std::uint8_t* data, std::size_t size);

/** The bytes as a model file: parsed by the JSON library and built by the
    engine; a model that loads runs a few short blocks. Failures must be
    exceptions. */
int modelFile(const std::uint8_t* data, std::size_t size);

/** The bytes as an embedded model text, loaded the way the plug-ins load
    one: the model text reader must read it as the JSON library does (but
    for texts nested too deep, which it refuses), and the process-wide model
    library builds a prototype and a clone of it, which runs a few short
    blocks. Failures must be exceptions. */
int modelText(const std::uint8_t* data, std::size_t size);

/** Stops the program with a message on standard error. */
[[noreturn]] void broken(const char* promise);
} // namespace rezazu::fuzz
