// What a colour-set change costs the editor (recolouring a surface image,
// once per set change) and what a paint costs afterwards (a cache lookup).
#include <ui/ColourSets.h>

#include <RezazuImages.h>
#include <benchmark/benchmark.h>

namespace
{
juce::Image surface(const char* name, int size)
{
    return juce::ImageFileFormat::loadFrom(name, (std::size_t) size);
}

void recolourSurface(benchmark::State& state, const juce::Image& source)
{
    for (auto _ : state)
    {
        // A new object for each iteration holds no recoloured image yet, so image() has to do the
        // full work. Reusing one would time the cache instead.
        rezazu::ColourSets sets;
        // The remainder keeps the selected set within 1 to 4, so set 0 is never timed.
        sets.select(1 + (int) (state.iterations() % 4));
        benchmark::DoNotOptimize(sets.image(source));
    }
    state.counters["megapixels"] = (double) source.getWidth() * source.getHeight() / 1.0e6;
}

void BM_RecolourSurfaceCompact(benchmark::State& state)
{
    // Static, so the PNG is decoded once even though the library may call this function several
    // times to settle the iteration count.
    static const auto image = surface(rezazu_images::surfacecompact_png, rezazu_images::surfacecompact_pngSize);
    recolourSurface(state, image);
}

void BM_RecolourSurfaceLarge(benchmark::State& state)
{
    static const auto image = surface(rezazu_images::surfacelarge_png, rezazu_images::surfacelarge_pngSize);
    recolourSurface(state, image);
}

void BM_CachedLookup(benchmark::State& state)
{
    static const auto image = surface(rezazu_images::surfacecompact_png, rezazu_images::surfacecompact_pngSize);
    std::vector<juce::Image> others;
    rezazu::ColourSets sets;
    // Selected before any image is requested, since a later change of set would bring the
    // recolouring back.
    sets.select(3);
    for (int i = 0; i < 8; ++i)
        (void) sets.image(others.emplace_back(juce::Image::ARGB, 8, 8, true));
    (void) sets.image(image);
    // The eight small images and this one were requested above, so the loop times repeated lookups
    // with nine images seen.
    for (auto _ : state)
        benchmark::DoNotOptimize(sets.image(image));
}

BENCHMARK(BM_RecolourSurfaceCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecolourSurfaceLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedLookup);
} // namespace
