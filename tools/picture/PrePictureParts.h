#pragma once

// Building blocks of the PRE pictures: an editor-sized surface that holds
// controls at their places, windows cut out of it, the controls made as the
// editor makes them, and pages that carry the PRE look-and-feel.
#include <pre/editor/RezazuLookAndFeel.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace rezazu::pictures::prepages
{
inline constexpr std::array<const char*, 3> sizeNames{"compact", "studio", "large"};

/** The editor size of a size index (0..2). */
juce::Rectangle<int> editorBounds(int sizeIndex);

/** The layout scale of a size: min(width / 1056, height / 510). */
float editorScale(int sizeIndex);

/** The look-and-feel's artwork: embedded, none at all, or only the knob ring. */
enum class Artwork
{
    embedded,
    none,
    ringOnly
};

pre::RezazuLookAndFeel::ArtworkSource artworkSource(Artwork artwork);

/** The PRE main or details surface at an interface size, with its header
    artwork, holding controls at the places the editor gives them. */
class PreSurface : public juce::Component
{
public:
    PreSurface(int sizeIndex, bool details);

    int getSizeIndex() const noexcept { return sizeIndex; }

    /** A reference rectangle scaled as the editor scales it (halves to even). */
    juce::Rectangle<int> place(juce::Rectangle<float> reference) const;

    /** Adds a control (kept by the surface) at pixel bounds. */
    template <typename C>
    C& add(std::unique_ptr<C> control, juce::Rectangle<int> bounds)
    {
        auto& c = *control;
        addAndMakeVisible(c);
        c.setBounds(bounds);
        owned.push_back(std::move(control));
        return c;
    }

    void paint(juce::Graphics& g) override;

private:
    int sizeIndex;
    juce::Image surface, header;
    std::vector<std::unique_ptr<juce::Component>> owned;
};

/** A window onto a surface showing the part around a reference area. */
class SurfaceCut : public juce::Component
{
public:
    SurfaceCut(std::unique_ptr<PreSurface> surface, juce::Rectangle<float> referenceArea);

private:
    std::unique_ptr<PreSurface> surface;
};

/** The knobs as the editor sets them up (rotary, 270 degrees, text box below,
    range and suffix of the parameter). */
std::unique_ptr<juce::Slider> makeKnob(const juce::String& name, double value);

/** MIX or LOW CUT FREQUENCY as horizontal sliders with their value texts. */
std::unique_ptr<juce::Slider> makeUtilitySlider(const juce::String& name, double value);

std::unique_ptr<juce::ToggleButton> makeToggle(const juce::String& name, const juce::String& text, bool on);

/** Freezes a button in a mouse state (over, down) for a picture. */
void freeze(juce::Button& button, juce::Button::ButtonState state);

/** A page with the PRE look-and-feel on itself and all its children. */
class PreLookPage : public juce::Component
{
public:
    explicit PreLookPage(Artwork artwork = Artwork::embedded);
    ~PreLookPage() override;

protected:
    pre::RezazuLookAndFeel look;
};

/** A subtree drawn with a look of its own (e.g. the look without artwork). */
class WithLook : public juce::Component
{
public:
    WithLook(Artwork artwork, std::unique_ptr<juce::Component> content);
    ~WithLook() override;

private:
    pre::RezazuLookAndFeel look;
    std::unique_ptr<juce::Component> child;
};

/** A page of captioned items flowing in titled rows on the powder sheet. */
class GalleryPage : public PreLookPage
{
public:
    GalleryPage(const char* titleUtf8, int width, Artwork artwork = Artwork::embedded);

    void row(const juce::String& title);
    void item(std::unique_ptr<juce::Component> component, const juce::String& caption);
    /** Sets the page height to fit what was added. */
    void finish();

    void paint(juce::Graphics& g) override;

private:
    struct Caption
    {
        juce::Rectangle<int> area;
        juce::String text;
        bool rowTitle;
    };

    juce::String title;
    int x = 0, y = 0, rowHeight = 0;
    std::vector<Caption> captions;
    std::vector<std::unique_ptr<juce::Component>> items;
};
} // namespace rezazu::pictures::prepages
