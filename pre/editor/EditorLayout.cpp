// Sizes fitted to the display, the two pages, the knobs' common set-up and
// the placement of every control.
#include "PluginEditor.h"
#include "PreLayout.h"

#include <ui/EditorGeometry.h>
#include <ui/Fonts.h>
#include <ui/UserSettings.h>

#include <cmath>

namespace
{
/** A reference value scaled and rounded to the nearest integer, halves to even. */
int scaled(float v, float s) noexcept
{
    // With the default rounding mode 11 at scale 1.5 is 16.5 and gives 16, while 21 at 1.5 is 31.5
    // and gives 32.
    return (int) std::nearbyint((double) v * (double) s);
}

juce::Rectangle<int> scaled(juce::Rectangle<float> r, float s) noexcept
{
    // Position and size are rounded separately, so controls of equal reference size stay equal in
    // pixels wherever they stand.
    return {scaled(r.getX(), s), scaled(r.getY(), s), scaled(r.getWidth(), s), scaled(r.getHeight(), s)};
}
} // namespace

void RozuraZurAudioProcessorEditor::setInterfaceSize(int size, bool persist)
{
    // The wish and the size that fits are kept apart. On a small display shownSize drops but
    // requestedSize stays, so the timer can return to the larger size once the available area
    // allows it.
    requestedSize = rezazu::clampSizeIndex(size);
    availableArea = screen.availableArea();
    shownSize = rezazu::ui::fittingEditorSize(requestedSize, availableArea);
    const auto& chosen = rezazu::vizeziEditorSizes[(size_t) shownSize];
    const auto before = getBounds();
    setBounds(getX(), getY(), chosen.width, chosen.height);
    // The window is moved only after a real change of bounds, so choosing the current size again
    // leaves it where the user put it.
    if (getBounds() != before)
        rezazu::ui::keepOwnWindowOnDisplay(*this, screen);
    // The wish is stored, not the fitted size, so one session on a small display does not lower
    // the setting.
    if (persist)
        rezazu::userSettings::write(settings, rezazu::userSettings::interfaceSizeKey, requestedSize);
}

void RozuraZurAudioProcessorEditor::updatePageVisibility()
{
    const bool d = detailsShown;
    const bool m = !d;
    consoleStatus.setVisible(m);
    // This check also covers syncOptionsPage(), which uses the page without testing for null.
    if (options != nullptr)
    {
        options->setVisible(d);
        syncOptionsPage();
    }
    for (auto* c : std::initializer_list<juce::Component*>{&knobs[0], &knobs[1], &lowCutPowerButton,
                                                           &lowCutFrequencySlider, &slopeButtons[0], &slopeButtons[1],
                                                           &slopeButtons[2], &gainMatchButton, &mixSlider})
        c->setVisible(m);
    for (auto& badge : characterButtons)
        badge.setVisible(m);
    // Knobs 2 and 3 belong to the details page and are shown exactly when knobs 0 and 1 are
    // hidden.
    knobs[2].setVisible(d);
    knobs[3].setVisible(d);
}

void RozuraZurAudioProcessorEditor::configureKnob(juce::Slider& slider, const juce::String& name,
                                                  const juce::String& tooltip)
{
    slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // Angles run clockwise from the top: 225 to 495 degrees, a sweep of 270 with the gap at the
    // bottom. The last argument stops a drag at the ends instead of wrapping round.
    slider.setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, true, 92, 26);
    slider.setName(name);
    slider.setTitle(name);
    slider.setTooltip(tooltip);
    slider.setMouseDragSensitivity(220);
    // Velocity mode is off by default here, and holding shift during a drag swaps it in for fine
    // control.
    slider.setVelocityModeParameters(0.25, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    slider.setVelocityBasedMode(false);
    // Starting from the present suffix lets a knob with any other name keep the one it has.
    juce::String suffix = slider.getTextValueSuffix();
    if (name == "INPUT" || name == "OUTPUT" || name == "HEADROOM")
        suffix = " dB";
    else if (name == "TEXTURE" || name == "MIX")
        suffix = " %";
    if (suffix != slider.getTextValueSuffix())
        slider.setTextValueSuffix(suffix);
}

void RozuraZurAudioProcessorEditor::resized()
{
    namespace layout = rezazu::pre::layout;
    const int w = getWidth();
    const int h = getHeight();
    // The size index follows the real width, whoever set it: 1099 gives 0, 1100 gives 1 and 1500
    // gives 2.
    shownSize = w > 1499 ? 2 : (w > 1099 ? 1 : 0);
    if (options != nullptr)
        syncOptionsPage();

    // The smaller ratio wins so that the layout fits both ways: 1584 by 765 gives 1.5, and a lower
    // window of the same width gives less.
    const float s = std::min((float) w / 1056.0f, (float) h / 510.0f);
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(scaled(layout::knobs[i], s));

    // HEADROOM and TEXTURE: their value boxes sit low inside the knob.
    for (size_t i = 2; i < 4; ++i)
    {
        // This must follow the knobs' setBounds(), in which the slider places its own value box. A
        // knob 163 wide and 111 high gets a box 92 wide, 97 down and 13 high.
        const int kw = knobs[i].getWidth();
        const int kh = knobs[i].getHeight();
        const int lw = juce::roundToInt((float) kw * 92.0f / 163.0f);
        for (auto* child : knobs[i].getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                label->setBounds((kw - lw) / 2, juce::roundToInt((float) kh * 0.873874f), lw,
                                 juce::roundToInt((float) kh * 0.117117f));
    }

    for (size_t i = 0; i < characterButtons.size(); ++i)
        characterButtons[i].setBounds(scaled(layout::badges[i], s));
    lowCutPowerButton.setBounds(scaled(layout::lowCutPower, s));
    lowCutFrequencySlider.setBounds(scaled(layout::lowCutFrequency, s));
    for (size_t j = 0; j < slopeButtons.size(); ++j)
        slopeButtons[j].setBounds(scaled(layout::slopes[j], s));
    gainMatchButton.setBounds(scaled(layout::gainMatch, s));
    mixSlider.setBounds(scaled(layout::mix, s));

    const auto power = lowCutPowerButton.getBounds();
    const auto match = gainMatchButton.getBounds();
    // Both heights and tops were rounded separately, so GAIN MATCH is centred again on the power
    // button's middle line, keeping its own horizontal centre.
    gainMatchButton.setCentrePosition(match.getX() + match.getWidth() / 2, power.getY() + power.getHeight() / 2);

    // The header rail depends on the width alone, not on the scale used for the controls below it.
    const auto& rail = rezazu::hardware::mixHeaderRailLayout(w);
    aliveButton.setBounds(rail.areas[2]);
    presetButton.setBounds(rail.areas[3]);
    mixLinkButton.setBounds(rail.areas[4]);
    optionsButton.setBounds(rail.areas[5]);
    helpButton.setBounds(rail.areas[6]);

    const auto product = rail.areas[0].isEmpty()   ? rail.areas[1]
                         : rail.areas[1].isEmpty() ? rail.areas[0]
                                                   : rail.areas[0].getUnion(rail.areas[1]);
    // The click area reaches 8 pixels past the product area at each side and 6 above and below.
    productMenuButton.setBounds(product.getX() - 8, product.getY() - 6, product.getWidth() + 16,
                                product.getHeight() + 12);

    consoleStatus.setBounds(scaled(layout::consoleStatus, s));
    const auto font = rezazu::ui::font(rezazu::ui::TextRole::body, 14.0f * s, false);
    if (font != consoleStatus.getFont())
    {
        consoleStatus.setFont(font);
        consoleStatus.repaint();
    }

    // Everything above works without the options page; the rest needs it.
    if (options == nullptr)
        return;
    options->setBounds(0, 0, w, h);

    // The details page's CLOSE lies inside the TEXTURE knob's bounds, and the
    // knobs sit above the page: leave CLOSE out of every knob's hit area so
    // a click there reaches it.
    const auto close = getLocalArea(options.get(), options->closeButton.getBounds());
    for (auto& knob : knobs)
    {
        // The overlap is found in editor coordinates and then moved into the knob's own. Without
        // an overlap an empty rectangle is set, which clears an exclusion left from an earlier
        // size.
        const auto overlap = close.getIntersection(knob.getBounds());
        knob.setHitExclusion(overlap.isEmpty() ? juce::Rectangle<int>() : overlap - knob.getPosition());
    }
}
