/*
 * Runs an LV2 plug-in directly through lilv, without JUCE's plug-in host, so that its messages and
 * state can be examined exactly. Building an Lv2Direct loads the bundle into a World, creates the
 * instance and connects its ports; activate must come before run. run sends parameter values as
 * patch:Set messages and returns those the plug-in sends back. A saved state can be restored in
 * place, passed through a preset file, or given to a second instance made by reloaded. That
 * instance shares the World, so URIDs mean the same in both.
 */
#include "Lv2Direct.h"

#include "HostedPlugin.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace rezazu::host
{
namespace
{
// 65536 bytes. The same figure sizes both atom buffers, limits the forge and is announced to the
// plug-in as the sequence size, so these stay in step.
constexpr size_t atomBufferBytes = 1 << 16;
} // namespace

/** The lilv world with the bundle loaded, the URID map the host keeps for
    every instance, and the features every instance gets. */
struct Lv2Direct::World
{
    // Ends the program if the bundle yields no plug-in. The feature structures hold this object's
    // address and those of its members, so a World must stay where it was built; Lv2Direct keeps
    // it behind a shared_ptr.
    explicit World(const juce::File& bundleIn, int maxBlock)
        : bundle(bundleIn)
    {
        world = lilv_world_new();
        const auto path = bundle.getFullPathName() + "/";
        LilvNode* bundleNode = lilv_new_file_uri(world, nullptr, path.toRawUTF8());
        lilv_world_load_bundle(world, bundleNode);
        lilv_node_free(bundleNode);
        LilvNode* uri = lilv_new_uri(world, lv2UriOfBundle(bundle).toRawUTF8());
        // The plug-in is owned by the lilv world and is not freed separately. The URI node served
        // only the lookup and can go at once.
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        if (plugin == nullptr)
            fail("lilv finds no plug-in in " + bundle.getFullPathName());

        // LV2 takes C function pointers, so the lambdas capture nothing and get the World back
        // through the handle.
        mapFeature = {this, [](LV2_URID_Map_Handle h, const char* u) { return static_cast<World*>(h)->map(u); }};
        unmapFeature = {this, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<World*>(h)->unmap(id); }};
        blockLength = maxBlock;
        sequenceSize = (int32_t) atomBufferBytes;
        // The options point at the members for their values, so blockLength and sequenceSize are
        // filled in before the plug-in reads them. The zero entry ends the list. options must not
        // grow later, because optionsEntry keeps its data pointer.
        options = {{LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), map(LV2_ATOM__Int),
                    &blockLength},
                   {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), map(LV2_ATOM__Int),
                    &minimumLength},
                   {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), map(LV2_ATOM__Int),
                    &sequenceSize},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        mapEntry = {LV2_URID__map, &mapFeature};
        unmapEntry = {LV2_URID__unmap, &unmapFeature};
        optionsEntry = {LV2_OPTIONS__options, options.data()};
        // This feature has no data. It promises that block lengths stay within the two bounds
        // given in the options, which run has to honour.
        boundedEntry = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        // lilv reads this array up to the null pointer at its end.
        features = {&mapEntry, &unmapEntry, &optionsEntry, &boundedEntry, nullptr};
    }

    ~World() { lilv_world_free(world); }

    // IDs count from 1 because LV2 reserves 0 for "no URID". The first URI gets 1 and is stored at
    // uris[0], the second gets 2. A known URI returns its old ID, and entries are not removed, so
    // an ID keeps its meaning for every instance that shares the World.
    LV2_URID map(const char* uri)
    {
        const auto found = ids.find(uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back(uri);
        return ids[uri] = (LV2_URID) uris.size();
    }

    const char* unmap(LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    // Shortens the atom types to the names that run compares with: the URI ending in "#Float"
    // gives "Float". Types from elsewhere keep their full URI, and an unknown ID gives an empty
    // string.
    juce::String typeName(LV2_URID type) const
    {
        const juce::String uri = unmap(type) != nullptr ? unmap(type) : "";
        return uri.startsWith(LV2_ATOM_PREFIX) ? uri.fromLastOccurrenceOf("#", false, false) : uri;
    }

    juce::File bundle;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map mapFeature{};
    LV2_URID_Unmap unmapFeature{};
    int32_t blockLength = 0, minimumLength = 1, sequenceSize = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapEntry{}, unmapEntry{}, optionsEntry{}, boundedEntry{};
    std::vector<const LV2_Feature*> features;
};

// Sole owner of a LilvState. Copying is deleted because two owners would free the same state
// twice.
struct Lv2Direct::State
{
    explicit State(LilvState* s)
        : state(s)
    {
    }
    ~State() { lilv_state_free(state); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    LilvState* state;
};

/** The instance and the buffers its ports are connected to. */
struct Lv2Direct::Instance
{
    // value is the memory the port is connected to: the plug-in reads or writes it during run, and
    // the state callbacks access it by symbol.
    struct ControlPort
    {
        std::string symbol;
        float value = 0.0f;
        bool input = false;
    };

    LilvInstance* lilv = nullptr;
    bool active = false;
    std::vector<std::vector<float>> audio;
    // Entries for ports that are not control ports keep an empty symbol and input false, so the
    // state callbacks pass over them.
    std::vector<ControlPort> controls; // indexed by port index
    // Stored as 64-bit words because LV2 atoms must be aligned to 8 bytes.
    std::vector<uint64_t> atomIn, atomOut;
    std::vector<uint32_t> atomInPorts, atomOutPorts;
};

Lv2Direct::Lv2Direct(const juce::File& bundle, double rateIn, int maxBlockIn)
    : Lv2Direct(std::make_shared<World>(bundle, maxBlockIn), rateIn, maxBlockIn)
{
}

// Takes an existing World, which lets reloaded skip loading the bundle again. instantiate runs
// last because it uses all three members.
Lv2Direct::Lv2Direct(std::shared_ptr<World> w, double rateIn, int maxBlockIn)
    : world(std::move(w))
    , rate(rateIn)
    , maxBlock(maxBlockIn)
{
    instantiate();
}

// LV2 requires an active instance to be deactivated before it is freed. This happens in the body,
// while the World that provides the plug-in's features is still held.
Lv2Direct::~Lv2Direct()
{
    if (instance->lilv != nullptr)
    {
        deactivate();
        lilv_instance_free(instance->lilv);
    }
}

void Lv2Direct::instantiate()
{
    instance = std::make_unique<Instance>();
    auto& w = *world;
    instance->lilv = lilv_plugin_instantiate(w.plugin, rate, w.features.data());
    if (instance->lilv == nullptr)
        fail("lilv cannot instantiate " + w.bundle.getFullPathName());

    LilvNode* audioClass = lilv_new_uri(w.world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(w.world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(w.world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(w.world, LV2_CORE__InputPort);
    const uint32_t ports = lilv_plugin_get_num_ports(w.plugin);
    // Sized before the loop because the plug-in keeps the address of each control's value; growing
    // the vector later would move the values away from it.
    instance->controls.resize(ports);
    instance->audio.reserve(ports);
    instance->atomIn.assign(atomBufferBytes / sizeof(uint64_t), 0);
    instance->atomOut.assign(atomBufferBytes / sizeof(uint64_t), 0);
    for (uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, i);
        const bool input = lilv_port_is_a(w.plugin, port, inputClass);
        if (lilv_port_is_a(w.plugin, port, audioClass))
        {
            // Each channel holds maxBlock samples, so run must not be asked for more frames than
            // that.
            instance->audio.emplace_back((size_t) maxBlock, 0.0f);
            lilv_instance_connect_port(instance->lilv, i, instance->audio.back().data());
        }
        else if (lilv_port_is_a(w.plugin, port, controlClass))
        {
            auto& control = instance->controls[i];
            control.symbol = lilv_node_as_string(lilv_port_get_symbol(w.plugin, port));
            control.input = input;
            LilvNode* defaultValue = nullptr;
            // Only the default is requested; minimum and maximum are passed as null. The returned
            // node is ours to free, and a port without a default starts at 0.
            lilv_port_get_range(w.plugin, port, &defaultValue, nullptr, nullptr);
            control.value = defaultValue != nullptr ? lilv_node_as_float(defaultValue) : 0.0f;
            lilv_node_free(defaultValue);
            lilv_instance_connect_port(instance->lilv, i, &control.value);
        }
        else if (lilv_port_is_a(w.plugin, port, atomClass))
        {
            (input ? instance->atomInPorts : instance->atomOutPorts).push_back(i);
            lilv_instance_connect_port(instance->lilv, i,
                                       input ? instance->atomIn.data() : instance->atomOut.data());
        }
    }
    for (LilvNode* node : {audioClass, controlClass, atomClass, inputClass})
        lilv_node_free(node);
    // There is one input and one output buffer, and run fills and reads just these. A second port
    // of either direction would share its buffer with the first.
    if (instance->atomInPorts.size() != 1 || instance->atomOutPorts.size() != 1)
        fail("the plug-in does not have one atom input and one atom output port");
}

// The flag makes repeated calls harmless and keeps activate and deactivate paired, as LV2 demands.
void Lv2Direct::activate()
{
    if (!instance->active)
        lilv_instance_activate(instance->lilv);
    instance->active = true;
}

void Lv2Direct::deactivate()
{
    if (instance->active)
        lilv_instance_deactivate(instance->lilv);
    instance->active = false;
}

// Writes toSend into the input sequence, runs one block on silent audio and sorts the output
// events into patch:Set messages and a count of the rest. The instance must be active and frames
// no larger than maxBlock.
Lv2Direct::Output Lv2Direct::run(int frames, const std::vector<std::pair<juce::String, Value>>& toSend)
{
    auto& w = *world;
    const LV2_URID patchSet = w.map(LV2_PATCH__Set), property = w.map(LV2_PATCH__property),
                  value = w.map(LV2_PATCH__value), object = w.map(LV2_ATOM__Object),
                  blank = w.map(LV2_ATOM__Blank);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &w.mapFeature);
    // Writing starts at the beginning of the buffer, so events of the previous call are replaced.
    // With nothing to send the plug-in still gets a valid, empty sequence.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(instance->atomIn.data()), atomBufferBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    for (const auto& [uri, v] : toSend)
    {
        // All messages carry frame 0 and so apply from the start of the block, in the order of
        // toSend.
        lv2_atom_forge_frame_time(&forge, 0);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge, &frame, 0, patchSet);
        lv2_atom_forge_key(&forge, property);
        lv2_atom_forge_urid(&forge, w.map(uri.toRawUTF8()));
        lv2_atom_forge_key(&forge, value);
        // The type names are those typeName returns, so a Value received from run can be sent
        // again. "Int" drops the fraction, 2.7 becoming 2, and any name not tested here is sent as
        // a float.
        if (v.type == "Int")
            lv2_atom_forge_int(&forge, (int32_t) v.number);
        else if (v.type == "Bool")
            lv2_atom_forge_bool(&forge, v.number != 0.0);
        else if (v.type == "Double")
            lv2_atom_forge_double(&forge, v.number);
        else
            lv2_atom_forge_float(&forge, (float) v.number);
        // Closes this object. If it stayed open, the bytes of the next event would be added to its
        // size.
        lv2_atom_forge_pop(&forge, &frame);
    }
    lv2_atom_forge_pop(&forge, &sequence);

    // An output sequence port is handed over as an empty chunk of its capacity.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(instance->atomOut.data());
    // Has to be set anew for each run, because the plug-in overwrites type and size with those of
    // its output. The size excludes the 8-byte atom header: 65536 - 8 = 65528.
    out->atom.type = w.map(LV2_ATOM__Chunk);
    out->atom.size = (uint32_t) (atomBufferBytes - sizeof(LV2_Atom));

    // Inputs and outputs are cleared alike, so the plug-in hears silence and no samples remain
    // from the last block.
    for (auto& channel : instance->audio)
        std::fill(channel.begin(), channel.end(), 0.0f);
    lilv_instance_run(instance->lilv, (uint32_t) frames);

    Output result;
    // The type is still Chunk if the plug-in wrote no sequence; there are then no events to read.
    if (out->atom.type != w.map(LV2_ATOM__Sequence))
        return result;
    LV2_ATOM_SEQUENCE_FOREACH(out, event)
    {
        const LV2_Atom* body = &event->body;
        // Blank is the older type for the same object layout, still sent by some plug-ins.
        const bool isObject = body->type == object || body->type == blank;
        const auto* message = reinterpret_cast<const LV2_Atom_Object*>(body);
        if (!isObject || message->body.otype != patchSet)
        {
            ++result.otherEvents;
            continue;
        }
        const LV2_Atom* key = nullptr;
        const LV2_Atom* number = nullptr;
        // Finds both properties in one pass; the 0 ends the argument list. A property that is
        // absent leaves its pointer null, and such a message is counted with the other events.
        lv2_atom_object_get(message, property, &key, value, &number, 0);
        if (key == nullptr || number == nullptr || key->type != w.map(LV2_ATOM__URID))
        {
            ++result.otherEvents;
            continue;
        }
        Value v;
        v.type = w.typeName(number->type);
        // An atom's body follows directly after its header. Type and size must both fit before it
        // is read; otherwise the message is still reported with its type name, and number keeps
        // its initial value.
        const void* data = number + 1;
        if (number->type == w.map(LV2_ATOM__Float) && number->size == sizeof(float))
            v.number = *static_cast<const float*>(data);
        else if (number->type == w.map(LV2_ATOM__Double) && number->size == sizeof(double))
            v.number = *static_cast<const double*>(data);
        else if ((number->type == w.map(LV2_ATOM__Int) || number->type == w.map(LV2_ATOM__Bool)) &&
                 number->size == sizeof(int32_t))
            v.number = *static_cast<const int32_t*>(data);
        else if (number->type == w.map(LV2_ATOM__Long) && number->size == sizeof(int64_t))
            v.number = (double) *static_cast<const int64_t*>(data);
        // The property is named by a URID, turned back into its URI here. An ID the World did not
        // hand out gives an empty string.
        const char* uri = w.unmap(reinterpret_cast<const LV2_Atom_URID*>(key)->body);
        result.sets.emplace_back(uri != nullptr ? juce::String::fromUTF8(uri) : juce::String(), v);
    }
    return result;
}

std::shared_ptr<Lv2Direct::State> Lv2Direct::saveState()
{
    auto& w = *world;
    // lilv calls this to learn the value of a control port by its symbol. It gets a pointer into
    // the live port buffer, or null with size 0 if no input has that symbol.
    auto getPortValue = [](const char* symbol, void* user, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& self = *static_cast<Lv2Direct*>(user);
        for (auto& control : self.instance->controls)
            if (control.input && control.symbol == symbol)
            {
                *size = sizeof(float);
                *type = self.world->map(LV2_ATOM__Float);
                return &control.value;
            }
        *size = 0;
        *type = 0;
        return nullptr;
    };
    // The four null arguments are folders for files belonging to the state; none are offered. The
    // flags ask the plug-in for plain data that does not depend on this machine.
    LilvState* state = lilv_state_new_from_instance(w.plugin, instance->lilv, &w.mapFeature, nullptr, nullptr,
                                                    nullptr, nullptr, getPortValue, this,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, w.features.data());
    if (state == nullptr)
        fail("lilv cannot save the plug-in's state");
    return std::make_shared<State>(state);
}

// Port values go straight into the connected buffers, so the plug-in sees them at its next run.
// Values that are not 32-bit floats are ignored.
void Lv2Direct::restoreState(const State& state)
{
    auto setPortValue = [](const char* symbol, void* user, const void* data, uint32_t size, uint32_t type)
    {
        auto& self = *static_cast<Lv2Direct*>(user);
        if (size != sizeof(float) || type != self.world->map(LV2_ATOM__Float))
            return;
        for (auto& control : self.instance->controls)
            if (control.input && control.symbol == symbol)
                std::memcpy(&control.value, data, sizeof(float));
    };
    lilv_state_restore(state.state, instance->lilv, setPortValue, this, 0, world->features.data());
}

// Writes the state as a preset and reads it back, which shows what survives the trip through
// Turtle. The folder is deleted with everything in it first, so it must be one that can be lost.
// The state passed in stays usable, though it gains a label.
std::shared_ptr<Lv2Direct::State> Lv2Direct::throughPresetFile(const State& state, const juce::File& folder)
{
    auto& w = *world;
    folder.deleteRecursively();
    folder.createDirectory();
    lilv_state_set_label(state.state, "conformance preset");
    // The preset's URI comes from the folder name: folder "a" gives
    // "urn:rezazu:conformance-preset:a". Reading needs the same URI as its subject to find the
    // preset in the file.
    const auto uri = "urn:rezazu:conformance-preset:" + folder.getFileName();
    if (lilv_state_save(w.world, &w.mapFeature, &w.unmapFeature, state.state, uri.toRawUTF8(),
                        folder.getFullPathName().toRawUTF8(), "preset.ttl") != 0)
        fail("lilv cannot write a preset into " + folder.getFullPathName());
    LilvNode* subject = lilv_new_uri(w.world, uri.toRawUTF8());
    LilvState* loaded = lilv_state_new_from_file(w.world, &w.mapFeature, subject,
                                                 folder.getChildFile("preset.ttl").getFullPathName().toRawUTF8());
    lilv_node_free(subject);
    if (loaded == nullptr)
        fail("lilv cannot read the preset it wrote into " + folder.getFullPathName());
    return std::make_shared<State>(loaded);
}

// The state goes into a fresh instance before activation, as when a host reopens a project. The
// copy has its own ports and buffers, and comes back ready for run.
std::unique_ptr<Lv2Direct> Lv2Direct::reloaded(const State& state)
{
    std::unique_ptr<Lv2Direct> copy(new Lv2Direct(world, rate, maxBlock));
    copy->restoreState(state);
    copy->activate();
    return copy;
}
} // namespace rezazu::host
