#include "FuzzTargets.h"
#include "ModelFuzzSupport.h"

#include "host/ModelLibrary.h"
#include "host/ModelTextParser.h"

#include <cstdio>
#include <exception>
#include <string>

namespace rezazu::fuzz
{
namespace
{
/** A reading of the text: the document as the library writes it (number
    types included), or the error's text. */
struct Reading
{
    bool parsed = false;
    std::string text;
};

template <typename Parse>
Reading read(Parse&& parse)
{
    try
    {
        return {true, parse().dump()};
    }
    catch (const std::exception& e)
    {
        return {false, e.what()};
    }
}
} // namespace

int modelText(const std::uint8_t* data, std::size_t size)
{
    linkArchitectures();
    const auto* text = reinterpret_cast<const char*>(data);

    // The reader gives the library's document and errors, but for texts
    // nested too deep, which it refuses before anything walks them.
    const auto fast = read([&] { return rezazu::parseModelText(text, size); });
    if (fast.parsed || fast.text != rezazu::depthMessage)
    {
        const auto library = read([&] { return nlohmann::json::parse(text, text + size); });
        if (fast.parsed != library.parsed || fast.text != library.text)
        {
            std::fprintf(stderr, "reader:  %s\nlibrary: %s\n", fast.text.c_str(), library.text.c_str());
            broken("the model text reader and the JSON library read a text differently");
        }
    }
    if (!fast.parsed)
        return 0;

    // The way the plug-ins load a text: the process-wide library parses it,
    // builds a prototype and hands out clones.
    std::unique_ptr<nam::DSP> model;
    try
    {
        auto entry = rezazu::ModelLibrary::get(text, size);
        (void) entry->declaredRate(48000.0);
        model = entry->instantiate();
        if (model == nullptr)
            return 0;
        model = entry->instantiate(); // a clone of the prototype, where the kind has one
    }
    catch (const std::exception&)
    {
        return 0; // a refused file is the expected outcome
    }
    if (model == nullptr)
        broken("a model text built a model once and then none");
    runLoadedModel(*model);
    return 0;
}
} // namespace rezazu::fuzz
