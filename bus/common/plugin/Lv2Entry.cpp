// The LV2 entry both plug-ins export: the framework's own LV2 wrapper
// (compiled into the bundle with its entry renamed to juceLv2Descriptor, see
// cmake/PluginTargets.cmake) does the work, and this entry passes every call
// to it, with three additions:
//
// - A host that activates an instance is about to run it, and may have
//   thrown away what earlier runs wrote (Ardour runs a new instance once to
//   read its latency, then deactivates and activates it again): activation
//   has the processor tell the host every parameter's value again, which the
//   wrapper sends as patch:Set messages at the next run.
// - The wrapper sends every value as an atom:Float; the bundle's description
//   declares choices as atom:Int and switches as atom:Bool (tools/lv2-mend).
//   After each run, a patch:Set of such a parameter is rewritten in place to
//   the declared type (the same four bytes: the index, or 0/1).
//
// - The wrapper calls the processor from the host's thread (instantiation,
//   state save and restore, destruction) while the processor's timers and
//   the parameter tree's timer run on the plug-in's own message thread. A
//   processor destroyed there while its message thread was inside one of its
//   timer callbacks crashed the host (the parameter tree's timer flushing a
//   freed tree). Each of these calls therefore holds the message manager's
//   lock, so that no callback of the plug-in runs meanwhile: the processor
//   is made, prepared, saved, restored and destroyed as if on its message
//   thread, which is what its code expects.
//
// The instance handle stays the wrapper's own, since its interface finds the
// instance through it (instance access); what this entry keeps per instance
// is found through a fixed table that the audio thread reads without a lock.
//
// The wrapper's entry is renamed by a definition on the whole LV2 target;
// here the name means the exported entry again. The wrapper's renamed entry
// is declared hidden below, so that the bundle still exports only the two
// LV2 entry points (the linker keeps the strictest visibility).
#undef lv2_descriptor

// The plug-in message thread's class (Linux) names the X window system.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_processors/juce_audio_processors.h>
#if JUCE_LINUX || JUCE_BSD
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

#include "bus/common/StateReplacement.h"
#include "bus/common/plugin/ProcessorCapture.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

extern "C" __attribute__((visibility("hidden"))) const LV2_Descriptor* juceLv2Descriptor(uint32_t index);

namespace rezazu::plugin
{
namespace
{
/** What this entry keeps of one instance. Made and destroyed with the
    instance (the host's instantiation thread); read by run(). */
struct Instance
{
    juce::AudioProcessor* processor = nullptr;
    uint32_t outputPort = 0;
    const LV2_Atom_Sequence* output = nullptr;
    LV2_URID sequence = 0, object = 0, blank = 0, set = 0, property = 0, value = 0, urid = 0, floatType = 0,
             intType = 0, boolType = 0;
    /** (property, declared type) of every choice and switch, sorted. */
    std::vector<std::pair<LV2_URID, LV2_URID>> typed;

    LV2_URID declaredType(LV2_URID key) const
    {
        const auto at = std::lower_bound(typed.begin(), typed.end(), std::make_pair(key, LV2_URID(0)));
        return at != typed.end() && at->first == key ? at->second : 0;
    }
};

/** Handle -> Instance for every live instance of the process. A slot is
    claimed by a compare-exchange on its key; the value is written before
    the key is published. More live instances than slots run untyped. */
class Table
{
public:
    void add(LV2_Handle handle, Instance* instance)
    {
        for (auto& slot : slots)
        {
            LV2_Handle expected = nullptr;
            if (slot.key.load(std::memory_order_relaxed) == nullptr &&
                slot.claim.compare_exchange_strong(expected, handle))
            {
                slot.value = instance;
                slot.key.store(handle, std::memory_order_release);
                return;
            }
        }
        delete instance;
    }

    Instance* find(LV2_Handle handle) const
    {
        for (auto& slot : slots)
            if (slot.key.load(std::memory_order_acquire) == handle)
                return slot.value;
        return nullptr;
    }

    void remove(LV2_Handle handle)
    {
        for (auto& slot : slots)
            if (slot.key.load(std::memory_order_acquire) == handle)
            {
                slot.key.store(nullptr, std::memory_order_release);
                delete slot.value;
                slot.value = nullptr;
                slot.claim.store(nullptr, std::memory_order_release);
                return;
            }
    }

private:
    struct Slot
    {
        std::atomic<LV2_Handle> claim{nullptr}, key{nullptr};
        Instance* value = nullptr;
    };
    std::array<Slot, 512> slots;
};

Table& table()
{
    static Table instances;
    return instances;
}

const LV2_URID_Map* findMap(const LV2_Feature* const* features)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*>((*f)->data);
    return nullptr;
}

/** The atom type the bundle's description declares for a parameter: a
    switch is a Bool, a choice an Int, everything else the wrapper's Float
    (the rule the Turtle mending follows). */
LV2_URID declaredType(const juce::AudioProcessorParameter& p, const Instance& i)
{
    const int steps = p.getNumSteps();
    if (!p.isDiscrete() || steps < 2 || steps >= 1000)
        return 0;
    return p.isBoolean() ? i.boolType : i.intType;
}

Instance* describe(juce::AudioProcessor& processor, const LV2_URID_Map& map)
{
    auto* i = new Instance;
    i->processor = &processor;
    auto id = [&map](const char* uri) { return map.map(map.handle, uri); };
    i->sequence = id(LV2_ATOM__Sequence);
    i->object = id(LV2_ATOM__Object);
    i->blank = id(LV2_ATOM__Blank);
    i->set = id(LV2_PATCH__Set);
    i->property = id(LV2_PATCH__property);
    i->value = id(LV2_PATCH__value);
    i->urid = id(LV2_ATOM__URID);
    i->floatType = id(LV2_ATOM__Float);
    i->intType = id(LV2_ATOM__Int);
    i->boolType = id(LV2_ATOM__Bool);
    // The wrapper's ports: audio inputs, audio outputs, then the atom input
    // and the atom output.
    i->outputPort = (uint32_t) (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels() + 1);
    for (auto* p : processor.getParameters())
    {
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(p);
        const auto type = withId != nullptr ? declaredType(*p, *i) : 0;
        if (type == 0)
            continue;
        const auto uri = juce::String(JucePlugin_LV2URI) + ":" + juce::URL::addEscapeChars(withId->paramID, true);
        i->typed.emplace_back(id(uri.toRawUTF8()), type);
    }
    std::sort(i->typed.begin(), i->typed.end());
    return i;
}

/** Rewrites, in place, each patch:Set of a choice or switch that carries a
    Float into the declared Int or Bool. */
void typeValues(const Instance& i)
{
    const auto* out = i.output;
    if (out == nullptr || out->atom.type != i.sequence)
        return;
    LV2_ATOM_SEQUENCE_FOREACH(out, event)
    {
        if (event->body.type != i.object && event->body.type != i.blank)
            continue;
        const auto* message = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (message->body.otype != i.set)
            continue;
        const LV2_Atom* key = nullptr;
        const LV2_Atom* number = nullptr;
        lv2_atom_object_get(message, i.property, &key, i.value, &number, 0);
        if (key == nullptr || number == nullptr || key->type != i.urid || number->type != i.floatType ||
            number->size != sizeof(float))
            continue;
        const auto type = i.declaredType(reinterpret_cast<const LV2_Atom_URID*>(key)->body);
        if (type == 0)
            continue;
        auto* atom = const_cast<LV2_Atom*>(number);
        auto* body = reinterpret_cast<LV2_Atom_Float*>(atom);
        const float plain = body->body;
        const int32_t whole = type == i.boolType ? (plain >= 0.5f ? 1 : 0) : (int32_t) std::lround(plain);
        atom->type = type;
        std::memcpy(&body->body, &whole, sizeof(whole));
    }
}

/** Holds the plug-in's message thread still for a call from the host's
    thread: JUCE and the plug-in's message thread are kept alive (started,
    for the first instance of the process), so that the wrapper never stops
    that thread while the lock is held (stopping waits for the thread), and
    the message manager's lock is taken, which waits until the message
    thread is between two callbacks. On the message thread itself (a host
    driving the plug-in's interface makes its own thread that) the lock is
    taken at once. */
class OnMessageThread
{
public:
    OnMessageThread() { lock.emplace(); }
    ~OnMessageThread() { lock.reset(); }

private:
    juce::ScopedJuceInitialiser_GUI framework;
#if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
#endif
    std::optional<juce::MessageManagerLock> lock;
};

const LV2_Descriptor* wrapped()
{
    static const LV2_Descriptor* inner = juceLv2Descriptor(0);
    return inner;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    LV2_Handle handle = nullptr;
    juce::AudioProcessor* processor = nullptr;
    {
        const OnMessageThread held;
        lastMadeProcessor = nullptr;
        handle = wrapped()->instantiate(wrapped(), rate, bundle, features);
        processor = lastMadeProcessor;
        lastMadeProcessor = nullptr;
    }
    const auto* map = findMap(features);
    if (handle != nullptr && processor != nullptr && map != nullptr)
        table().add(handle, describe(*processor, *map));
    return handle;
}

void connect(LV2_Handle handle, uint32_t port, void* data)
{
    wrapped()->connect_port(handle, port, data);
    if (auto* i = table().find(handle); i != nullptr && port == i->outputPort)
        i->output = static_cast<const LV2_Atom_Sequence*>(data);
}

void activate(LV2_Handle handle)
{
    const OnMessageThread held;
    wrapped()->activate(handle);
    if (auto* i = table().find(handle))
        rezazu::statereplacement::announceParameterValues(*i->processor);
}

void run(LV2_Handle handle, uint32_t frames)
{
    wrapped()->run(handle, frames);
    if (const auto* i = table().find(handle))
        typeValues(*i);
}

void deactivate(LV2_Handle handle)
{
    wrapped()->deactivate(handle);
}

void cleanup(LV2_Handle handle)
{
    table().remove(handle);
    const OnMessageThread held;
    wrapped()->cleanup(handle);
}

const LV2_State_Interface* wrappedState()
{
    static const auto* inner = static_cast<const LV2_State_Interface*>(wrapped()->extension_data(LV2_STATE__interface));
    return inner;
}

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                      const LV2_Feature* const* features)
{
    const OnMessageThread held;
    return wrappedState()->save(handle, store, state, flags, features);
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         uint32_t flags, const LV2_Feature* const* features)
{
    const OnMessageThread held;
    return wrappedState()->restore(handle, retrieve, state, flags, features);
}

const void* extensionData(const char* uri)
{
    if (std::strcmp(uri, LV2_STATE__interface) == 0 && wrappedState() != nullptr)
    {
        static const LV2_State_Interface state{save, restore};
        return &state;
    }
    return wrapped()->extension_data(uri);
}
} // namespace
} // namespace rezazu::plugin

// LV2_SYMBOL_EXPORT gives the C linkage and the default visibility.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    using namespace rezazu::plugin;
    if (index != 0 || wrapped() == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor{wrapped()->URI, instantiate, connect, activate, run,
                                           deactivate,     cleanup,     extensionData};
    return &descriptor;
}
