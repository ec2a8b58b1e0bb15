// rezazu_lv2_mend: mends the Turtle files that JUCE 7.0.5 writes into an LV2
// bundle, in place, so that hosts read the plug-in's parameters as they are
// and the files validate against the LV2 schemas:
//
// - dsp.ttl: a choice parameter has a range in plain units (0 .. N-1) but its
//   scale points at i / (N-1), so hosts label and select the wrong choice; a
//   choice becomes an integer parameter (rdfs:range atom:Int) with its scale
//   points at 0, 1, .. N-1, and a switch a boolean one (atom:Bool). Port
//   properties (lv2:enumeration, lv2:toggled) belong to ports only and are
//   dropped from parameters. The plug-in is also declared a doap:Project,
//   the subject its doap:maintainer and doap:release need.
// - manifest.ttl: the "program" presets are dropped: they only call
//   setCurrentProgram, which our processors ignore, through a property that
//   no schema defines, and they carry empty labels.
// - ui.ttl: ui:noUserResize is a feature, not extension data, and
//   opts:interface is extension data, not a feature.
//
// The mending knows the exact shape of JUCE 7.0.5's output and fails (exit 1)
// when a file does not have it, rather than writing something half mended.
// Mending a mended bundle changes nothing.
//
// Usage: rezazu_lv2_mend <bundle.lv2>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Failure
{
    std::string what;
};

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure{"cannot read " + path};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw Failure{"cannot write " + path};
}

/** Blocks of a Turtle file as JUCE writes them: statements separated by an
    empty line. */
std::vector<std::string> blocks(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size())
    {
        const auto end = text.find("\n\n", start);
        if (end == std::string::npos)
        {
            result.push_back(text.substr(start));
            break;
        }
        result.push_back(text.substr(start, end + 2 - start));
        start = end + 2;
    }
    return result;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

void replaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    if (at == std::string::npos)
        throw Failure{"expected \"" + from + "\" in:\n" + text};
    text.replace(at, from.size(), to);
}

void removeLineContaining(std::string& text, const std::string& part)
{
    const auto at = text.find(part);
    if (at == std::string::npos)
        throw Failure{"expected \"" + part + "\" in:\n" + text};
    const auto begin = text.rfind('\n', at) + 1;
    const auto end = text.find('\n', at);
    text.erase(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

/** A parameter that JUCE marked as an enumeration: a switch (toggled) gets a
    boolean range, a choice an integer range with its scale points at their
    indices. */
void mendParameter(std::string& block)
{
    const bool toggled = contains(block, "lv2:toggled");
    removeLineContaining(block, "lv2:portProperty");
    replaceOnce(block, "rdfs:range atom:Float", toggled ? "rdfs:range atom:Bool" : "rdfs:range atom:Int");
    if (toggled)
        return; // its two scale points already sit at 0 and 1

    const std::string key = "rdf:value ";
    int index = 0;
    for (auto at = block.find(key); at != std::string::npos; at = block.find(key, at), ++index)
    {
        at += key.size();
        const auto end = block.find(' ', at);
        if (end == std::string::npos)
            throw Failure{"unterminated scale point in:\n" + block};
        const auto value = std::to_string(index);
        block.replace(at, end - at, value);
        at += value.size();
    }
    if (index < 2)
        throw Failure{"a choice with fewer than two scale points:\n" + block};
}

std::string mendDsp(const std::string& text)
{
    std::string out;
    for (auto block : blocks(text))
    {
        if (contains(block, "a lv2:Parameter ;") && contains(block, "lv2:portProperty"))
            mendParameter(block);
        else if (contains(block, "\ta lv2:Plugin ;"))
            replaceOnce(block, "\ta lv2:Plugin ;", "\ta lv2:Plugin , doap:Project ;");
        out += block;
    }
    if (contains(out, "lv2:portProperty lv2:enumeration"))
        throw Failure{"a parameter with port properties was left"};
    return out;
}

std::string mendManifest(const std::string& text)
{
    std::string out;
    for (const auto& block : blocks(text))
        if (!contains(block, "a pset:Preset ;"))
            out += block;
    return out;
}

std::string mendUi(std::string text)
{
    if (!contains(text, "lv2:extensionData"))
        return text; // nothing of the kind JUCE writes
    const auto features = text.find("lv2:optionalFeature");
    const auto extension = text.find("lv2:extensionData");
    // ui:noUserResize out of the extension data (before the feature lists).
    if (const auto at = text.find("\t\tui:noUserResize ,\n", extension); at != std::string::npos && at < features)
        text.erase(at, std::string("\t\tui:noUserResize ,\n").size());
    // opts:interface out of the optional features.
    if (const auto at = text.find("\t\topts:interface ,\n", text.find("lv2:optionalFeature")); at != std::string::npos)
        text.erase(at, std::string("\t\topts:interface ,\n").size());
    return text;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <bundle.lv2>\n", argv[0]);
        return 2;
    }
    const std::string bundle = argv[1];
    try
    {
        write(bundle + "/dsp.ttl", mendDsp(read(bundle + "/dsp.ttl")));
        write(bundle + "/manifest.ttl", mendManifest(read(bundle + "/manifest.ttl")));
        if (std::ifstream(bundle + "/ui.ttl"))
            write(bundle + "/ui.ttl", mendUi(read(bundle + "/ui.ttl")));
    }
    catch (const Failure& failure)
    {
        std::cerr << "rezazu_lv2_mend: " << bundle << ": " << failure.what << std::endl;
        return 1;
    }
    return 0;
}
