/*
 * Renders a test signal through fresh processors while the character, the quality or the host's
 * offline flag changes, and checks that the sound has no click and the neural blend no unwanted
 * jump. Click tests first measure the largest sample-to-sample step of the input and of unswitched
 * renders, then hold the switched render to a limit derived from it. Other tests read the blend
 * between renders, compare two outputs sample by sample or check which quality the parameters
 * select. Parameter changes are made at block boundaries, counted by the index k that the change
 * callback receives.
 */
#include "PreTestSupport.h"

#include <gtest/gtest.h>

using namespace rezazu::test;

namespace
{
constexpr double rate = 48000.0;
// One block lasts 256 / 48000 s, about 5.33 ms. The block counts below follow from it: 47 blocks
// are about 0.25 s, and a 120 ms ramp spans 22.5 blocks.
constexpr int block = 256;

/** The programme's own largest step: the input and every character's
    steady output with the given settings. */
float programmeStep(const juce::AudioBuffer<float>& input, const std::function<void(RozuraZurAudioProcessor&)>& setup,
                    bool offline)
{
    // Starting from the input's own step keeps the reference from falling below the input's when
    // the characters smooth the signal.
    float step = largestStep(input, 0, input.getNumSamples());
    for (int choice = 0; choice < 8; ++choice)
    {
        // A new processor for each character keeps the previous one's state and any switch out of
        // the reference.
        auto p = makePre();
        setup(*p);
        // Set after setup, so a "model" chosen by setup is overwritten here.
        setParameter(*p, "model", (float) choice);
        p->setNonRealtime(offline);
        p->prepareToPlay(rate, block);
        const auto out = render(*p, input, {block});
        step = std::max(step, largestStep(out, 0, out.getNumSamples()));
    }
    return step;
}

// Apply this to the reference and to the processor under test alike; otherwise the limit would
// come from a signal with other settings.
void hot(RozuraZurAudioProcessor& p)
{
    setParameter(p, "headroom", 6.0f);
    setParameter(p, "input", 6.0f);
}
} // namespace

TEST(PreSwitching, CharacterSwitchesStayWithinTheProgrammesSteps)
{
    const auto input = testSignal(rate, (int) (2.2 * rate), 2, 0.05f);
    const float programme = programmeStep(input, hot, false);
    auto p = makePre();
    hot(*p);
    p->prepareToPlay(rate, block);
    // Every character in turn, every 0.25 s, plus a request that returns
    // within 3 ms (the output dips towards the reference and comes back
    // without a switch).
    int afterReturn = -1;
    // 2.2 s make 412 whole blocks, so switches fall at k = 47, 94 and so on up to 376, where 376 /
    // 47 = 8 wraps round to character 0. The next would be at 423, past the end, which leaves the
    // stretch after 376 free for the short request at 400.
    const auto out = renderWithChanges(*p, input, block,
                                       [&](int k)
                                       {
                                           if (k > 0 && k % 47 == 0)
                                               setParameter(*p, "model", (float) ((k / 47) % 8));
                                           if (k == 400) // playing 0 since block 376
                                               setParameter(*p, "model", 3.0f);
                                           if (k == 401)
                                               setParameter(*p, "model", 0.0f);
                                           // Read nine blocks, about 48 ms, after the return to 0,
                                           // so a late switch to 3 would show. The initial -1
                                           // makes the test fail if this point is not reached.
                                           if (k == 410)
                                               afterReturn = p->getCurrentCharacter();
                                       });
    EXPECT_EQ(afterReturn, 0);
    // For an output as long as the input this is 105600 / 256 / 47 = 8 in integer division, and 8
    // % 8 = 0.
    EXPECT_EQ(p->getCurrentCharacter(), (out.getNumSamples() / block / 47) % 8);
    EXPECT_LE(largestStep(out, 0, out.getNumSamples()), allowedStep(programme));
}

TEST(PreSwitching, QualityChangesStayWithinTheProgrammesSteps)
{
    const auto input = testSignal(rate, (int) (2.0 * rate), 2, 0.05f);
    for (const bool offline : {false, true})
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        const float programme = programmeStep(input, hot, offline);
        auto p = makePre();
        hot(*p);
        setParameter(*p, "model", 2.0f);
        p->setNonRealtime(offline);
        p->prepareToPlay(rate, block);
        const auto out = renderWithChanges(*p, input, block,
                                           [&](int k)
                                           {
                                               const int step = k / 60;
                                               // Changes come at k = 10, 70, 130 up to 370, that is
                                               // 320 ms apart, so a 120 ms ramp has ended before
                                               // the next one starts.
                                               if (k % 60 != 10)
                                                   return;
                                               if (offline)
                                                   setParameter(*p, "bounceQuality", (float) (step % 3));
                                               else
                                               {
                                                   // Over steps 0 to 6 the two parameters select the
                                                   // qualities 1, 2, 0, 2, 1, 0, 1, which covers each
                                                   // change between two different qualities in both
                                                   // directions.
                                                   setParameter(*p, "realtimeQuality", (float) (step % 2));
                                                   setParameter(*p, "eco", step % 3 == 2 ? 1.0f : 0.0f);
                                               }
                                           });
        EXPECT_LE(largestStep(out, 0, out.getNumSamples()), allowedStep(programme));
    }
}

// Hosts often go offline for a render straight from playing in real time,
// without preparing again. The render starts with the neural blend at its
// target all the same, as after a prepare; a quality automated during the
// render still ramps.
TEST(PreSwitching, AnOfflineRenderStartsTheNeuralBlendAtItsTargetWithOrWithoutAPrepare)
{
    // 40 blocks are about 213 ms, longer than the 120 ms ramp, so the blend can reach its target
    // exactly within one render of this input.
    const auto input = testSignal(rate, 40 * block, 2, 0.05f);
    const struct
    {
        const char* what;
        float eco, bounceQuality;
        float realtimeBlend, offlineBlend;
    } cases[] = {
        {"ECO in real time, a render in HIGH", 1.0f, 2.0f, 0.0f, 1.0f},
        {"NORMAL in real time, a render in ECO", 0.0f, 0.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
        for (const bool prepareAgain : {false, true})
        {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(prepareAgain ? "prepared for the render" : "not prepared again");
            auto p = makePre();
            setParameter(*p, "eco", c.eco);
            setParameter(*p, "bounceQuality", c.bounceQuality);
            p->setNonRealtime(false);
            p->prepareToPlay(rate, block);
            render(*p, input, {block});
            EXPECT_EQ(p->getNeuralBlend(), c.realtimeBlend);

            // Twice: a second render after more real-time play starts alike.
            for (int renderIndex = 0; renderIndex < 2; ++renderIndex)
            {
                SCOPED_TRACE(renderIndex);
                p->setNonRealtime(true);
                if (prepareAgain)
                    p->prepareToPlay(rate, block);
                // A single block is rendered first because a ramp would still be far from its
                // target after 5.3 ms. Reading the exact target here shows that the blend started
                // there.
                juce::AudioBuffer<float> first(2, block);
                for (int ch = 0; ch < 2; ++ch)
                    first.copyFrom(ch, 0, input, ch, 0, block);
                render(*p, first, {block});
                EXPECT_EQ(p->getNeuralBlend(), c.offlineBlend);
                render(*p, input, {block});
                EXPECT_EQ(p->getNeuralBlend(), c.offlineBlend);
                p->setNonRealtime(false);
                if (prepareAgain)
                    p->prepareToPlay(rate, block);
                render(*p, input, {block});
                EXPECT_EQ(p->getNeuralBlend(), c.realtimeBlend);
            }

            // Within a render a change of quality ramps (120 ms), never jumps.
            p->setNonRealtime(true);
            // Lets the render settle before the change, so that the quality changes inside a
            // running render and not at its start.
            render(*p, input, {block});
            // Picks the opposite end: HIGH goes to ECO and the blend falls from 1, ECO goes to
            // HIGH and it rises from 0. After one block it must lie strictly between.
            setParameter(*p, "bounceQuality", c.bounceQuality == 0.0f ? 2.0f : 0.0f);
            juce::AudioBuffer<float> one(2, block);
            for (int ch = 0; ch < 2; ++ch)
                one.copyFrom(ch, 0, input, ch, 0, block);
            render(*p, one, {block});
            EXPECT_GT(p->getNeuralBlend(), 0.0f);
            EXPECT_LT(p->getNeuralBlend(), 1.0f);
        }
}

// A model that fails while it runs: the character counts as failed from then
// on and the neural blend ramps out over the bypassed model, never a jump.
TEST(PreSwitching, AModelThatFailsWhileRunningRampsOut)
{
    const auto input = testSignal(rate, (int) (1.0 * rate), 2, 0.05f);
    const auto standard = [](RozuraZurAudioProcessor&) {};
    const float programme = programmeStep(input, standard, false);
    auto p = makePre();
    setParameter(*p, "model", 4.0f);
    p->prepareToPlay(rate, block);
    float blendAfterFailure = -1.0f;
    const auto out = renderWithChanges(*p, input, block,
                                       [&](int k)
                                       {
                                           // Slot 1 is emptied in mid-render, with about 127
                                           // blocks (680 ms) left for the blend to reach exactly 0
                                           // by the end.
                                           if (k == 60) // the NORMAL model stops working
                                               p->getNeuralModels().qualityModel(4).slots[1].reset();
                                           // Two blocks are about 10.7 ms of the 120 ms ramp, so
                                           // the blend must still be well above half. The initial
                                           // -1 fails the check if this is not reached.
                                           if (k == 62)
                                               blendAfterFailure = p->getNeuralBlend();
                                       });
    EXPECT_EQ(p->getNeuralModels().loadState(4), rezazu::pre::PreNeuralModels::failed);
    EXPECT_GT(blendAfterFailure, 0.5f); // ramping, not switched off
    EXPECT_FALSE(p->isNeuralActive());
    EXPECT_EQ(p->getNeuralBlend(), 0.0f);
    EXPECT_LE(largestStep(out, 0, out.getNumSamples()), allowedStep(programme));
    // NaN compares false with everything, so a running maximum can pass over it; each sample is
    // therefore tested directly.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(out.getSample(ch, i)));
}

// ECO is the analogue path alone, and so is a character whose models failed
// to load: both sound exactly like each other.
TEST(PreSwitching, EcoAndAFailedCharacterPlayTheAnaloguePathAlone)
{
    const auto input = testSignal(rate, (int) (0.5 * rate), 2, 0.05f);
    for (int choice = 0; choice < 8; ++choice)
    {
        SCOPED_TRACE(choice);
        auto eco = makePre();
        setParameter(*eco, "model", (float) choice);
        setParameter(*eco, "eco", 1.0f);
        eco->prepareToPlay(rate, block);
        const auto ecoOut = render(*eco, input, {block});
        EXPECT_FALSE(eco->isNeuralActive());
        EXPECT_EQ(eco->processingQuality(), 0);

        auto failed = makePre();
        setParameter(*failed, "model", (float) choice);
        failed->prepareToPlay(rate, block);
        // Marked after the prepare but before the first block, so the whole render runs with the
        // character failed.
        failed->getNeuralModels().markFailed(choice);
        const auto failedOut = render(*failed, input, {block});
        EXPECT_FALSE(failed->isNeuralActive());

        auto normal = makePre();
        setParameter(*normal, "model", (float) choice);
        normal->prepareToPlay(rate, block);
        const auto normalOut = render(*normal, input, {block});

        float same = 0.0f, differs = 0.0f;
        // The comparison starts at 0.13 s, sample 6240, just past the 5760 samples of a 120 ms
        // ramp, so a blend still moving at the start does not count as a difference.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = (int) (0.13 * rate); i < input.getNumSamples(); ++i)
            {
                same = std::max(same, std::abs(ecoOut.getSample(ch, i) - failedOut.getSample(ch, i)));
                differs = std::max(differs, std::abs(ecoOut.getSample(ch, i) - normalOut.getSample(ch, i)));
            }
        EXPECT_EQ(same, 0.0f);
        // Without this check, the equality above would also hold if the neural path added nothing
        // in any of the renders.
        EXPECT_GT(differs, 1e-4f); // the neural path is heard in NORMAL
    }
}

TEST(PreSwitching, QualityChoice)
{
    auto p = makePre();
    // Offline, the bounce value is the quality and "eco" is ignored: eco 1 with bounce 2 gives 2.
    // In real time "eco" wins with 0; otherwise the quality is the realtime value plus one, so 0
    // gives 1 and 1 gives 2.
    struct Case
    {
        bool offline;
        float eco, realtime, bounce;
        int quality;
    };
    for (const auto& c : std::vector<Case>{{false, 0, 0, 2, 1},
                                           {false, 0, 1, 0, 2},
                                           {false, 1, 1, 2, 0},
                                           {true, 1, 0, 2, 2},
                                           {true, 0, 1, 0, 0},
                                           {true, 0, 1, 1, 1}})
    {
        // One processor serves all rows, so each row sets the flag and all three parameters. No
        // prepare is needed for the choice to follow them.
        p->setNonRealtime(c.offline);
        setParameter(*p, "eco", c.eco);
        setParameter(*p, "realtimeQuality", c.realtime);
        setParameter(*p, "bounceQuality", c.bounce);
        EXPECT_EQ(p->processingQuality(), c.quality);
    }
}
