// Renders the interface to PNG files, headless: the kit's components and,
// as they come, whole editors. Prints where it wrote each picture.
//
//   rezazu_picture [--out DIR] [--scale S] [--check] [--list] [PREFIX...]
//
// PREFIX selects pages by the start of their names ("kit", "kit-emblem");
// none renders every page. --check fails (exit 1) when a picture shows
// nothing, or fails a page's own check (text drawn where it belongs).
// Pages of desktop windows (the save dialog) need a display; without one
// they are skipped, unless REZAZU_REQUIRE_DISPLAY is set (then it fails).
#include "PictureBook.h"
#include "WindowSystem.h"

#include <iostream>

namespace
{
int run(const juce::StringArray& args)
{
    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile("pictures");
    float scale = 1.0f;
    bool check = false, list = false;
    juce::StringArray prefixes;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--out" && i + 1 < args.size())
            out = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
        else if (a == "--scale" && i + 1 < args.size())
            scale = juce::jlimit(0.25f, 4.0f, args[++i].getFloatValue());
        else if (a == "--check")
            check = true;
        else if (a == "--list")
            list = true;
        else if (a.startsWith("--"))
        {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
        else
            prefixes.add(a);
    }

    const auto book = rezazu::pictures::makePictureBook();
    const auto pages = book.matching(prefixes);
    if (pages.empty())
    {
        std::cerr << "no page matches " << prefixes.joinIntoString(" ") << "\n";
        return 2;
    }
    if (list)
    {
        for (const auto* page : pages)
            std::cout << page->name << "  " << page->description << "\n";
        return 0;
    }

    if (!out.createDirectory())
    {
        std::cerr << "cannot create " << out.getFullPathName() << "\n";
        return 2;
    }

    int failures = 0;
    const bool displayRequired = juce::SystemStats::getEnvironmentVariable("REZAZU_REQUIRE_DISPLAY", {}).isNotEmpty();
    for (const auto* page : pages)
    {
        if (page->needsDisplay && !rezazu::pictures::haveDisplay())
        {
            std::cout << page->name << "  skipped: it shows a desktop window and there is no display\n";
            if (displayRequired)
                ++failures;
            continue;
        }
        juce::String problem;
        // Pages check their text at its design size or larger (smaller text
        // blurs into its background).
        const auto image = rezazu::pictures::render(*page, scale, check && scale >= 1.0f ? &problem : nullptr);
        const auto file = out.getChildFile(page->name + ".png");
        juce::String why;
        bool drawn = rezazu::pictures::looksDrawn(image, why);
        if (!drawn)
            why = "shows nothing: " + why;
        else if (problem.isNotEmpty())
        {
            drawn = false;
            why = problem;
        }

        file.deleteFile();
        bool written = false;
        if (image.isValid())
            if (juce::FileOutputStream stream(file); stream.openedOk())
                written = juce::PNGImageFormat().writeImageToStream(image, stream);

        std::cout << file.getFullPathName() << "  " << image.getWidth() << " x " << image.getHeight()
                  << (drawn ? "" : "  (" + why + ")") << "\n";
        if (!written || (check && !drawn))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    rezazu::pictures::prepareWindowSystem();
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    return run(args);
}
