/*
 * Drives the bundle's plug-in through Lv2Direct and judges it by what run() returns. The parameter
 * list read from the bundle's description ties the helpers together: random whole values are drawn
 * for it, turned into patch:Set messages and later compared with what the plug-in reports. The
 * message check gathers mismatches in a Findings and carries on to the end, while the lifetime
 * check compares no values. Within a round the order matters: set values, save, move away from
 * them, restore, then read the very next block.
 */
#include "Lv2MessageCheck.h"

#include "HostChecks.h"
#include "HostedPlugin.h"
#include "Lv2Direct.h"
#include "tools/common/AudioFiles.h"

#include <cmath>
#include <iostream>
#include <map>
#include <random>

namespace rezazu::host
{
namespace
{
using Values = std::map<juce::String, double>; // parameter URI -> plain value

/** The value as its description types it: an Int or Bool travels as that
    atom type, everything else as a Float. */
Lv2Direct::Value typed(const Lv2Parameter& p, double number)
{
    // A Double or Long range also ends up as Float here, and so does any other range text, both
    // for sending and for the type expected back.
    return {p.range == "Int" || p.range == "Bool" ? p.range : juce::String("Float"), number};
}

/** Every parameter reported exactly once, in its declared type, with the
    expected value (a Float within a thousandth of a unit: the values sent
    are whole numbers, which lie on every step grid the plug-ins use). */
void expectEveryValue(Findings& f, const std::vector<Lv2Parameter>& parameters, const Lv2Direct::Output& out,
                      const Values& expected, const juce::String& when)
{
    // Grouping by URI keeps repeats, so a property set twice shows up as a list of two instead of
    // being overwritten.
    std::map<juce::String, std::vector<Lv2Direct::Value>> reported;
    for (const auto& [uri, value] : out.sets)
        reported[uri].push_back(value);
    int complete = 0;
    for (const auto& p : parameters)
    {
        const auto found = reported.find(p.uri);
        if (found == reported.end())
        {
            f.expect(false, "the plug-in did not report " + p.id + " " + when);
            continue;
        }
        const auto& values = found->second;
        f.expect(values.size() == 1,
                 "the plug-in reported " + p.id + " " + juce::String((int) values.size()) + " times " + when);
        // With repeats the last value is the one judged, since it is what a listening host would
        // be left with; the repeat itself has already failed above.
        const auto& v = values.back();
        const auto declared = typed(p, 0.0).type;
        f.expect(v.type == declared, "the plug-in reported " + p.id + " as " + v.type + ", its description says " +
                                         declared + " " + when);
        // at() throws for a URI that is missing, so the expected values must be built from this
        // same parameter list.
        const double wanted = expected.at(p.uri);
        // A Float held as 7 passes when reported as 7.0005, but an Int or Bool has to match
        // exactly.
        const double tolerance = declared == "Float" ? 1.0e-3 : 0.0;
        const bool right = std::abs(v.number - wanted) <= tolerance;
        f.expect(right, "the plug-in reported " + p.id + " = " + juce::String(v.number) + ", it holds " +
                            juce::String(wanted) + " " + when);
        complete += values.size() == 1 && v.type == declared && right ? 1 : 0;
    }
    // The loop above finds parameters without a report; this one finds reports without a
    // parameter. The lambda copies the URI into its own name because C++17 does not let a lambda
    // capture a structured binding directly.
    for (const auto& [uri, values] : reported)
        f.expect(std::any_of(parameters.begin(), parameters.end(),
                             [&wanted = uri](const auto& p) { return p.uri == wanted; }),
                 "the plug-in reported " + uri + ", which its description does not list, " + when);
    std::cout << when << ": " << complete << " of " << parameters.size() << " parameters reported as held"
              << std::endl;
}

/** Random whole values inside each parameter's range; momentary switches
    stay off (turning one on starts an action rather than setting a value). */
Values randomValues(const std::vector<Lv2Parameter>& parameters, const juce::StringArray& momentary,
                    std::mt19937& random)
{
    Values values;
    for (const auto& p : parameters)
    {
        // Rounding inwards keeps the draw inside the range: -0.5 to 3.7 gives 0 to 3. The range
        // must hold at least one whole number, or the distribution's bounds would be reversed.
        std::uniform_int_distribution<int> any((int) std::ceil(p.minimum), (int) std::floor(p.maximum));
        // A momentary parameter takes no draw from the generator, so changing that list also
        // shifts the values of the parameters after it.
        values[p.uri] = momentary.contains(p.id) ? 0.0 : (double) any(random);
    }
    return values;
}

// Builds one message for each parameter in description order, including those whose value stays
// the same; values must hold every URI, as at() throws otherwise.
std::vector<std::pair<juce::String, Lv2Direct::Value>> messages(const std::vector<Lv2Parameter>& parameters,
                                                                 const Values& values)
{
    std::vector<std::pair<juce::String, Lv2Direct::Value>> result;
    for (const auto& p : parameters)
        result.emplace_back(p.uri, typed(p, values.at(p.uri)));
    return result;
}
} // namespace

bool runLv2MessageCheck(const CheckOptions& options)
{
    const auto bundle = rezazu::tools::commandLineFile(options.plugin);
    if (bundle.getFileExtension() != ".lv2")
        fail("the lv2-messages check drives an LV2 bundle");
    const auto parameters = readLv2Parameters(bundle);
    if (parameters.empty())
        fail("the LV2 bundle describes no parameters");
    Findings f;
    const int block = options.block;

    Values defaults;
    for (const auto& p : parameters)
        defaults[p.uri] = p.defaultValue;

    // The first block after activation must carry the complete report, so nothing may run on this
    // instance before the comparison.
    Lv2Direct a(bundle, options.rate, block);
    a.activate();
    expectEveryValue(f, parameters, a.run(block), defaults, "after instantiation");
    const auto quiet = a.run(block);
    f.expect(quiet.sets.empty(), "the plug-in reported " + juce::String((int) quiet.sets.size()) +
                                     " values in a block where nothing changed");
    // A host that ran a new instance once, to read its latency, and threw
    // that block's messages away, deactivates and activates it (Ardour).
    a.deactivate();
    a.activate();
    expectEveryValue(f, parameters, a.run(block), defaults, "after a host deactivated and activated it");

    // The fixed seed makes each run of the check send the same values, so a failure can be
    // repeated.
    std::mt19937 random(4321);
    const auto presets = juce::File::getSpecialLocation(juce::File::tempDirectory)
                             .getChildFile("rezazu-lv2-messages-" + juce::String(juce::Time::currentTimeMillis()));
    for (int round = 0; round < 3; ++round)
    {
        const auto when = " (round " + juce::String(round) + ")";
        const auto held = randomValues(parameters, options.momentary, random);
        // The reports of this block are dropped: it only brings the plug-in to the values that the
        // state then captures.
        a.run(block, messages(parameters, held));
        const auto state = a.saveState();
        // Moves the plug-in away from the saved values. Without this, a restore that changed
        // nothing but reported the current values would pass.
        a.run(block, messages(parameters, randomValues(parameters, options.momentary, random)));

        a.restoreState(*state);
        expectEveryValue(f, parameters, a.run(block), held, "after a state restore" + when);

        auto b = a.reloaded(*state);
        expectEveryValue(f, parameters, b->run(block), held, "after a session reload" + when);

        const auto preset = a.throughPresetFile(*state, presets.getChildFile(juce::String(round)));
        // The preset holds the same values as the state, so the instance has to be moved away
        // again before loading it.
        a.run(block, messages(parameters, randomValues(parameters, options.momentary, random)));
        a.restoreState(*preset);
        expectEveryValue(f, parameters, a.run(block), held, "after loading a preset file" + when);
    }
    presets.deleteRecursively();
    return f.ok;
}

bool runLv2LifetimeCheck(const CheckOptions& options)
{
    const auto bundle = rezazu::tools::commandLineFile(options.plugin);
    if (bundle.getFileExtension() != ".lv2")
        fail("the lv2-lifetimes check drives an LV2 bundle");
    const auto parameters = readLv2Parameters(bundle);
    const int block = options.block;
    std::mt19937 random(77);

    Lv2Direct first(bundle, options.rate, block);
    // This instance stays alive throughout, as the source from which the others are made with
    // reloaded().
    first.activate();
    first.run(block, messages(parameters, randomValues(parameters, options.momentary, random)));
    const auto state = first.saveState();

    // Every block changes every value, so that the plug-in's own timers
    // (on its message thread) always have work while this thread makes,
    // restores, runs and destroys instances.
    std::vector<std::unique_ptr<Lv2Direct>> live;
    int made = 0, restored = 0, destroyed = 0;
    for (int step = 0; step < 300; ++step)
    {
        live.push_back(first.reloaded(*state));
        ++made;
        for (auto& instance : live)
            instance->run(block, messages(parameters, randomValues(parameters, options.momentary, random)));
        // Reads the current size at each call, so it stays valid as the list grows and shrinks;
        // the list must not be empty, which the push_back above ensures.
        auto pick = [&] { return std::uniform_int_distribution<size_t>(0, live.size() - 1)(random); };
        // The two picks are independent, so an instance may receive its own state or that of
        // another one.
        live[pick()]->restoreState(*live[pick()]->saveState());
        ++restored;
        // The list grows to six and then loses one random instance per step, so old and young
        // instances are destroyed in mixed order.
        if (live.size() > 6)
        {
            live.erase(live.begin() + (std::ptrdiff_t) pick());
            ++destroyed;
        }
    }
    live.clear();
    // The six added are the instances destroyed by clear(): 294 in the loop and 6 here account for
    // the 300 made.
    std::cout << "made " << made << ", restored " << restored << ", destroyed " << destroyed + 6
              << " instances while their timers ran" << std::endl;
    return true;
}
} // namespace rezazu::host
