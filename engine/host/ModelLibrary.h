#pragma once

#include "nam/dsp.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace rezazu
{
/** Process-wide library of the models built from model texts.

    Every engine of every instance in a process that loads one text gets a
    model from the text's entry: the text is parsed (ParsedModelCache) and
    built once into a prototype that never runs, and each engine gets a clone
    of it that shares its weights. A model kind that cannot be cloned is
    built from the parsed text for each engine instead (the entry then keeps
    the parsed text).

    With each text the entry keeps the prewarmed idle states computed for it,
    per slimmable width and model block size, with the idle output that goes
    with them (IdleState): the idle state of a file at a rate and block size
    is the same for every channel and instance, so further engines take it
    instead of computing it.

    A text is identified as by ParsedModelCache (address, size and a hash of
    its bytes). An entry lives while an engine holds its handle; once every
    model built from a text is gone, so is its entry.

    Thread contract: any thread except the audio thread, concurrently
    (instances may prepare on several threads). The map of entries and each
    entry have their own mutex; a text's prototype is built once even when
    several threads ask at once. Parsing and building happen outside the
    map's lock.
*/
class ModelLibrary
{
public:
    /** A prewarmed idle state with the output it answers to silence. */
    struct IdleState
    {
        nam::PrewarmedState state;
        float idle = 0.0f;
    };

    using ParsedDocument = std::shared_ptr<const nlohmann::json>;

    class Entry
    {
    public:
        explicit Entry(ParsedDocument document);

        /** "sample_rate" as a whole number, fallback when the text declares
            none; -1 for a value that is not finite or too large to be a
            rate. Throws the JSON library's error where reading the value
            does (a value that is not a number, a document that is not an
            object). */
        double declaredRate(double fallback) const;

        /** A model for one engine, built with prewarm-on-reset off: a clone
            of the prototype (the model built at the first call), or, for a
            model kind that cannot be cloned, a model built from the parsed
            text. Throws the loader's errors. */
        std::unique_ptr<nam::DSP> instantiate();

        /** The idle state kept for this width and model block size. */
        std::optional<IdleState> findIdleState(double width, int modelBlock) const;
        void keepIdleState(double width, int modelBlock, IdleState state);

    private:
        mutable std::mutex mutex;
        ParsedDocument document; // released once the prototype can be cloned
        std::unique_ptr<nam::DSP> prototype;
        bool cloneable = true;          // until a built model says otherwise
        std::optional<double> declared; // absent: the text declares no rate
        std::exception_ptr rateError;
        std::map<std::pair<double, int>, IdleState> idleStates;
    };

    using Handle = std::shared_ptr<Entry>;

    /** The entry of a text, parsing it on a miss; throws the JSON library's
        parse error for malformed text and std::runtime_error for text nested
        too deep (parseModelText). */
    static Handle get(const void* text, std::size_t size);

    /** Prototypes built, and idle states handed out, so far in this
        process (tests, benchmarks). */
    static std::uint64_t prototypeCount() noexcept;
    static std::uint64_t idleStateReuseCount() noexcept;
};
} // namespace rezazu
