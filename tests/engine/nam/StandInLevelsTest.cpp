// Levels of the embedded stand-in model files, measured through the engine's
// fast models at each file's own rate. The processors add a fixed make-up
// gain after the network (the PRE a factor per character, the BUS 8.05 dB
// after the transformer), so each network must sit at the inverse of that
// make-up, and ECO (NORMAL file, small width), NORMAL and HIGH of a character
// must play at the same level: a quality switch changes detail, not level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "LevelProbe.h"
#include "TestModels.h"
#include "nam/container/container.h"
#include "nam/get_dsp.h"

namespace
{
using namespace rezazu::test;
using nam::container::ContainerModel;

struct CharacterLevel
{
    const char* character;
    const char* high96;
    const char* normal48;
    double networkGainDb; // the inverse of the make-up that follows the model
};

// PRE make-up factors per character: 2.0, 2.1451, 4.29027, 1.88318, 3.221,
// 2.85794, 3.75944; the transformer pair is also the BUS transformer, whose
// make-up is 8.05 dB (the PRE's 2.53803 is 8.09 dB).
const CharacterLevel kLevels[] = {
    {"API 512c", "RozuraZurApi512Atomic96A2.nam", "Api512Normal48.nam", -6.0206},
    {"Transformer pair", "RozuraZurTransformerAtomic96A2.nam", "TransformerNormal48.nam", -8.05},
    {"Great River", "RozuraZurGreatRiverAtomic96A2.nam", "GreatRiverNormal48.nam", -6.6290},
    {"A-Designs P1 Unit 2", "RozuraZurADesignsP1Atomic96A2.nam", "ADesignsP1Normal48.nam", -12.6497},
    {"1073", "RozuraZurNeve1073Atomic96A2.nam", "Neve1073Normal48.nam", -5.4978},
    {"Electrodyne 2501", "RozuraZurElectrodyne2501Atomic96A2.nam", "Electrodyne2501Normal48.nam", -10.1598},
    {"Focusrite Red 1", "RozuraZurFocusriteRed1Atomic96A2.nam", "FocusriteRed1Normal48.nam", -9.1211},
    {"SSL 4000", "RozuraZurSsl4000Atomic96A2.nam", "Ssl4000Normal48.nam", -11.5025},
};

/** One quality of a character: a file at a container size. */
struct Variant
{
    const char* label;
    const char* file;
    double size;
};

std::vector<Variant> variantsOf(const CharacterLevel& c)
{
    // The HIGH file's small width is not used by the processors but is
    // levelled all the same.
    return {{"ECO", c.normal48, 0.0},
            {"NORMAL", c.normal48, 1.0},
            {"HIGH", c.high96, 1.0},
            {"HIGH small", c.high96, 0.0}};
}

/** The file's fast model at a size, prewarmed, run over the whole input at
    its own rate. */
std::vector<float> runFile(const char* file, double size, const std::vector<float>& input, double& rate)
{
    linkArchitectures();
    auto model = nam::get_dsp(modelJson(file));
    auto* container = dynamic_cast<ContainerModel*>(model.get());
    if (container == nullptr)
        throw std::runtime_error(std::string(file) + " is not a container");
    container->SetSlimmableSize(size);
    rate = container->GetExpectedSampleRate();
    container->Reset(rate, 512);
    std::vector<float> in(input), out(input.size());
    for (size_t at = 0; at < in.size(); at += 512)
    {
        float* ip = in.data() + at;
        float* op = out.data() + at;
        container->process(&ip, &op, (int) std::min<size_t>(512, in.size() - at));
    }
    return out;
}

double rateOf(const char* file)
{
    return std::string(file).find("96") != std::string::npos ? 96000.0 : 48000.0;
}

/** Gain in dB on the level probe (pink multitone, -18 dBFS RMS unless
    another level is given). */
double probeGainDb(const char* file, double size, double levelDb = rezazu::reference::kLevelProbeDb)
{
    const double rate = rateOf(file);
    const auto probe = rezazu::reference::levelProbe(rate, levelDb);
    double modelRate = 0;
    const auto out = runFile(file, size, probe, modelRate);
    EXPECT_EQ(modelRate, rate) << file;
    return rezazu::reference::levelGainDb(probe, out, rezazu::reference::levelProbeMeasureStart(rate));
}

/** Gain in dB for a sine at -18 dBFS RMS. */
double sineGainDb(const char* file, double size, double hz)
{
    const double rate = rateOf(file);
    std::vector<float> sine((size_t) (0.4 * rate));
    const double amplitude = std::pow(10.0, -18.0 / 20.0) * std::sqrt(2.0);
    for (size_t t = 0; t < sine.size(); ++t)
        sine[t] = (float) (amplitude * std::sin(2.0 * M_PI * hz * (double) t / rate));
    double modelRate = 0;
    const auto out = runFile(file, size, sine, modelRate);
    return rezazu::reference::levelGainDb(sine, out, (size_t) (0.2 * rate));
}

TEST(StandInLevels, EveryQualityOfACharacterSitsAtItsNetworkGain)
{
    for (const auto& c : kLevels)
    {
        SCOPED_TRACE(c.character);
        double lowest = 1e9, highest = -1e9;
        for (const auto& v : variantsOf(c))
        {
            const double gain = probeGainDb(v.file, v.size);
            std::printf("%-20s %-11s %-40s %7.2f dB (target %.2f)\n", c.character, v.label, v.file, gain,
                        c.networkGainDb);
            EXPECT_NEAR(gain, c.networkGainDb, 0.1) << v.label << " " << v.file;
            lowest = std::min(lowest, gain);
            highest = std::max(highest, gain);
        }
        EXPECT_LT(highest - lowest, 0.2) << "quality switch changes the level";
    }
}

TEST(StandInLevels, TransformerPathWithTheBusMakeUpIsNearUnity)
{
    // The BUS runs the transformer at ECO, NORMAL or HIGH and raises it by
    // 8.05 dB; the PRE raises the transformer pair by a factor 2.53803.
    const auto& transformer = kLevels[1];
    for (const auto& v : variantsOf(transformer))
    {
        const double gain = probeGainDb(v.file, v.size);
        EXPECT_NEAR(gain + 8.05, 0.0, 0.1) << v.label;
        EXPECT_NEAR(gain + 20.0 * std::log10(2.53803), 0.0, 0.15) << v.label;
    }
}

TEST(StandInLevels, MatchHoldsForSinesAcrossTheBand)
{
    // The networks are near flat, so a level matched on the pink probe also
    // holds for single tones; the qualities of a character then agree closely.
    for (const auto& c : kLevels)
    {
        SCOPED_TRACE(c.character);
        for (const double hz : {60.0, 1000.0, 8000.0})
        {
            std::vector<double> gains;
            for (const auto& v : variantsOf(c))
            {
                gains.push_back(sineGainDb(v.file, v.size, hz));
                EXPECT_NEAR(gains.back(), c.networkGainDb, 3.0) << v.label << " at " << hz << " Hz";
            }
            const auto [low, high] = std::minmax_element(gains.begin(), gains.end());
            EXPECT_LT(*high - *low, 4.0) << hz << " Hz";
        }
    }
}

TEST(StandInLevels, QualitiesStayMatchedAtQuietAndHotLevels)
{
    // Quiet signals play at the same gain; driven 12 dB above the probe
    // level the networks compress gently, and the qualities of a character
    // by similar amounts.
    struct Level
    {
        double levelDb, lowestDb, highestDb, spreadDb; // gains relative to the network gain
    };
    for (const auto& c : kLevels)
    {
        SCOPED_TRACE(c.character);
        for (const Level level : {Level {-36.0, -0.5, 0.5, 0.6}, Level {-6.0, -1.5, 0.2, 1.0}})
        {
            double lowest = 1e9, highest = -1e9;
            for (const auto& v : variantsOf(c))
            {
                const double gain = probeGainDb(v.file, v.size, level.levelDb) - c.networkGainDb;
                EXPECT_GE(gain, level.lowestDb) << v.label << " at " << level.levelDb << " dBFS";
                EXPECT_LE(gain, level.highestDb) << v.label << " at " << level.levelDb << " dBFS";
                lowest = std::min(lowest, gain);
                highest = std::max(highest, gain);
            }
            EXPECT_LT(highest - lowest, level.spreadDb) << level.levelDb << " dBFS";
        }
    }
}
} // namespace
