// What the instances of a process share: models built once per text and
// cloned with shared weights, idle states computed once, and history
// storage bound from outside.

#include "ModelResources.h"
#include "RunInBlocks.h"
#include "host/ModelLibrary.h"
#include "host/PreampNamModel.h"
#include "host/PreampQualityModel.h"
#include "nam/container/container.h"
#include "nam/wavenet/a2_fast/a2_fast_model.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using rezazu::ModelLibrary;
using rezazu::PreampNamModel;
using rezazu::PreampQualityModel;

namespace
{
std::span<const char> text(std::string_view name)
{
    auto t = rezazu::resources::findModel(name);
    EXPECT_FALSE(t.empty()) << name;
    return t;
}

std::vector<float> programme(std::size_t length, double rate)
{
    std::vector<float> x(length);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < length; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const double t = (double) i / rate;
        x[i] = (float) (0.5 * std::sin(2.0 * 3.141592653589793 * (90.0 + 700.0 * t) * t) +
                        0.1 * ((double) (noise >> 8) / 16777216.0 - 0.5));
    }
    return x;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct Storage
{
    explicit Storage(std::size_t floats, float fill = 0.0f)
        : data(floats + 16, fill)
    {
    }
    float* start()
    {
        const auto address = reinterpret_cast<std::uintptr_t>(data.data());
        return data.data() + ((64 - address % 64) % 64) / sizeof(float);
    }
    std::vector<float> data;
};

bool prepareCentred(PreampNamModel& m, double host, int block, std::span<const char> t, double modelRate)
{
    return m.prepare(host, block, t.data(), t.size(), "test", modelRate, 1.0) && m.centreIdleOutput(0);
}

const nam::wavenet::a2_fast::A2FastModel<8>& fullSubmodel(const nam::DSP* model)
{
    const auto& container = dynamic_cast<const nam::container::ContainerModel&>(*model);
    return dynamic_cast<const nam::wavenet::a2_fast::A2FastModel<8>&>(
        const_cast<nam::container::ContainerModel&>(container).GetSubmodel(1));
}
} // namespace

TEST(SharedModels, BoundHistoryAnswersAsOwnHistory)
{
    struct Case
    {
        double host;
        bool high;
        int block;
    };
    for (const Case c : {Case{48000, false, 512}, Case{48000, true, 512}, Case{44100, false, 441},
                         Case{44100, true, 300}, Case{96000, false, 1024}})
    {
        SCOPED_TRACE(std::to_string((int) c.host) + (c.high ? " HIGH" : " NORMAL") + " block " +
                     std::to_string(c.block));
        const auto t = text(c.high ? "RozuraZurGreatRiverAtomic96A2.nam" : "GreatRiverNormal48.nam");
        const double modelRate = c.high ? 96000.0 : 48000.0;
        PreampNamModel own, bound;
        bound.setExternalHistory(true);
        ASSERT_TRUE(prepareCentred(own, c.host, c.block, t, modelRate));
        ASSERT_TRUE(prepareCentred(bound, c.host, c.block, t, modelRate)) << bound.getLastError();
        EXPECT_EQ(own.getHistoryFloats(), 0u);
        ASSERT_GT(bound.getHistoryFloats(), 0u);
        EXPECT_EQ(bound.getLatency(), own.getLatency());

        // Unbound it refuses blocks and stays ready for when storage comes.
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        EXPECT_FALSE(bound.hasHistory());
        EXPECT_FALSE(bound.processInPlace(buffer, 2));
        EXPECT_TRUE(bound.isReady());

        // Storage full of someone else's past, bound and restored.
        Storage storage(bound.getHistoryFloats(), 0.61f);
        {
            rezazu::test::ScopedRealtimeCheck check;
            bound.bindHistory(storage.start());
            bound.restoreIdleState();
            EXPECT_TRUE(check.counts().clean());
        }
        const auto input = programme((std::size_t)(0.4 * c.host), c.host);
        for (int channel : {0, 1})
            EXPECT_TRUE(sameBits(rezazu::test::runInBlocks(bound, input, c.block, 2, channel),
                                 rezazu::test::runInBlocks(own, input, c.block, 2, channel)))
                << "channel " << channel;
    }
}

TEST(SharedModels, HistoryStorageDoesNotGrowWithTheHostBlock)
{
    // Host blocks run in sub-blocks of at most 128 frames: from 128 on, the
    // storage a model needs is the same.
    const auto t = text("RozuraZurSsl4000Atomic96A2.nam");
    std::size_t at128 = 0;
    for (const int block : {128, 512, 4096})
    {
        PreampNamModel m;
        m.setExternalHistory(true);
        ASSERT_TRUE(prepareCentred(m, 48000, block, t, 96000));
        if (block == 128)
            at128 = m.getHistoryFloats();
        EXPECT_EQ(m.getHistoryFloats(), at128) << "block " << block;
    }
}

TEST(SharedModels, ATextIsBuiltOnceAndItsIdleStateComputedOnce)
{
    const auto t = text("RozuraZurElectrodyne2501Atomic96A2.nam");
    const auto prototypes = ModelLibrary::prototypeCount();
    const auto reuses = ModelLibrary::idleStateReuseCount();
    {
        PreampNamModel a, b;
        b.setExternalHistory(true);
        ASSERT_TRUE(prepareCentred(a, 48000, 256, t, 96000));
        ASSERT_TRUE(prepareCentred(b, 44100, 512, t, 96000));
        EXPECT_EQ(ModelLibrary::prototypeCount(), prototypes + 1) << "one build for four channels";
        // The same model block (a 128-frame sub-block at 48 and 44.1 kHz gives
        // 264 and 287 samples at 96 kHz: one is computed for each block, the
        // others take it).
        EXPECT_EQ(ModelLibrary::idleStateReuseCount(), reuses + 2);

        // Each channel runs its own model; all share the weights.
        EXPECT_NE(a.getModel(0), a.getModel(1));
        EXPECT_TRUE(fullSubmodel(a.getModel(0)).SharesWeightsWith(fullSubmodel(b.getModel(1))));

        // A channel that took its idle state answers as one that computed it.
        PreampNamModel c;
        ASSERT_TRUE(prepareCentred(c, 48000, 256, t, 96000));
        EXPECT_EQ(ModelLibrary::idleStateReuseCount(), reuses + 4);
        const auto input = programme(20000, 48000);
        EXPECT_TRUE(
            sameBits(rezazu::test::runInBlocks(c, input, 256, 2, 1), rezazu::test::runInBlocks(a, input, 256, 2, 0)));
    }
    // Nobody holds the text any more: the entry is gone with its models.
    PreampNamModel d;
    ASSERT_TRUE(prepareCentred(d, 48000, 256, t, 96000));
    EXPECT_EQ(ModelLibrary::prototypeCount(), prototypes + 2);
}

TEST(SharedModels, InstancesPreparingAtOnceShareSafely)
{
    // Several instances preparing the same character on their own threads,
    // as hosts that prepare plug-ins in parallel do.
    const auto files = rezazu::resources::preCharacterModelFiles()[3];
    const auto high = text(files.high);
    const auto normal = text(files.normal);
    constexpr int count = 4;
    std::vector<std::unique_ptr<PreampQualityModel>> sets;
    for (int i = 0; i < count; ++i)
        sets.push_back(std::make_unique<PreampQualityModel>());
    std::vector<std::thread> threads;
    std::vector<int> ok(count, 0);
    for (int i = 0; i < count; ++i)
        threads.emplace_back(
            [&, i]
            {
                sets[(std::size_t) i]->setBankStorage(i % 2 == 1);
                ok[(std::size_t) i] = sets[(std::size_t) i]->prepare(48000, 256, high.data(), high.size(),
                                                                     normal.data(), normal.size(), "P1", false);
            });
    for (auto& thread : threads)
        thread.join();
    const auto input = programme(12000, 48000);
    std::vector<float> first;
    for (int i = 0; i < count; ++i)
    {
        ASSERT_TRUE(ok[(std::size_t) i]) << sets[(std::size_t) i]->lastError();
        auto& slot = sets[(std::size_t) i]->slots[2];
        Storage storage(slot.getHistoryFloats());
        slot.bindHistory(storage.start());
        slot.restoreIdleState();
        const auto out = rezazu::test::runInBlocks(slot, input, 256, 2, 0);
        if (i == 0)
            first = out;
        else
            EXPECT_TRUE(sameBits(out, first)) << "instance " << i;
    }
}
