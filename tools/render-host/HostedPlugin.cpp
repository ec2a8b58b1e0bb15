/*
 * Loads a VST3 or LV2 bundle through JUCE's plug-in hosting and works on the result: stereo buses,
 * parameters set by text, a warm-up block and edits to a saved state. A ParameterTexts built from
 * the same path as the instance lets setParameter turn a text into a normalised value. For LV2 the
 * value labels come from the bundle's Turtle files through lilv, for VST3 from the hosted
 * parameter. The two state functions work on memory blocks alone and need no instance. load and
 * withPluginBlob end the process on failure, while tryLoad and setParameter report to their
 * caller.
 */
#include "HostedPlugin.h"

#include "tools/common/AudioFiles.h"

#include <lilv/lilv.h>

#include <algorithm>
#include <cstring>
#include <iostream>

namespace rezazu::host
{
// std::exit does not unwind the stack, so destructors of locals in the calling functions do not
// run. Callers may rely on it not returning: load and withPluginBlob use their pointers after the
// check without an else branch.
void fail(const juce::String& message)
{
    std::cerr << "render-host: " << message << std::endl;
    std::exit(2);
}

juce::String lv2UriOfBundle(const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile("manifest.ttl").loadFileAsString();
    for (auto& line : juce::StringArray::fromLines(manifest))
        if (line.startsWithChar('<') && line.contains("://"))
            return line.fromFirstOccurrenceOf("<", false, false).upToFirstOccurrenceOf(">", false, false);
    return {};
}

// The extension picks the format, and the comparison is case-sensitive. Results of the matching
// format gather in types, and the first entry is the one instantiated. error is written only on
// the two failing paths.
std::unique_ptr<juce::AudioPluginInstance> tryLoad(juce::AudioPluginFormatManager& formats, const juce::String& path,
                                                   double rate, int block, juce::String& error)
{
    const auto file = rezazu::tools::commandLineFile(path);
    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* format : formats.getFormats())
    {
        if (file.getFileExtension() == ".lv2" && format->getName() == "LV2")
        {
            // JUCE's LV2 host ignores LV2_PATH: load the bundle's folder
            // itself, once per format object (a second search reloads it).
            const auto uri = lv2UriOfBundle(file);
            // LV2 plug-ins are identified by URI rather than by path. The lookup succeeds at once
            // when an earlier load already made the bundle known to this format object, and the
            // folder search below is then skipped.
            format->findAllTypesForFile(types, uri);
            if (types.isEmpty())
            {
                // The search covers the parent folder without recursion, since the bundle is
                // itself a folder in it. The lookup has to be repeated afterwards because the
                // first one ran before the bundle was known.
                format->searchPathsForPlugins(juce::FileSearchPath(file.getParentDirectory().getFullPathName()), false,
                                              false);
                format->findAllTypesForFile(types, uri);
            }
        }
        else if (file.getFileExtension() == ".vst3" && format->getName() == "VST3")
            format->findAllTypesForFile(types, file.getFullPathName());
    }
    if (types.isEmpty())
    {
        error = "no plug-in found in " + file.getFullPathName();
        return nullptr;
    }

    juce::String why;
    auto instance = formats.createPluginInstance(*types[0], rate, block, why);
    if (instance == nullptr)
        error = "cannot load " + file.getFullPathName() + ": " + why;
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> load(juce::AudioPluginFormatManager& formats, const juce::String& path,
                                                double rate, int block)
{
    juce::String error;
    auto instance = tryLoad(formats, path, rate, block, error);
    if (instance == nullptr)
        fail(error);
    return instance;
}

void useStereo(juce::AudioPluginInstance& plugin)
{
    // The layout is changed in a copy and proposed in one call, so the plug-in judges the complete
    // stereo arrangement and not a half-changed one.
    auto layout = plugin.getBusesLayout();
    for (auto& bus : layout.inputBuses)
        bus = juce::AudioChannelSet::stereo();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::stereo();
    plugin.setBusesLayout(layout);
}

// The ID forms differ by format, so the candidates are tried side by side. The separator in front
// of the suffix keeps "gain" from matching "urn:x:outgain" while it still matches "urn:x:gain". A
// parameter that carries no ID can be found by name alone.
bool isParameter(juce::AudioProcessorParameter& hosted, const juce::String& id)
{
    auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(&hosted);
    if (withId == nullptr)
        return false;
    const auto pid = withId->getParameterID();
    // The hash is taken as unsigned and its top bit cleared, which leaves a value from 0 to
    // 2147483647, compared as decimal text.
    const auto vst3Id = juce::String((juce::uint32) id.hashCode() & 0x7fffffffu);
    return pid == id || pid == vst3Id || pid.endsWith(":" + id) || pid.endsWith("#" + id) || pid.endsWith("/" + id);
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& id)
{
    // Two full passes, so that an ID match late in the list wins over a name match early in it.
    // Names are compared without regard to case, IDs exactly.
    for (auto* p : plugin.getParameters())
        if (isParameter(*p, id))
            return p;
    for (auto* p : plugin.getParameters())
        if (p->getName(256).equalsIgnoreCase(id))
            return p;
    return nullptr;
}

// LV2 bundle files, read as hosts read them ---------------------------------

std::vector<Lv2Parameter> readLv2Parameters(const juce::File& bundle)
{
    std::vector<Lv2Parameter> result;
    LilvWorld* world = lilv_world_new();
    // lilv wants a bundle URI that ends in a slash; relative file names in the manifest are
    // resolved against it.
    const auto path = bundle.getFullPathName() + "/";
    LilvNode* bundleNode = lilv_new_file_uri(world, nullptr, path.toRawUTF8());
    lilv_world_load_bundle(world, bundleNode);
    LilvNode* pluginNode = lilv_new_uri(world, lv2UriOfBundle(bundle).toRawUTF8());
    // Loading the bundle reads its manifest; this call follows the plug-in's rdfs:seeAlso links to
    // the files that describe its parameters. Without it the queries below would have only the
    // manifest to search.
    lilv_world_load_resource(world, pluginNode);

    auto uri = [world](const char* text) { return lilv_new_uri(world, text); };
    LilvNode* writable = uri("http://lv2plug.in/ns/ext/patch#writable");
    LilvNode* label = uri("http://www.w3.org/2000/01/rdf-schema#label");
    LilvNode* range = uri("http://www.w3.org/2000/01/rdf-schema#range");
    LilvNode* minimum = uri("http://lv2plug.in/ns/lv2core#minimum");
    LilvNode* maximum = uri("http://lv2plug.in/ns/lv2core#maximum");
    LilvNode* defaultValue = uri("http://lv2plug.in/ns/lv2core#default");
    LilvNode* scalePoint = uri("http://lv2plug.in/ns/lv2core#scalePoint");
    LilvNode* value = uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");

    // Copies the text, because lilv's string belongs to the node and ends with it. A null node
    // gives an empty string.
    auto text = [](const LilvNode* node)
    { return node != nullptr ? juce::String::fromUTF8(lilv_node_as_string(node)) : juce::String(); };
    LilvNodes* parameters = lilv_world_find_nodes(world, pluginNode, writable, nullptr);
    LILV_FOREACH(nodes, i, parameters)
    {
        const LilvNode* p = lilv_nodes_get(parameters, i);
        Lv2Parameter parameter;
        parameter.uri = text(p);
        // The part after the last colon, so "urn:x:gain" gives "gain". isParameter later matches
        // this ID against the hosted parameter's.
        parameter.id = parameter.uri.fromLastOccurrenceOf(":", false, false);
        auto get = [&](LilvNode* predicate) { return lilv_world_get(world, p, predicate, nullptr); };
        // Reads one numeric property and frees its node. found tells a declared value from the
        // fallback, so a default of 0 in the file differs from no default at all.
        auto number = [&](LilvNode* predicate, float fallback, bool* found = nullptr)
        {
            LilvNode* node = get(predicate);
            const float v = node != nullptr ? lilv_node_as_float(node) : fallback;
            if (found != nullptr)
                *found = node != nullptr;
            lilv_node_free(node);
            return v;
        };
        LilvNode* labelNode = get(label);
        parameter.label = text(labelNode);
        lilv_node_free(labelNode);
        LilvNode* rangeNode = get(range);
        parameter.range = text(rangeNode).fromLastOccurrenceOf("#", false, false);
        lilv_node_free(rangeNode);
        parameter.minimum = number(minimum, 0.0f);
        parameter.maximum = number(maximum, 1.0f);
        parameter.defaultValue = number(defaultValue, 0.0f, &parameter.hasDefault);

        LilvNodes* points = lilv_world_find_nodes(world, p, scalePoint, nullptr);
        LILV_FOREACH(nodes, j, points)
        {
            const LilvNode* point = lilv_nodes_get(points, j);
            LilvNode* pointLabel = lilv_world_get(world, point, label, nullptr);
            LilvNode* pointValue = lilv_world_get(world, point, value, nullptr);
            // A scale point needs both label and value; one that lacks either is left out. The
            // nodes are freed in both cases, as lilv_node_free accepts null.
            if (pointLabel != nullptr && pointValue != nullptr)
                parameter.points.push_back({text(pointLabel), lilv_node_as_float(pointValue)});
            lilv_node_free(pointLabel);
            lilv_node_free(pointValue);
        }
        lilv_nodes_free(points);
        // RDF statements have no order of their own. Sorting makes the position in this list the
        // choice's index, which choices and valueForText both rely on.
        std::sort(parameter.points.begin(), parameter.points.end(),
                  [](const auto& a, const auto& b) { return a.value < b.value; });
        result.push_back(std::move(parameter));
    }
    lilv_nodes_free(parameters);
    // Nodes belong to their world, so they are released before it.
    for (LilvNode* node :
         {writable, label, range, minimum, maximum, defaultValue, scalePoint, value, pluginNode, bundleNode})
        lilv_node_free(node);
    lilv_world_free(world);
    return result;
}

// Texts of values -------------------------------------------------------------

ParameterTexts::ParameterTexts(const juce::String& pluginPath)
{
    const auto file = rezazu::tools::commandLineFile(pluginPath);
    if (file.getFileExtension() == ".lv2")
        lv2Parameters = readLv2Parameters(file);
}

// Null as well for a path without the .lv2 extension, where the list stays empty. The pointer
// leads into this object's vector and must not outlive it.
const Lv2Parameter* ParameterTexts::lv2(juce::AudioProcessorParameter& p) const
{
    for (const auto& parameter : lv2Parameters)
        if (isParameter(p, parameter.id))
            return &parameter;
    return nullptr;
}

juce::StringArray ParameterTexts::choices(juce::AudioProcessorParameter& p) const
{
    juce::StringArray texts;
    // An LV2 parameter found in the bundle is answered from its points even when it has none. The
    // empty list then sends valueForText to the parameter's own text conversion.
    if (const auto* parameter = lv2(p))
    {
        for (const auto& point : parameter->points)
            texts.add(point.label);
        return texts;
    }
    // JUCE's VST3 host lists no value strings: ask for each step's text.
    const int steps = p.getNumSteps();
    // The steps are spread evenly over 0 to 1: with 3 steps the texts are asked for at 0, 0.5 and
    // 1. At least 2 steps are needed, or the divisor would be zero.
    if (p.isDiscrete() && steps >= 2 && steps <= 64)
        for (int i = 0; i < steps; ++i)
            texts.add(p.getText((float) i / (float) (steps - 1), 1024));
    return texts;
}

// Goes by the list from choices, where the match is exact and the first of two equal labels wins.
// Without choices, the parameter converts the text itself.
float ParameterTexts::valueForText(juce::AudioProcessorParameter& p, const juce::String& text) const
{
    const auto texts = choices(p);
    if (texts.isEmpty())
        return p.getValueForText(text);
    const int index = texts.indexOf(text);
    if (index < 0)
        return -1.0f;
    // Scale points may be unevenly spaced, so the point's plain value counts, not its index. With
    // a range of 1 to 5, a point at 2 gives (2 - 1) / (5 - 1) = 0.25. The index fits points
    // because choices kept their order.
    if (const auto* parameter = lv2(p))
        return juce::jlimit(0.0f, 1.0f,
                            (parameter->points[(size_t) index].value - parameter->minimum) /
                                (parameter->maximum - parameter->minimum));
    // Inverse of the even steps in choices: index 1 of 3 texts gives 0.5.
    return (float) index / (float) (texts.size() - 1);
}

juce::String ParameterTexts::currentText(juce::AudioProcessorParameter& p) const
{
    if (const auto* parameter = lv2(p); parameter != nullptr && !parameter->points.empty())
    {
        // Back from normalised to plain: 0.3 in a range of 1 to 5 is 2.2, and the point at 2 is
        // nearer than one at 3. The nearest point is taken because rounding can keep the value
        // from hitting one exactly; on a tie the lower point wins.
        const float plain = parameter->minimum + p.getValue() * (parameter->maximum - parameter->minimum);
        const auto nearest = std::min_element(parameter->points.begin(), parameter->points.end(),
                                              [plain](const auto& a, const auto& b)
                                              { return std::abs(a.value - plain) < std::abs(b.value - plain); });
        return nearest->label;
    }
    return p.getCurrentValueAsText();
}

// The plug-in's blob inside a host's state ---------------------------------------

namespace
{
constexpr const char* lv2StateKey = ":StateString>";

/** [begin, end) of the quoted state string in an LV2 host state, or {-1, -1}. */
std::pair<int, int> lv2StateSpan(const juce::String& text)
{
    const int key = text.indexOf(lv2StateKey);
    if (key < 0)
        return {-1, -1};
    // The span excludes both quotes, so the text between them can be replaced and the quotes stay.
    // The text is Base64, which contains no quote, so the next quote ends it.
    const int open = text.indexOfChar(key, '"');
    const int close = open < 0 ? -1 : text.indexOfChar(open + 1, '"');
    return close < 0 ? std::pair{-1, -1} : std::pair{open + 1, close};
}

/** The size of a "VC2!" blob at the start of data, or 0. */
size_t blobSize(const juce::MemoryBlock& data)
{
    if (data.getSize() < 9 || std::memcmp(data.getData(), "VC2!", 4) != 0)
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(data.getData());
    // The length is little-endian in bytes 4 to 7. The cast on the top byte keeps the shift out of
    // the sign bit of int. Bytes 5, 0, 0, 0 give length 5 and a blob of 14 bytes; if data is
    // shorter than that, the result is 0.
    const size_t length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((size_t) bytes[7] << 24);
    return length + 9 <= data.getSize() ? length + 9 : 0;
}
} // namespace

// Three readings of value, tried in order: "@x" as normalised, a number as an index, and otherwise
// a text for ParameterTexts. The parameter is left untouched when the result is a failure.
juce::Result setParameter(juce::AudioPluginInstance& plugin, const ParameterTexts& texts, const juce::String& id,
                          const juce::String& value, bool verbose)
{
    auto* p = findParameter(plugin, id);
    if (p == nullptr)
        return juce::Result::fail("no parameter " + id);
    float normalised = 0.0f;
    // The test for empty text is needed because containsOnly is true for an empty string.
    const bool numeric = value.containsOnly("0123456789.-+eE") && value.isNotEmpty();
    if (value.startsWithChar('@'))
        normalised = value.substring(1).getFloatValue();
    else if (numeric && !texts.choices(*p).contains(value) &&
             (p->isBoolean() || (p->isDiscrete() && p->getNumSteps() > 1 && p->getNumSteps() < 64)))
    {
        // (A choice whose text is a number, such as the PRE's "12", is
        // chosen by that text.)
        // Switches and choices by index: hosts differ in how they read "1".
        const int steps = p->isBoolean() ? 2 : p->getNumSteps();
        // With 5 steps, "2" gives 2 / 4 = 0.5. An index past the last step is limited to 1.
        normalised = juce::jlimit(0.0f, 1.0f, (float) value.getIntValue() / (float) (steps - 1));
    }
    else if ((normalised = texts.valueForText(*p, value)) < 0.0f)
        return juce::Result::fail("no value \"" + value + "\" for " + id);
    // The limit matters for the "@" form, which is not checked before: "@1.5" sets 1.
    p->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, normalised));
    if (verbose)
        std::cout << "set " << id << " = " << value << " -> " << texts.currentText(*p) << " (" << p->getValue() << ")"
                  << std::endl;
    return juce::Result::ok();
}

void warmUp(juce::AudioPluginInstance& plugin, double rate, int block)
{
    plugin.prepareToPlay(rate, block);
    // processBlock reads its input from and writes its output to the same buffer, so it needs as
    // many channels as the larger side.
    juce::AudioBuffer<float> silent(
        juce::jmax(2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), block);
    silent.clear();
    juce::MidiBuffer none;
    plugin.processBlock(silent, none);
    plugin.releaseResources();
}

// Either format yields an empty block when nothing is found, unlike withPluginBlob, which ends the
// program.
juce::MemoryBlock pluginBlobOf(const juce::MemoryBlock& hostState, bool lv2)
{
    juce::MemoryBlock blob;
    if (lv2)
    {
        const auto text = hostState.toString();
        const auto [begin, end] = lv2StateSpan(text);
        if (begin >= 0)
            blob.fromBase64Encoding(text.substring(begin, end));
        return blob;
    }
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    if (auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr)
    {
        juce::MemoryBlock data;
        // The decoded component may be longer than the blob, so only the blob's own bytes are
        // copied. A size of 0 appends nothing.
        if (data.fromBase64Encoding(component->getAllSubText()))
            blob.append(data.getData(), blobSize(data));
    }
    return blob;
}

juce::MemoryBlock withPluginBlob(const juce::MemoryBlock& hostState, bool lv2, const juce::MemoryBlock& blob)
{
    if (lv2)
    {
        const auto text = hostState.toString();
        const auto [begin, end] = lv2StateSpan(text);
        if (begin < 0)
            fail("the host state holds no plug-in state");
        // Everything outside the quotes is kept as it was. The Base64 form is JUCE's own, with the
        // byte count in front, and pluginBlobOf reads the same form.
        const auto replaced = text.substring(0, begin) + blob.toBase64Encoding() + text.substring(end);
        return juce::MemoryBlock(replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    }
    auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
    juce::MemoryBlock data;
    // The order of the tests matters: component is checked before it is read, and data is filled
    // before its size is measured.
    if (component == nullptr || !data.fromBase64Encoding(component->getAllSubText()) || blobSize(data) == 0)
        fail("the host state holds no plug-in state");
    // The wrapper's own data (its bypass state) follows the plug-in's blob.
    juce::MemoryBlock replaced(blob);
    // The cut is made at the old blob's size, not the new one's: of 28 bytes with a 20-byte blob,
    // the last 8 are carried over.
    replaced.append(static_cast<const char*>(data.getData()) + blobSize(data), data.getSize() - blobSize(data));
    // The old text has to go first, or getAllSubText would later return the old and new Base64
    // joined together.
    component->deleteAllTextElements();
    component->addTextElement(replaced.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(*xml, out);
    return out;
}
} // namespace rezazu::host
