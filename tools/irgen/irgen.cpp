// Writes the stand-in master-chain impulse response of the BUS: a RIFF/WAVE
// file, IEEE float 32-bit, 2 channels, 96 kHz, 4096 frames, with its peak at
// frame 0 and a decaying, slightly darkening tail. The output is fully
// deterministic (own generator, no clock, no platform random source), so the
// committed file can be checked against a fresh run.
//
// Usage: rezazu_irgen <output.wav>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int frames = 4096;
constexpr int channels = 2;
constexpr std::uint32_t sampleRate = 96000;

struct Lcg
{
    std::uint64_t state;
    double next() noexcept // uniform in [-1, 1)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

void put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((unsigned char) ((v >> (8 * i)) & 0xff));
}

void put16(std::vector<unsigned char>& out, std::uint16_t v)
{
    out.push_back((unsigned char) (v & 0xff));
    out.push_back((unsigned char) (v >> 8));
}

void putTag(std::vector<unsigned char>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
        return 2;
    }

    std::vector<float> samples(frames * channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        Lcg rng{0x5eedULL + 977ULL * (std::uint64_t) ch};
        double lowpass = 0.0;
        // A short early cluster, then an exponential tail (about 60 dB down
        // over the file) that loses its top end as it decays.
        for (int n = 0; n < frames; ++n)
        {
            const double t = n / double(sampleRate);
            const double envelope = 0.05 * std::exp(-t / 0.0062);
            const double coefficient = 0.65 - 0.5 * n / double(frames);
            lowpass += coefficient * (rng.next() - lowpass);
            double value = envelope * lowpass;
            if (n == 0)
                value = ch == 0 ? 1.0 : 0.97;
            else if (n == 3 + ch)
                value += 0.18;
            else if (n == 11)
                value -= 0.07;
            samples[(size_t) (n * channels + ch)] = (float) value;
        }
    }

    std::vector<unsigned char> out;
    const std::uint32_t dataBytes = frames * channels * 4;
    putTag(out, "RIFF");
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 3); // IEEE float
    put16(out, channels);
    put32(out, sampleRate);
    put32(out, sampleRate * channels * 4);
    put16(out, channels * 4);
    put16(out, 32);
    putTag(out, "data");
    put32(out, dataBytes);
    for (float s : samples)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &s, 4);
        put32(out, bits);
    }

    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size())
    {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::fclose(f);
    return 0;
}
