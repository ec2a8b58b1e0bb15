#pragma once

#include "../ServiceButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace rezazu
{
/** The options page of both editors: colour set, help language, the
    introduction tour, window size, realtime and bounce quality and the
    console group selector; the BUS page adds the console tone controls (PRE
    DRIVE, PRE ALIVE, BUS ALIVE, SWEET AMOUNT), breathing and a meter reset.

    Laid over the whole editor, it paints only its labels and grooves and
    lays its controls out in the 1056 x 510 reference space scaled by
    width / 1056. It keeps no state besides its controls: every user action
    goes out through a callback (an unset callback does nothing), and the
    editor pushes size, qualities and breathing back with sync() on every
    timer tick, which is the only thing that lights the lamps.

    Message thread only. */
class VizeziOptions : public juce::Component
{
public:
    /** The look of the two combo boxes. */
    class PreferenceLook : public juce::LookAndFeel_V4
    {
    public:
        PreferenceLook();
        void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                          int buttonW, int buttonH, juce::ComboBox& box) override;
        juce::Font getComboBoxFont(juce::ComboBox& box) override;
    };

    static constexpr float referenceWidth = 1056.0f;

    /** The window size texts, S, X, XL. */
    static const std::array<const char*, 3> sizeTexts;

    VizeziOptions(bool isPre, const juce::Image& serviceSwitch);
    ~VizeziOptions() override;

    PreferenceLook optionsLook;

    std::function<void(int)> onLanguage;        ///< 0 EN .. 3 ES
    std::function<void()> onIntroduction;       ///< INTRO
    std::function<void(int)> onColourSet;       ///< 0..4
    std::function<void(int)> onSize;            ///< 0 S, 1 X, 2 XL
    std::function<void()> onResetMeters;        ///< RESET (BUS)
    std::function<void()> onClose;              ///< CLOSE
    std::function<void(int)> onRealtimeQuality; ///< 0 ECO, 1 NORMAL, 2 HIGH
    std::function<void(int)> onBounceQuality;   ///< 0 ECO, 1 NORMAL, 2 HIGH
    std::function<void(int)> onBreathe;         ///< 0 OFF, 1 SOFT, 2 DEEP (BUS)

    juce::ComboBox colourSetBox;
    juce::ComboBox helpLanguageBox;
    VizeziServiceButton introButton;
    juce::Slider preDriveSlider, preAliveSlider, busAliveSlider, sweetAmountSlider;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 4> toneAttachments;

    /** BUS only: sets up the four tone sliders (PRE DRIVE "predrive", PRE
        ALIVE "aliveamount", BUS ALIVE "busaliveamount", SWEET AMOUNT
        "sweetamount"), attaches them to the tree (replacing earlier
        attachments) and lays the page out again. */
    void setToneControls(juce::AudioProcessorValueTreeState& state);

    /** Takes the console group selector (a combo box with a sync() member,
        the console selector), shows it and lays the page out again. */
    template <typename Selector>
    void installSelector(std::unique_ptr<Selector> newSelector)
    {
        auto* raw = newSelector.get();
        installSelector(std::unique_ptr<juce::ComboBox>(std::move(newSelector)), [raw] { raw->sync(); });
    }
    void installSelector(std::unique_ptr<juce::ComboBox> newSelector, std::function<void()> syncSelector);
    juce::ComboBox* getSelector() const noexcept { return selector.get(); }

    /** The selector syncs itself first; then every breathe, size, realtime
        and bounce lamp is on exactly when its index equals the value. */
    void sync(int size, int realtimeQuality, int bounceQuality, int breathe);

    bool isPrePage() const noexcept { return isPre; }

    std::array<VizeziServiceButton, 3> sizeButtons;
    VizeziServiceButton resetButton;
    VizeziServiceButton closeButton;
    std::array<VizeziServiceButton, 3> realtimeButtons;
    std::array<VizeziServiceButton, 3> bounceButtons;
    std::array<VizeziServiceButton, 3> breatheButtons;

    /** The reference-space bounds (1056 x 510) of a control of the page;
        empty for a control the page does not place. */
    juce::Rectangle<int> referenceBounds(const juce::Component& control) const;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void setUpToneSlider(juce::Slider& slider, size_t index, juce::AudioProcessorValueTreeState& state);

    std::unique_ptr<juce::ComboBox> selector;
    std::function<void()> selectorSync;
    const bool isPre;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VizeziOptions)
};
} // namespace rezazu
