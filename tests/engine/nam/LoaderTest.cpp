// Model files: version rules, the registry, the loader entry points, their
// error messages and the prewarm load option.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "TestModels.h"
#include "nam/get_dsp.h"
#include "nam/version.h"

namespace
{
using namespace rezazu::test;

// Runs fn and requires an Exception, or a type derived from it, whose text equals message exactly.
// An exception of an unrelated type is not caught here and fails the test through the framework.
template <typename Exception, typename Fn>
void expectMessage(Fn&& fn, const std::string& message)
{
    try
    {
        fn();
        ADD_FAILURE() << "no exception, expected: " << message;
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Level 2 is full support, 1 partial and 0 none. 0.5.0 to 0.7.0 are full, later 0.7 patches
// partial, and anything below or above is refused. Components compare as numbers, so "00.07.000"
// equals 0.7.0, but the form is strict: exactly three numbers, without a prefix, spaces or a
// suffix.
TEST(VersionRules, SupportLevels)
{
    const std::pair<const char*, int> cases[] = {
        {"0.5.0", 2}, {"0.5.7", 2},  {"0.6.9", 2},  {"0.7.0", 2},   {"00.07.000", 2}, {"0.7.1", 1},  {"0.7.25", 1},
        {"0.4.9", 0}, {"0.8.0", 0},  {"1.0.0", 0},  {"0.7", 0},     {"v0.7.0", 0},    {" 0.7.0", 0}, {"0.7.0 ", 0},
        {"", 0},      {"0.7.0.1", 0}, {"-0.7.0", 0}, {"0.7.x", 0},
    };
    for (const auto& [version, level] : cases)
        EXPECT_EQ(nam::is_version_supported(version), level) << '"' << version << '"';
}

TEST(VersionRules, VerifyMessages)
{
    for (const char* version : {"0.4.9", "0.8.0", "1.0.0", "0.7", "v0.7.0", " 0.7.0"})
        expectMessage<std::runtime_error>([&] { nam::verify_config_version(version); },
                                          std::string("Model config is an unsupported version ") + version + ".");

    // A component too large for its integer type has its own error. std::out_of_range is a
    // logic_error, so a caller that catches only std::runtime_error does not see it.
    expectMessage<std::out_of_range>([] { nam::verify_config_version("99999999999.0.0"); },
                                     "Version string out of range: 99999999999.0.0");

    ::testing::internal::CaptureStderr();
    // A fully supported version must print nothing. Each capture has to be read before the next
    // one starts, as the test framework allows one stderr capture at a time.
    nam::verify_config_version("0.7.0");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    nam::verify_config_version("0.7.1");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Model config is a partially-supported version 0.7.1. Continuing with partial support.\n");
}

TEST(VersionRules, ParseVersion)
{
    const auto v = nam::ParseVersion("1.2.3.4");
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 2);
    EXPECT_EQ(v.patch, 3);
    EXPECT_EQ(nam::ParseVersion("00.07.000").minor, 7);
    EXPECT_EQ(nam::ParseVersion("1.2.3abc").patch, 3);

    expectMessage<std::invalid_argument>([] { nam::ParseVersion("1.2"); }, "Invalid version string: 1.2");
    expectMessage<std::invalid_argument>([] { nam::ParseVersion("a.b.c"); }, "Invalid version string: a.b.c");
    // "-2" is readable as a number, so it gets a message of its own and not the one for an invalid
    // string.
    expectMessage<std::invalid_argument>([] { nam::ParseVersion("1.-2.3"); }, "Negative version component: 1.-2.3");
    expectMessage<std::out_of_range>([] { nam::ParseVersion("1.2.99999999999"); },
                                     "Version string out of range: 1.2.99999999999");
}

TEST(VersionRules, RegisteredCheckersAddSupport)
{
    expectMessage<std::invalid_argument>([] { nam::register_version_support_checker(nullptr); },
                                         "version support checker cannot be null");

    // Knows a single version string and answers 0 for the rest, which must not lower what the
    // built-in rules say.
    struct Custom : nam::IVersionSupportChecker
    {
        int support(const std::string& version) const override { return version == "0.9.0-lab" ? 2 : 0; }
    };
    EXPECT_EQ(nam::is_version_supported("0.9.0-lab"), 0);
    // Nothing here removes the checker again, so it stays registered while the process runs. Its
    // version string is one that no other test in this file uses.
    nam::register_version_support_checker(std::make_shared<Custom>());
    EXPECT_EQ(nam::is_version_supported("0.9.0-lab"), 2);
    // 0.7.1 keeps its level 1 although the new checker answers 0 for it: a registered checker adds
    // to the support and does not replace it.
    EXPECT_EQ(nam::is_version_supported("0.7.1"), 1);
}

// A valid 3-channel fast A2 file that the tests then damage in one place. Each call builds a new
// document, so changes do not carry over.
json smallFile()
{
    return a2File(3, false, randomWeights(3, 1));
}

TEST(Loader, FailuresWithTheirMessages)
{
    linkArchitectures();
    // The mutation gets the document by reference, so it can edit one key or replace the whole
    // document, as the nested and the non-object cases do.
    struct Case
    {
        const char* what;
        std::function<void(json&)> mutate;
        std::string message;
    };
    // Weights can fail in two ways. 1e39 is beyond the largest float, about 3.4e38, so it is not a
    // finite 32-bit number. 1e38 fits a float but exceeds largestWeight. The case just beyond the
    // bound uses a relative step of 1e-6, larger than the spacing of floats, so the value is still
    // above the bound after rounding to float.
    const Case cases[] = {
        {"no weights", [](json& f) { f.erase("weights"); }, "Corrupted model file is missing weights."},
        {"old version", [](json& f) { f["version"] = "0.4.9"; }, "Model config is an unsupported version 0.4.9."},
        {"new version", [](json& f) { f["version"] = "0.8.0"; }, "Model config is an unsupported version 0.8.0."},
        {"unknown architecture", [](json& f) { f["architecture"] = "LSTM"; },
         "No config parser registered for architecture: LSTM"},
        {"empty weights", [](json& f) { f["weights"] = json::array(); }, "A2FastModel: weight stream exhausted"},
        {"no version", [](json& f) { f.erase("version"); }, "Corrupted model file is missing version."},
        {"no architecture", [](json& f) { f.erase("architecture"); }, "Corrupted model file is missing architecture."},
        {"no config", [](json& f) { f.erase("config"); }, "Corrupted model file is missing config."},
        {"weight beyond float", [](json& f) { f["weights"][5] = 1e39; },
         "Corrupted model file has a weight that is not a finite 32-bit number."},
        {"weight of 1e38", [](json& f) { f["weights"][5] = 1e38; }, nam::absurdWeightMessage},
        {"weight of -1e38", [](json& f) { f["weights"][0] = -1e38; }, nam::absurdWeightMessage},
        {"weight just beyond the bound", [](json& f) { f["weights"].back() = nam::largestWeight * (1.0 + 1e-6); },
         nam::absurdWeightMessage},
        {"nested weight of 1e38",
         [](json& f)
         {
             // The copy must be taken before f is overwritten with the container that holds it.
             // The container's own weight list is empty, so the error can come only from the
             // weights of the submodel.
             json inner = f;
             inner["weights"][7] = -1e38;
             f = {{"version", "0.7.0"},
                  {"architecture", "SlimmableContainer"},
                  {"config", {{"submodels", json::array({{{"max_value", 1.0}, {"model", inner}}})}}},
                  {"weights", json::array()},
                  {"sample_rate", 48000}};
         },
         nam::absurdWeightMessage},
        {"not an object", [](json& f) { f = json::array({1, 2}); },
         "Corrupted model file: the document is not a JSON object."},
        {"unsupported slimmable method",
         [](json& f) { f["config"]["layers"][0]["slimmable"] = {{"method", "prune"}}; },
         "SlimmableWavenet: unsupported slimmable method 'prune'"},
    };
    for (const auto& c : cases)
    {
        // A new file for each case, since the mutation changes it in place.
        json file = smallFile();
        c.mutate(file);
        expectMessage<std::runtime_error>([&] { nam::get_dsp(file); }, c.message);
    }
}

TEST(Loader, WeightsUpToTheBoundLoadAndKeepTheOutputFinite)
{
    // Three weights at the bound in a model (the input's first, one in the
    // middle and the head scale), at full scale: the output stays finite,
    // and so does its square, which the processors' meters take. A single
    // weight of 1e38 in the same file made the output infinite; such files
    // are refused now (FailuresWithTheirMessages).
    linkArchitectures();
    auto weights = randomWeights(3, 7);
    weights.front() = (float) nam::largestWeight;
    weights[weights.size() / 2] = (float) -nam::largestWeight;
    weights.back() = (float) nam::largestWeight;
    auto model = nam::get_dsp(a2File(3, false, weights));
    ASSERT_NE(model, nullptr);
    nam::ScopedPrewarmOnResetDefault noPrewarm(false);
    // Set before Reset, because Reset is where a prewarm would run.
    model->SetPrewarmOnReset(false);
    model->Reset(48000, 256);
    std::vector<float> in(256), out(256);
    // A full-scale square wave that changes sign every 7 samples: indices 0 to 6 are 1, 7 to 13
    // are -1, and so on.
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (i / 7) % 2 == 0 ? 1.0f : -1.0f;
    float* ip = in.data();
    float* op = out.data();
    // The same block is fed eight times, 2048 samples in all, so that state carried between calls
    // has time to grow if it is going to.
    for (int block = 0; block < 8; ++block)
    {
        model->process(&ip, &op, 256);
        // The square is taken in float, so it overflows once the output passes about 1.8e19, long
        // before the output itself stops being finite.
        for (const float y : out)
            ASSERT_TRUE(std::isfinite(y * y)) << "block " << block << ": " << y;
    }
}

TEST(Loader, RecordsAssembledByHandAreCheckedToo)
{
    linkArchitectures();
    nam::dspData data;
    // The record is filled from a valid document and spoiled afterwards, so checks made while
    // reading JSON cannot catch the bad weight; only the build from the record can.
    nam::populate_dsp_data(smallFile(), data);
    for (const float bad : {1e38f, -1e30f, std::numeric_limits<float>::infinity(), std::nanf("")})
    {
        // get_dsp takes weights out of the record it is given, so each value is tried on its own
        // copy.
        nam::dspData copy = data;
        copy.weights[3] = bad;
        // The message depends on the kind of value: 1e38 and -1e30 are finite but beyond the
        // bound, in either sign, while infinity and NaN are reported as not finite.
        const std::string message = std::isfinite(bad)
                                        ? std::string(nam::absurdWeightMessage)
                                        : "Corrupted model file has a weight that is not a finite 32-bit number.";
        expectMessage<std::runtime_error>([&] { nam::get_dsp(copy); }, message);
    }
}

TEST(Loader, PartiallySupportedVersionLoadsWithWarningLines)
{
    linkArchitectures();
    json file = smallFile();
    file["version"] = "0.7.1";
    const std::string line = "Model config is a partially-supported version 0.7.1. Continuing with partial support.\n";

    ::testing::internal::CaptureStderr();
    auto model = nam::get_dsp(file);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + line); // read, then built
    EXPECT_NE(model, nullptr);

    // A hand-made record is checked once, when it is built.
    nam::dspData data;
    // Read as 0.7.0 and changed to 0.7.1 only afterwards, so reading gives no warning and the one
    // line captured below comes from the build.
    nam::populate_dsp_data(smallFile(), data);
    data.version = "0.7.1";
    ::testing::internal::CaptureStderr();
    model = nam::get_dsp(data);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
    // The build above moved the weights out, so the record is cleared and filled again before the
    // next version is tried.
    data = {};
    nam::populate_dsp_data(smallFile(), data);
    data.version = "0.8.0";
    EXPECT_THROW(nam::get_dsp(data), std::runtime_error);
}

// A value of the wrong JSON type surfaces as the library's type_error and is not turned into one
// of the loader's runtime_error messages. Numbers written as strings are not converted.
TEST(Loader, JsonLibraryErrorsKeepTheirTypes)
{
    linkArchitectures();
    json file = smallFile();
    file["sample_rate"] = "48000";
    EXPECT_THROW(nam::get_dsp(file), json::type_error);

    file = smallFile();
    // The key is present, so this is a type error and not the message about a missing version.
    file["version"] = 7;
    EXPECT_THROW(nam::get_dsp(file), json::type_error);

    file = smallFile();
    file["metadata"] = {{"loudness", "loud"}};
    EXPECT_THROW(nam::get_dsp(file), json::type_error);

    file = smallFile();
    file["weights"][0] = "x";
    EXPECT_THROW(nam::get_dsp(file), json::type_error);

    file = smallFile();
    file["config"]["layers"][0]["channels"] = "3";
    EXPECT_THROW(nam::get_dsp(file), json::type_error);

    json parsed;
    // The result is assigned because the library marks parse as a function whose result should be
    // used; the text stops after a comma, so parsing throws before the assignment.
    EXPECT_THROW(parsed = json::parse(std::string("{\"version\": \"0.7.0\", ")), json::parse_error);
}

TEST(Loader, MetadataAndSampleRate)
{
    linkArchitectures();
    json file = smallFile();
    // A null level counts as not given, and the extra gain entry does not stop the load.
    file["metadata"] = {{"loudness", -17.25}, {"input_level_dbu", 4.1}, {"output_level_dbu", nullptr}, {"gain", 3}};
    auto model = nam::get_dsp(file);
    EXPECT_EQ(model->GetLoudness(), -17.25);
    // The level passes through a float on its way: 4.1 has no exact binary form, so the result
    // equals 4.1f widened to double and not the double 4.1. The loudness of -17.25 is exact in
    // both types and cannot show this.
    EXPECT_EQ(model->GetInputLevel(), (double) 4.1f);
    EXPECT_FALSE(model->HasOutputLevel());
    EXPECT_EQ(model->GetExpectedSampleRate(), 48000);

    // Metadata that is not an object is ignored, in contrast to an object with a wrongly typed
    // entry, which throws. A missing sample rate is reported as -1.
    file["metadata"] = json::array({1, 2});
    file.erase("sample_rate");
    model = nam::get_dsp(file);
    EXPECT_FALSE(model->HasLoudness());
    EXPECT_EQ(model->GetExpectedSampleRate(), -1.0);
}

// The load option holds while the model is being built. Afterwards the model follows the
// process-wide default, and that default is the same as before the load.
TEST(Loader, PrewarmOptionOnlyGovernsConstruction)
{
    linkArchitectures();
    const json file = modelJson("Api512Normal48.nam");
    nam::DspLoadOptions off;
    off.prewarm_on_reset = false;

    auto model = nam::get_dsp(file, off);
    EXPECT_TRUE(model->GetPrewarmOnReset());
    EXPECT_TRUE(nam::GetPrewarmOnResetDefault());

    {
        // The reverse case: the default is off and the option on, and the finished model still
        // reports off. Leaving the scope brings the default back to on, which the last check
        // relies on.
        nam::ScopedPrewarmOnResetDefault scope(false);
        nam::DspLoadOptions on;
        on.prewarm_on_reset = true;
        model = nam::get_dsp(file, on);
        EXPECT_FALSE(model->GetPrewarmOnReset());
        EXPECT_FALSE(nam::GetPrewarmOnResetDefault());
    }

    json broken = file;
    // One weight is removed from the second submodel while the first stays intact. The load fails
    // by exception, and the default must be restored on that path too.
    broken["config"]["submodels"][1]["model"]["weights"].erase(0);
    EXPECT_THROW(nam::get_dsp(broken, off), std::runtime_error);
    EXPECT_TRUE(nam::GetPrewarmOnResetDefault());
}

TEST(Loader, FromFileAndRecord)
{
    linkArchitectures();
    expectMessage<std::runtime_error>([] { nam::get_dsp(std::filesystem::path("/nonexistent/model.nam")); },
                                      "Config file doesn't exist!\n");

    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("rezazu-loader-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "model.nam";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream(path) << smallFile().dump();

    nam::dspData data;
    // This overload returns the model and also fills the record, whose weights are still complete
    // afterwards, as their count below shows.
    auto model = nam::get_dsp(path, data);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(data.version, "0.7.0");
    EXPECT_EQ(data.architecture, "WaveNet");
    EXPECT_EQ(data.weights.size(), (size_t) nam::wavenet::a2_fast::weightCount(3));
    EXPECT_EQ(data.expected_sample_rate, 48000);

    // Building from the record moves its weights out.
    nam::dspData copy = data;
    model = nam::get_dsp(copy);
    EXPECT_TRUE(copy.weights.empty());

    // Opening the stream again truncates the file; the new text ends inside the weights array,
    // which makes it a parse error.
    std::ofstream(path) << "{\"version\": \"0.7.0\", \"weights\": [1, 2";
    EXPECT_THROW(nam::get_dsp(path), json::parse_error);
    std::filesystem::remove_all(folder);
}

TEST(Registry, DuplicateAndUnknownNames)
{
    linkArchitectures();
    // A second registration under a taken name is refused and does not replace the first parser.
    expectMessage<std::runtime_error>(
        [] { nam::ConfigParserRegistry::instance().registerParser("WaveNet", nam::wavenet::create_config); },
        "Config parser already registered for: WaveNet");
    expectMessage<std::runtime_error>([] { nam::parse_model_config_json("Nope", json::object(), 48000); },
                                      "No config parser registered for architecture: Nope");
    EXPECT_TRUE(nam::ConfigParserRegistry::instance().has("SlimmableContainer"));
}
} // namespace
