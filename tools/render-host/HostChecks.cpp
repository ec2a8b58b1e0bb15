/*
 * Runs a named check against a plug-in bundle by acting as a host: it loads the plug-in, sets
 * parameters, runs blocks of silence, saves and restores states, then compares what the host reads
 * with what the plug-in stored. runCheck picks the check and, for the four implemented here,
 * builds one Session, which makes the instances and works out the value a setting should end as.
 * Differences go to a Findings, so a check carries on after one; fail is for conditions that leave
 * nothing to compare. Values reach the plug-in and come back only while blocks run, so a run
 * follows each change before anything is read or saved.
 */
#include "HostChecks.h"
#include "EditorCheck.h"
#include "Lv2MessageCheck.h"

#include "HostedPlugin.h"
#include "tools/common/AudioFiles.h"
#include "tools/common/StateEdits.h"

#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <set>

namespace rezazu::host
{
namespace
{
using Instance = std::unique_ptr<juce::AudioPluginInstance>;

/** Which parameters the plug-in itself reported to the host while it ran
    (an LV2 plug-in reports values through its output events). */
struct Reports : juce::AudioProcessorParameter::Listener
{
    // Registers with every parameter of the instance and unregisters in the destructor, so the
    // instance must outlive this object: declare it after the instance it watches.
    explicit Reports(juce::AudioPluginInstance& p)
        : plugin(p)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener(this);
    }
    ~Reports() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener(this);
    }
    // The check's own setValueNotifyingHost calls reach this listener too. Counting only while
    // running is true, which Session::run sets around its blocks, leaves those out.
    void parameterValueChanged(int index, float) override
    {
        if (running)
            reported.insert(index);
    }
    void parameterGestureChanged(int, bool) override {}

    juce::AudioPluginInstance& plugin;
    bool running = false;
    std::set<int> reported;
};

/** id -> value of every PARAM child of the plug-in's blob (see
    rezazu::tools::parameterValues); empty for an unreadable blob. */
std::map<juce::String, juce::String> blobValues(const juce::MemoryBlock& blob)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int) blob.getSize()))
        return rezazu::tools::parameterValues(*xml);
    return {};
}

// Compares two saved values as numbers, so "1" and "1.0" agree. Text without a number parses as 0,
// so both sides must contain a digit, or a marker such as "(none)" would equal "0". The tolerance
// is 1e-6 up to a magnitude of 1 and grows with the first value beyond it: 0.001 at 1000.
bool sameNumber(const juce::String& a, const juce::String& b)
{
    const double x = a.getDoubleValue(), y = b.getDoubleValue();
    return a.containsAnyOf("0123456789") && b.containsAnyOf("0123456789") &&
           std::abs(x - y) <= 1.0e-6 * juce::jmax(1.0, std::abs(x));
}

// Holds what the checks share: the options, the plug-in format, the parameter texts and the format
// manager that loads instances. Each create gives a fresh instance owned by the caller.
class Session
{
public:
    explicit Session(const CheckOptions& o)
        : options(o)
        , lv2(rezazu::tools::commandLineFile(o.plugin).getFileExtension() == ".lv2")
        , texts(o.plugin)
    {
        formats.addDefaultFormats();
    }

    /** Instantiated as a DAW inserts a plug-in: stereo, real time. */
    Instance create(const juce::String& path = {})
    {
        // An empty path means the plug-in under test; the metadata check passes its reference
        // bundle instead.
        auto p = load(formats, path.isEmpty() ? options.plugin : path, options.rate, options.block);
        useStereo(*p);
        p->setNonRealtime(false);
        return p;
    }

    Instance createPrepared()
    {
        auto p = create();
        p->prepareToPlay(options.rate, options.block);
        return p;
    }

    /** A session reload: a new instance restores the state, then prepares. */
    Instance reload(const juce::MemoryBlock& state)
    {
        // The state goes in before prepareToPlay, unlike a restore into a running instance, so the
        // two restore paths are exercised separately.
        auto p = create();
        p->setStateInformation(state.getData(), (int) state.getSize());
        p->prepareToPlay(options.rate, options.block);
        return p;
    }

    /** Two blocks of silence (values reach the host with the first). */
    void run(juce::AudioPluginInstance& p, Reports* reports = nullptr)
    {
        // processBlock reads its input from and writes its output to the same buffer, so it needs
        // as many channels as the larger side, and at least two.
        juce::AudioBuffer<float> block(juce::jmax(2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()),
                                       options.block);
        juce::MidiBuffer midi;
        if (reports != nullptr)
        {
            // Emptied first, so the set holds just the parameters reported during this run and
            // stays readable until the next run that is given the same Reports.
            reports->reported.clear();
            reports->running = true;
        }
        for (int i = 0; i < 2; ++i)
        {
            // Cleared for each block, since the previous one left the plug-in's output in the
            // buffer that now serves as input.
            block.clear();
            p.processBlock(block, midi);
        }
        if (reports != nullptr)
            reports->running = false;
    }

    static juce::MemoryBlock state(juce::AudioPluginInstance& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation(block);
        return block;
    }

    // The plug-in's own data taken out of the host's state; the format flag is passed along to
    // tell how the host wrapped it.
    juce::MemoryBlock blob(juce::AudioPluginInstance& p) const { return pluginBlobOf(state(p), lv2); }

    /** The plug-in's parameter IDs, as its own saved state lists them. */
    juce::StringArray parameterIds()
    {
        // Taken from a fresh instance. The IDs come out of a std::map, so they are sorted and
        // unique, which gives the seeded random runs the same starting order each time.
        auto p = createPrepared();
        juce::StringArray ids;
        for (const auto& [id, value] : blobValues(blob(*p)))
            ids.add(id);
        if (ids.isEmpty())
            fail("the plug-in's saved state lists no parameters");
        return ids;
    }

    // Finds a parameter by ID in the given instance. The dereference relies on fail not returning.
    juce::AudioProcessorParameter& parameter(juce::AudioPluginInstance& p, const juce::String& id)
    {
        auto* found = findParameter(p, id);
        if (found == nullptr)
            fail("the host does not show parameter " + id);
        return *found;
    }

    /** The normalised value the plug-in ends up with when the host sets v:
        JUCE's LV2 host sends an integer parameter's plain value truncated
        and a boolean one as v > 0.5; VST3 hands v to the plug-in, which
        takes the nearest step. */
    float received(juce::AudioProcessorParameter& p, float v) const
    {
        // A continuous value is passed on as it is; any snapping to a grid is left to the caller's
        // tolerance.
        if (!p.isDiscrete())
            return v;
        if (const auto* description = texts.lv2(p); lv2 && description != nullptr)
        {
            // For a range of 0 to 3, v = 0.47 gives the plain value 1.41, truncated to 1 and
            // returned as 1/3, whereas rounding v = 0.9 (2.7) would give 3 and truncation gives 2.
            // A switch from 0 to 1 at exactly 0.5 stays off, because the test is a strict "greater
            // than".
            const float span = description->maximum - description->minimum;
            const float plain = description->minimum + v * span;
            const float sent = p.isBoolean() ? (plain > 0.5f ? 1.0f : 0.0f) : std::trunc(plain);
            return (sent - description->minimum) / span;
        }
        // At least two steps, so that the divisions by steps - 1 below never divide by zero.
        const int steps = juce::jmax(2, p.getNumSteps());
        // Exactly between two steps the plug-in's own parameter decides: a
        // JUCE switch turns on from 0.5, a JUCE choice rounds halves to even.
        const auto choices = texts.choices(p);
        // Switches and two-way choices both have two steps, so the texts tell them apart. It
        // matters at v = 0.5: the switch goes to 1, the choice to 0. With six choices 0.5 is
        // position 2.5, which becomes 2 and returns 0.4.
        const bool isSwitch = steps == 2 && choices.size() == 2 && choices[0] == "Off" && choices[1] == "On";
        const float position = v * (float) (steps - 1);
        const float step = isSwitch ? std::round(position) : (float) juce::roundToInt(position);
        return step / (float) (steps - 1);
    }

    // A reference, so the caller's options must outlive the session.
    const CheckOptions& options;
    const bool lv2;
    ParameterTexts texts;

private:
    juce::AudioPluginFormatManager formats;
};

// Applied where a continuous parameter is compared with the unrounded value the host set; discrete
// ones must match to 1e-6.
constexpr float continuousTolerance = 0.005f; // half a step of the coarsest continuous grid

// Compares three readings for each parameter: the value expected from what was set, the host's
// value after restoring into the running instance, and its value in a new instance loaded from the
// same state.
bool checkHostValues(Session& s)
{
    Findings f;
    const auto ids = s.parameterIds();
    auto a = s.createPrepared();
    Reports reports(*a);

    // Does nothing for other formats, as only LV2 is held to reporting its values. Indices are
    // looked up in the instance the Reports watches.
    auto expectReported = [&](Reports& r, const juce::String& when)
    {
        if (!s.lv2)
            return;
        for (const auto& id : ids)
            f.expect(r.reported.count(s.parameter(r.plugin, id).getParameterIndex()) == 1,
                     "the plug-in did not report " + id + " " + when);
    };

    // Runs before the defaults are compared, so that the host has received the plug-in's initial
    // values.
    s.run(*a, &reports);
    for (const auto& id : ids)
    {
        auto& p = s.parameter(*a, id);
        f.expect(std::abs(p.getValue() - p.getDefaultValue()) < 1.0e-4f,
                 "after instantiation the host reads " + id + " = " + juce::String(p.getValue()) + ", default " +
                     juce::String(p.getDefaultValue()));
    }
    expectReported(reports, "after instantiation");

    // A fixed seed, so a failing round can be repeated.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (int round = 0; round < 5; ++round)
    {
        // Random values in random order; the first round puts every value
        // between steps, the second everything at 0.5.
        auto order = ids;
        std::shuffle(order.begin(), order.end(), random);
        std::map<juce::String, float> expected;
        for (const auto& id : order)
        {
            auto& p = s.parameter(*a, id);
            const float v = round == 0 ? 0.47f : round == 1 ? 0.5f : any(random);
            p.setValueNotifyingHost(v);
            // Momentary switches are saved as off, so 0 is expected whatever was set.
            expected[id] = s.options.momentary.contains(id) ? 0.0f : s.received(p, v);
        }
        // The values must have reached the plug-in before its state is taken.
        s.run(*a);
        const auto saved = Session::state(*a);

        // Moves the parameters to other values first; otherwise a restore that did nothing would
        // still read back correctly.
        std::shuffle(order.begin(), order.end(), random);
        for (const auto& id : order)
            s.parameter(*a, id).setValueNotifyingHost(round == 0 ? 0.9f : any(random));
        s.run(*a);

        // The same state takes both routes: into the instance that is already running, and into a
        // new one.
        a->setStateInformation(saved.getData(), (int) saved.getSize());
        s.run(*a, &reports);
        auto b = s.reload(saved);
        Reports reloaded(*b);
        s.run(*b, &reloaded);
        const auto when = "(round " + juce::String(round) + ")";
        for (const auto& id : ids)
        {
            const float restored = s.parameter(*a, id).getValue();
            auto& p = s.parameter(*b, id);
            const float tolerance = p.isDiscrete() ? 1.0e-6f : continuousTolerance;
            // Both routes start from identical data, so they must agree to 1e-6 even for
            // continuous parameters. The wider tolerance is only for the comparison with the value
            // that was set.
            f.expect(std::abs(restored - p.getValue()) < 1.0e-6f, "after a restore the host reads " + id + " = " +
                                                                      juce::String(restored) + ", after a reload " +
                                                                      juce::String(p.getValue()) + " " + when);
            f.expect(std::abs(p.getValue() - expected[id]) < tolerance,
                     "the host reads " + id + " = " + juce::String(p.getValue()) + ", the state held " +
                         juce::String(expected[id]) + " " + when);
        }
        expectReported(reports, "after a state restore " + when);
        expectReported(reloaded, "after a session reload " + when);
    }
    return f.ok;
}

// Decodes the blob to XML, removes the entries in drop, takes the value from those in strip and
// encodes it again. An unreadable blob ends the check, since there would be nothing to edit.
juce::MemoryBlock editedBlob(const juce::MemoryBlock& blob, const juce::StringArray& drop,
                             const juce::StringArray& strip)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int) blob.getSize());
    if (xml == nullptr)
        fail("the plug-in's state is not readable");
    rezazu::tools::dropOrStripParameters(*xml, drop, strip);
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(*xml, out);
    return out;
}

// Saves one set of values, moves the plug-in to a second, then restores an edited copy of the
// first. Each parameter then shows by its value whether it was restored, kept or set to its
// default.
bool checkUnmentioned(Session& s)
{
    Findings f;
    const auto ids = s.parameterIds();
    const auto defaults = blobValues(s.blob(*s.createPrepared()));
    // The loop below fills the two lists alternately in ID order: of five eligible parameters, the
    // first, third and fifth are dropped and the other two stripped. Momentary and migrated ones
    // stay in the state untouched, because their saved or migrated values are fixed and would not
    // follow the keep or default rule.
    juce::StringArray drop, strip;
    for (const auto& id : ids)
        if (!s.options.momentary.contains(id) && !s.options.migrated.contains(id))
            (drop.size() <= strip.size() ? drop : strip).add(id);

    // A map cannot hold an ID twice, so repeated and valueless entries are recognised by the
    // "(twice)" and "(none)" markers in place of a value. An unreadable blob gives an empty map
    // and fails on the count.
    auto everyValueOnce = [&](const std::map<juce::String, juce::String>& values, const juce::String& when)
    {
        f.expect(values.size() == (size_t) ids.size(), "a state saved " + when + " lists " +
                                                           juce::String((int) values.size()) + " parameters, not " +
                                                           juce::String(ids.size()));
        for (const auto& [id, value] : values)
            f.expect(value != "(none)" && value != "(twice)", "a state saved " + when + " holds " + id + " " + value);
    };
    everyValueOnce(defaults, "after instantiation");

    std::mt19937 random(99);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    auto a = s.createPrepared();
    auto setAll = [&]
    {
        for (const auto& id : ids)
            s.parameter(*a, id).setValueNotifyingHost(any(random));
        s.run(*a);
    };
    // Called again after saving, so the saved and live values differ and a kept value can be told
    // from a restored one.
    setAll();
    const auto saved = Session::state(*a);
    const auto savedValues = blobValues(pluginBlobOf(saved, s.lv2));
    // The edited blob goes back into the saved host state, so the restore takes the host's usual
    // path.
    const auto edited = withPluginBlob(saved, s.lv2, editedBlob(pluginBlobOf(saved, s.lv2), drop, strip));

    setAll();
    // Read from the plug-in's own state just before the restore, in the same plain form as the
    // other two sets.
    const auto live = blobValues(s.blob(*a));
    a->setStateInformation(edited.getData(), (int) edited.getSize());
    s.run(*a);
    const auto after = blobValues(s.blob(*a));
    everyValueOnce(after, "after restoring a partial state");
    for (const auto& id : ids)
    {
        // With a saved value of 0.2, a live one of 0.7 and a default of 0.5, a dropped parameter
        // must read 0.7, a stripped one 0.5 and an untouched one 0.2.
        const auto& wanted = drop.contains(id)    ? live.at(id)
                             : strip.contains(id) ? defaults.at(id)
                                                  : savedValues.at(id);
        const auto why = drop.contains(id)    ? "not mentioned, so it keeps its value"
                         : strip.contains(id) ? "given without a value, so it takes its default"
                                              : "restored";
        f.expect(after.count(id) == 1 && sameNumber(after.at(id), wanted),
                 id + " is " + (after.count(id) == 1 ? after.at(id) : "missing") + ", expected " + wanted + " (" + why +
                     ")");
    }

    // The host reads what the plug-in now holds: what a reload of its state gives.
    auto b = s.reload(Session::state(*a));
    // The new instance has only the saved state to go by, so a difference from it shows that the
    // host's view of the first instance did not follow the partial restore.
    s.run(*b);
    for (const auto& id : ids)
        f.expect(std::abs(s.parameter(*a, id).getValue() - s.parameter(*b, id).getValue()) < 1.0e-6f,
                 "after the partial restore the host reads " + id + " = " +
                     juce::String(s.parameter(*a, id).getValue()) + ", the plug-in holds " +
                     juce::String(s.parameter(*b, id).getValue()));
    everyValueOnce(blobValues(s.blob(*b)), "after reloading a partial state");
    return f.ok;
}

// Takes each text of each choice through the host: text to normalised value, into the plug-in, out
// through its saved state, then back to text in a reloaded instance.
bool checkChoices(Session& s)
{
    Findings f;
    // Counted so that a plug-in in which no parameter qualifies fails instead of passing with
    // nothing tested.
    int checked = 0;
    auto a = s.createPrepared();
    for (const auto& id : s.parameterIds())
    {
        auto& p = s.parameter(*a, id);
        const auto texts = s.texts.choices(p);
        // Only parameters with three or more texts count as choices here; two-way ones are passed
        // over.
        if (p.isBoolean() || texts.size() < 3)
            continue;
        ++checked;
        f.expect(texts.size() == p.getNumSteps(),
                 id + " has " + juce::String(texts.size()) + " texts for " + juce::String(p.getNumSteps()) + " steps");
        for (int i = 0; i < texts.size(); ++i)
        {
            // A negative result means the text has no value. It is reported, then raised to 0 so
            // that the remaining steps still get a value in range.
            const float v = s.texts.valueForText(p, texts[i]);
            f.expect(v >= 0.0f, "no value for " + id + " text " + texts[i]);
            p.setValueNotifyingHost(juce::jmax(0.0f, v));
            s.run(*a);
            const auto saved = Session::state(*a);
            const auto values = blobValues(pluginBlobOf(saved, s.lv2));
            // The state stores a choice as its index. The integer comparison alone would accept
            // 1.5 as 1 or a text without digits as 0; sameNumber rules both out.
            f.expect(values.count(id) == 1 && values.at(id).getIntValue() == i &&
                         sameNumber(values.at(id), juce::String(i)),
                     "choosing " + id + " = " + texts[i] + " gives the plug-in " +
                         (values.count(id) == 1 ? values.at(id) : "nothing") + ", not " + juce::String(i));
            auto b = s.reload(saved);
            s.run(*b);
            const auto back = s.texts.currentText(s.parameter(*b, id));
            f.expect(back == texts[i], id + " chosen as " + texts[i] + " reads back as " + back + " after a reload");
        }
    }
    f.expect(checked > 0, "the plug-in has no choice parameter to check");
    return f.ok;
}

// Compares descriptions rather than behaviour: each parameter in the reference's saved state is
// looked up by ID in the LV2 description, then checked by kind as a switch, a choice or a
// continuous range.
bool checkMetadata(Session& s)
{
    Findings f;
    if (!s.lv2 || s.options.reference.isEmpty())
        fail("the metadata check reads an LV2 bundle against its VST3 (--reference)");
    const auto described = readLv2Parameters(rezazu::tools::commandLineFile(s.options.plugin));
    auto reference = s.create(s.options.reference);
    // The session's own texts belong to the LV2 bundle, so the reference needs its own.
    const ParameterTexts referenceTexts(s.options.reference);
    reference->prepareToPlay(s.options.rate, s.options.block);
    // The flag is false because this state comes from the VST3 reference, although the session
    // itself is LV2.
    const auto ids = blobValues(pluginBlobOf(Session::state(*reference), false));
    // Equal counts, together with the search for each ID below, also rule out surplus or duplicate
    // entries in the bundle.
    f.expect(described.size() == ids.size(), "the LV2 bundle describes " + juce::String((int) described.size()) +
                                                 " parameters, the plug-in has " + juce::String((int) ids.size()));
    for (const auto& [id, unused] : ids)
    {
        // The init capture gives the lambda an ordinary name for id, a structured binding, which
        // C++17 does not let a lambda capture directly.
        const auto match =
            std::find_if(described.begin(), described.end(), [&wanted = id](const auto& d) { return d.id == wanted; });
        if (match == described.end())
        {
            f.expect(false, "the LV2 bundle does not describe " + id);
            continue;
        }
        const auto& d = *match;
        auto* p = findParameter(*reference, id);
        if (p == nullptr)
            fail("the VST3 has no parameter " + id);
        f.expect(d.label == p->getName(1024), id + " is labelled " + d.label + ", named " + p->getName(1024));
        f.expect(d.hasDefault, id + " has no default");
        // JUCE's VST3 host tells switches and choices only by their steps.
        const int n = p->isDiscrete() ? p->getNumSteps() : 0;
        // (A choice of two is an Int with two scale points.)
        if (n == 2 && d.range != "Int")
        {
            f.expect(d.range == "Bool", id + " is a switch described as " + d.range);
            // The reference's default is normalised, so from 0.5 up it counts as on.
            f.expect(d.defaultValue == (p->getDefaultValue() >= 0.5f ? 1.0f : 0.0f), id + " has the wrong default");
        }
        else if (n >= 2)
        {
            const auto texts = referenceTexts.choices(*p);
            f.expect(d.range == "Int" && d.minimum == 0.0f && d.maximum == (float) (n - 1),
                     id + " is a choice of " + juce::String(n) + " described as " + d.range + " " +
                         juce::String(d.minimum) + ".." + juce::String(d.maximum));
            // Turns the normalised default into an index: with four choices, 1/3 times 3 is index
            // 1.
            f.expect(d.defaultValue == std::round(p->getDefaultValue() * (float) (n - 1)),
                     id + " has the wrong default");
            f.expect((int) d.points.size() == n, id + " has " + juce::String((int) d.points.size()) + " scale points");
            // Stops at the shorter of the two counts, so a wrong number of scale points, already
            // reported above, cannot index past the end.
            for (int i = 0; i < juce::jmin(n, (int) d.points.size()); ++i)
                f.expect(d.points[(size_t) i].value == (float) i && d.points[(size_t) i].label == texts[i],
                         id + " scale point " + d.points[(size_t) i].label + " at " +
                             juce::String(d.points[(size_t) i].value) + ", the plug-in's choice " + juce::String(i) +
                             " is " + texts[i]);
        }
        else
        {
            f.expect(d.range == "Float" && d.minimum < d.maximum, id + " is described as " + d.range);
            // A skewed range maps its plain default through the skew: the
            // plug-in's text of its default then reads the same number.
            const bool linear =
                std::abs((d.defaultValue - d.minimum) / (d.maximum - d.minimum) - p->getDefaultValue()) < 1.0e-4f;
            // In a skewed range of 20 to 20000 with the default 632 at normalised 0.5, the linear
            // position is about 0.03, so the linear test fails. The default's text must then read
            // as 632 to within 1e-4 of the span, about 2.
            const float shown = p->getText(p->getDefaultValue(), 1024).getFloatValue();
            f.expect(linear || std::abs(shown - d.defaultValue) < 1.0e-4f * (d.maximum - d.minimum),
                     id + " has the default " + juce::String(d.defaultValue));
        }
    }
    return f.ok;
}
} // namespace

// Here the list only feeds the message for an unknown name. runCheck compares names itself, so a
// new check has to be added in both places.
juce::StringArray checkNames()
{
    return {"host-values", "unmentioned", "choices", "metadata", "lv2-messages", "lv2-lifetimes", "editor", "screen"};
}

// The first two branches return directly, without the result line printed here for the others. An
// unknown name ends in fail, not in a false result.
bool runCheck(const juce::String& name, const CheckOptions& options)
{
    if (name == "editor")
        return runEditorCheck(options);
    if (name == "screen")
        return runScreenCheck(options);
    // These two get the options alone: no Session is built and no instance is made here.
    if (name == "lv2-messages" || name == "lv2-lifetimes")
    {
        const bool ok = name == "lv2-messages" ? runLv2MessageCheck(options) : runLv2LifetimeCheck(options);
        std::cout << "check " << name << ": " << (ok ? "passed" : "FAILED") << std::endl;
        return ok;
    }
    Session session(options);
    bool ok = false;
    if (name == "host-values")
        ok = checkHostValues(session);
    else if (name == "unmentioned")
        ok = checkUnmentioned(session);
    else if (name == "choices")
        ok = checkChoices(session);
    else if (name == "metadata")
        ok = checkMetadata(session);
    else
        fail("unknown check " + name + " (known: " + checkNames().joinIntoString(", ") + ")");
    std::cout << "check " << name << ": " << (ok ? "passed" : "FAILED") << std::endl;
    return ok;
}
} // namespace rezazu::host
