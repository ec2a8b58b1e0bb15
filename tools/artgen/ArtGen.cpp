// Generates the stand-in artwork of both editors: every embedded image the
// interface names, at its fixed size, as PNG files. The output depends only
// on this code, the font files and the PNG library: no clock, no system
// random source, no system fonts, so the committed files can be checked
// against a fresh run.
//
// Usage: rezazu_artgen <output folder> [font folder] [file name ...]
//   font folder: where RobotoCondensed-Bold.ttf and RobotoTTF/ live
//                (default: the Debian package's folder)
//   file names:  draw only these images (default: all)
#include "Assets.h"
#include "Hardware.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
constexpr const char* defaultFontFolder = "/usr/share/fonts/truetype/roboto/unhinted";

std::vector<artgen::Asset> allAssets()
{
    std::vector<artgen::Asset> all;
    for (auto group : {artgen::controlAssets, artgen::knobAssets, artgen::badgeAssets, artgen::emblemAssets,
                       artgen::headerAssets, artgen::busAssets, artgen::preAssets})
        for (auto& asset : group())
            all.push_back(std::move(asset));
    return all;
}

bool write(const artgen::Asset& asset, const juce::File& folder)
{
    const auto image = asset.draw();
    if (image.getWidth() != asset.width || image.getHeight() != asset.height)
    {
        std::fprintf(stderr, "%s: drawn %d x %d, expected %d x %d\n", asset.file.c_str(), image.getWidth(),
                     image.getHeight(), asset.width, asset.height);
        return false;
    }
    const auto file = folder.getChildFile(asset.file);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out))
    {
        std::fprintf(stderr, "%s: cannot write\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <output folder> [font folder] [file name ...]\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::File fontFolder(argc > 2 ? argv[2] : defaultFontFolder);
    artgen::Fonts fonts;
    if (!folder.createDirectory() || !fonts.load(fontFolder))
    {
        std::fprintf(stderr, "cannot use output folder %s or fonts in %s\n", argv[1],
                     fontFolder.getFullPathName().toRawUTF8());
        return 1;
    }
    artgen::setFonts(fonts);

    auto assets = allAssets();
    if (argc > 3)
    {
        std::vector<artgen::Asset> chosen;
        for (int i = 3; i < argc; ++i)
            for (const auto& asset : assets)
                if (asset.file == argv[i])
                    chosen.push_back(asset);
        assets = std::move(chosen);
    }

    // Images are independent; draw them on a few threads, biggest first.
    std::sort(assets.begin(), assets.end(),
              [](const auto& a, const auto& b) { return a.width * a.height > b.width * b.height; });
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(
            [&]
            {
                for (size_t i = next++; i < assets.size(); i = next++)
                    if (!write(assets[i], folder))
                        ok = false;
            });
    for (auto& thread : pool)
        thread.join();
    std::printf("wrote %zu images to %s\n", assets.size(), folder.getFullPathName().toRawUTF8());
    return ok ? 0 : 1;
}
