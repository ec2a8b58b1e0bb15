// The artwork the generator draws: one entry per embedded image, named by its
// file (the binary-data name is the file name with "." turned into "_").
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>
#include <vector>

namespace artgen
{
struct Asset
{
    std::string file;
    int width = 0, height = 0;
    std::function<juce::Image()> draw;
};

std::vector<Asset> controlAssets(); // service switch, LEDs, housings, caps, tracks, switches
std::vector<Asset> knobAssets();    // knob bodies, pointers and the keyed ring
std::vector<Asset> badgeAssets();   // the sixteen character badges
std::vector<Asset> emblemAssets();  // the maker's logo
std::vector<Asset> headerAssets();  // header rails, one per interface size
std::vector<Asset> busAssets();     // BUS surfaces and options bay
std::vector<Asset> preAssets();     // PRE main and details surfaces
} // namespace artgen
