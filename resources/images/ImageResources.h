#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string_view>
#include <vector>

namespace rezazu::resources
{
/** The embedded artwork image called `name`, either by its binary-data name
    ("serviceSwitch_png", as the editors name it) or by its file name
    ("serviceSwitch.png"). Decoded through juce::ImageCache, so repeated
    look-ups share one image. A null image when there is no such image or it
    does not decode. Any thread may call this (the image cache locks). */
juce::Image findImage(std::string_view name);

/** The binary-data names of all embedded images ("serviceSwitch_png", ...). */
std::vector<std::string_view> imageNames();
} // namespace rezazu::resources
