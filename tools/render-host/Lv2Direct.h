#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rezazu::host
{
/** One LV2 plug-in instance driven through lilv the way small LV2 hosts
    (jalv, Ardour) drive it, without JUCE's LV2 hosting in between: the host
    maps URIDs, connects every port, runs blocks and sends and reads
    patch:Set messages on the plug-in's atom ports itself, so nothing the
    plug-in writes to its output port is hidden or reinterpreted. State is
    saved and restored through lilv (the plug-in's state interface), as
    hosts do for a session, a preset or an undo step.

    Single-threaded: every call on the thread that made the instance. */
class Lv2Direct
{
public:
    /** A numeric value as it travels in a patch:Set: its atom type ("Float",
        "Int", "Bool", "Double", "Long" or the type's URI when it is none of
        these) and the number. */
    struct Value
    {
        juce::String type;
        double number = 0.0;
    };

    /** Messages the plug-in wrote in one run(): every patch:Set by the
        property's URI, in order; a property set twice appears twice. */
    struct Output
    {
        std::vector<std::pair<juce::String, Value>> sets;
        int otherEvents = 0;
    };

    /** Loads the bundle and instantiates its first plug-in at rate with the
        given largest block; fails the program when it cannot. */
    Lv2Direct(const juce::File& bundle, double rate, int maxBlock);
    ~Lv2Direct();

    void activate();
    void deactivate();

    /** Runs one block of silence, first sending the given patch:Set
        messages (property URI -> value) on the input port. */
    Output run(int frames, const std::vector<std::pair<juce::String, Value>>& toSend = {});

    /** The plug-in's state as a host saves it (opaque handle). */
    struct State;
    std::shared_ptr<State> saveState();
    /** Restores a state, between two runs, as a host restores a session
        or loads a preset. */
    void restoreState(const State& state);
    /** Writes a state as an LV2 preset bundle in folder and reads it back
        from the file, as a host saves and loads a user preset. */
    std::shared_ptr<State> throughPresetFile(const State& state, const juce::File& folder);

    /** A second instance of the same plug-in in the same world, for a
        session reload: made, restored from state, then activated. */
    std::unique_ptr<Lv2Direct> reloaded(const State& state);

private:
    struct World;
    Lv2Direct(std::shared_ptr<World> world, double rate, int maxBlock);
    void instantiate();

    std::shared_ptr<World> world;
    double rate;
    int maxBlock;
    struct Instance;
    std::unique_ptr<Instance> instance;
};
} // namespace rezazu::host
