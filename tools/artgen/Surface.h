// Parts shared by the editors' surfaces. A surface canvas is drawn in the
// editor pixels of one interface size (design unit = one editor pixel, one
// or two image pixels); `k` = editor width / 1056 turns reference values into them.
#pragma once

#include "Hardware.h"
#include "Layout.h"

namespace artgen
{
struct Surface
{
    Canvas& c;
    float k;

    juce::Rectangle<float> ref(float x, float y, float w, float h) const { return {x * k, y * k, w * k, h * k}; }
    juce::Point<float> ref(juce::Point<float> p) const { return p * k; }
};

/** A surface canvas for interface size `sizeIndex`, `density` image pixels per editor pixel. */
Canvas surfaceCanvas(int sizeIndex, int density);

/** Powder-coated chassis with four corner screws. */
void chassis(Surface& s, std::uint32_t seed);

/** Engraved product name and a smaller line under it, centred in `area` (reference units). */
void productName(Surface& s, juce::Rectangle<float> area, const juce::String& name, const juce::String& line);

/** A brushed faceplate (reference units). */
void faceplate(Surface& s, juce::Rectangle<float> area, std::uint32_t seed);

/** A sunken tray of dark powder coat (reference units). */
void tray(Surface& s, juce::Rectangle<float> area, float corner);

/** A knob well with its scale, for a knob of radius r (editor pixels) at centre. */
void knobSeat(Surface& s, juce::Point<float> centre, float r, bool numbers);

/** A utility slider's slot (reference track rectangle) with scale ticks and end captions. */
void sliderSlot(Surface& s, juce::Rectangle<float> track, const juce::String& low, const juce::String& high);

/** A small dark value window (reference units). */
void valueWindow(Surface& s, juce::Rectangle<float> area);

/** A silk-screened caption (reference units), `size` in reference points. */
void caption(Surface& s, const juce::String& text, juce::Rectangle<float> area, float size,
             juce::Colour colour = colours::ivory.withAlpha(0.72f));
} // namespace artgen
