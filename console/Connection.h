#pragma once

#include "console/Directory.h"
#include "console/DirectoryMaintenance.h"
#include "console/Discovery.h"
#include "console/SharedTelemetry.h"
#include "console/TelemetryCleanup.h"
#include "console/ToneControl.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace rezazu::console
{
/** One processor's membership in the console link.

    Holds the processor's Discovery entry, the tone region (and, for a BUS,
    its own tone slot), the display name and a list of console contexts. One
    context is current; the message thread replaces it when the instance
    changes console, and the audio thread picks it up through an atomic
    pointer at the start of each block. Old contexts are destroyed by reap()
    only once the audio thread can no longer hold them.

    Thread contract:
    - Message thread: construction, destruction, select, maintenance, reap,
      label, friendlyLabel, setName, and every interface read of the current
      context, all under `mutex` (the labels take the discovery Guard inside;
      the Guard is never held while select runs).
    - Audio thread: only through AudioBlock (begin/end of a block); it never
      takes the mutex and touches the regions through the block's context.
    - When reap() or the destructor frees contexts, the telemetry files of
      the consoles they left are removed if nobody else uses them
      (TelemetryCleanup): a few system calls, no file-lock wait.
    - The generation handshake (audioInBlock, acknowledgedGeneration, current)
      is the only synchronisation between context destruction and audio use.
      The audio thread's store of audioInBlock and its load of current form a
      store-then-load pair, as do select's store of current and reap's loads:
      all four are sequentially consistent, so reap can never miss a block
      that has already loaded the context it is about to free.
*/
class Connection
{
public:
    /** One console id with its directory slot and telemetry region and slot.
        Built and destroyed on the message thread, read by the audio thread
        while it is the block's context. */
    struct Context
    {
        /** Opens the console's telemetry region (a PRE claims a slot) and
            the directory (claims a slot) when consoleId is non-zero, each
            opening waiting at most `patience` for its file lock. */
        Context(std::uint64_t consoleId, std::uint64_t generation, bool isBus,
                std::chrono::milliseconds patience = region::openPatience);

        /** Members go in reverse order: the maintenance thread is let go,
            the directory slot left, the telemetry slot withdrawn and freed. */
        ~Context();

        /** Freed contexts are filled with a pattern, so that a block still
            using one after it was freed reads a dead canary rather than
            plausible values. */
        static void* operator new(std::size_t size) { return ::operator new(size); }
        static void operator delete(void* memory, std::size_t size) noexcept
        {
            std::memset(memory, 0xdd, size);
            ::operator delete(memory, size);
        }

        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;

        /** Set while the object lives; a stress test checks it to catch a
            context used after it was freed. */
        static constexpr std::uint32_t liveCanary = 0x5ec0c7a1u;

        const std::uint64_t consoleId;
        const std::uint64_t generation;
        mixlink::SharedTelemetry telemetry;
        Directory directory;
        std::uint8_t available = 0;
        std::shared_ptr<DirectoryMaintenance> maintenance;
        std::uint32_t canary = liveCanary;
    };

    /** Builds the Discovery, opens the tone region (a BUS claims a tone slot)
        and selects console 0. */
    Connection(bool isBus, const juce::String& suffix = {});
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /** Makes consoleId the current console; returns whether the resulting
        current context is available. Message thread. */
    bool select(std::uint64_t consoleId);

    /** Opens again what could not be opened (discovery regions, the tone
        region, and the directory or telemetry region of a current context
        that is unavailable for that reason, which is then built anew), then
        heartbeat (BUS), dead-slot reclaim, publish, reap. Message thread;
        each retried opening waits at most region::retryPatience. */
    void maintenance();

    /** Frees contexts the audio thread can no longer hold. The caller holds
        `mutex`. */
    void reap();

    /** "Not connected", or "Console " + the last four upper-case hex digits. */
    static juce::String label(std::uint64_t consoleId);

    /** The console's live BUS name + " / " + label, or label alone. */
    juce::String friendlyLabel(std::uint64_t consoleId);

    /** Replaces the host track name (published at the next select or
        maintenance). Message thread; takes the mutex. */
    void setName(const juce::String& newName);
    juce::String getName() const;

    /** Number of contexts still held (tests). The caller holds `mutex`. */
    std::size_t contextCount() const noexcept { return contexts.size(); }

    //==============================================================================
    /** The audio thread's view of one block: begin on construction, end on
        destruction, so every exit path of a block entry ends it.

            rezazu::console::Connection::AudioBlock block(connection);
            if (auto* context = block.context()) ...

        No allocation, no lock, no system call beyond the regions' atomics. */
    class AudioBlock
    {
    public:
        explicit AudioBlock(Connection& c) noexcept;
        ~AudioBlock();

        AudioBlock(const AudioBlock&) = delete;
        AudioBlock& operator=(const AudioBlock&) = delete;

        /** The context for this block (null only before the first select). */
        Context* context() const noexcept { return ctx; }

    private:
        Connection& owner;
        Context* ctx = nullptr;
    };

    //==============================================================================
    // Fields read by the editors and the processors (names as the interface
    // uses them).
    Discovery discovery;
    ToneControl tone; // a BUS's own slot: tone.ownSlot(), null when none was free

    /** The instance's own tone-control slot (BUS only; null when all were taken). */
    ToneControl::Slot* toneSlot() const noexcept { return tone.ownSlot(); }

    const bool isBus;
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Context>> contexts;
    std::atomic<Context*> current{nullptr};
    std::atomic<std::uint8_t> audioInBlock{0};
    Context* audioContext = nullptr; // audio thread only
    std::atomic<std::uint64_t> consoleId{0};
    std::atomic<std::uint64_t> acknowledgedGeneration{0};

private:
    bool selectLocked(std::uint64_t consoleId, std::chrono::milliseconds patience = region::openPatience);

    /** The retries of maintenance(); the caller holds `mutex`. */
    void openAbsentRegions();

    /** Consoles of the contexts that `leaving` picks and that map their
        console's telemetry file. */
    template <typename Leaving>
    std::vector<std::uint64_t> consolesWithTelemetry(Leaving&& leaving) const;

    /** Removes the telemetry files of consoles this instance has just left
        when nobody else uses them (TelemetryCleanup). Message thread, under
        the mutex; a few system calls per console and at most one discovery
        Guard wait, never a file-lock wait. A null directory is opened for
        the call. */
    void removeUnusedTelemetry(const std::vector<std::uint64_t>& left, const Directory::Region* directory);

    juce::String name; // guarded by mutex
    std::uint64_t generationCounter = 0;
};
} // namespace rezazu::console
