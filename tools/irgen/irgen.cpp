// Writes the stand-in master-chain impulse response of the BUS: a RIFF/WAVE
// file, IEEE float 32-bit, 2 channels, 96 kHz, 4096 frames, with its peak at
// frame 0.
//
// A console's master chain (summing amplifier, output transformer) is close
// to flat and near-identical on both channels, with a gentle analogue tilt:
// here a first-order low shelf (+0.35 dB below about 70 Hz) and a first-order
// high shelf (-0.7 dB above about 9 kHz), so the magnitude stays within
// +-1 dB from 20 Hz to 20 kHz. The right channel differs only by component
// tolerance (corners 3 % apart, 0.04 dB less gain): the channels stay within
// 0.1 dB of each other, so identical channels stay balanced whatever share of
// the response the BUS blends in. Both sections decay within a few hundred
// samples, far inside the file.
//
// The output is fully deterministic (no clock, no random source), so the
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

/** A first-order section H(s) = (high s/wc + low) / (s/wc + 1): gain `low`
    at DC and `high` far above the corner, made discrete by the bilinear
    transform with the corner prewarped. */
struct FirstOrder
{
    double b0, b1, a1;
    double x1 = 0.0, y1 = 0.0;

    FirstOrder(double corner, double low, double high)
    {
        const double k = std::tan(3.14159265358979323846 * corner / sampleRate);
        const double norm = 1.0 / k + 1.0;
        b0 = (high / k + low) / norm;
        b1 = (low - high / k) / norm;
        a1 = (1.0 - 1.0 / k) / norm;
    }

    double process(double x) noexcept
    {
        const double y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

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
        const double tolerance = ch == 0 ? 1.0 : 1.03;
        const double gain = fromDb(ch == 0 ? 0.0 : -0.04);
        FirstOrder lowShelf(70.0 * tolerance, fromDb(0.35), 1.0);
        FirstOrder highShelf(9000.0 * tolerance, 1.0, fromDb(-0.7));
        for (int n = 0; n < frames; ++n)
        {
            const double impulse = n == 0 ? gain : 0.0;
            samples[(size_t) (n * channels + ch)] = (float) highShelf.process(lowShelf.process(impulse));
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
