// Worker program of the console tests with real processors: one BUS or PRE
// processor in a process of its own, on the region files and the home folder
// the test gives it. Like a host, it runs the processor's blocks on an audio
// thread in real time (10 ms blocks of a sine pair); its main thread plays the
// message thread and carries out one command per line of standard input,
// answering with one line. The processor's 33 ms timer never runs by itself:
// "tick n" calls it n times. The tests kill workers with SIGKILL at will.
//
//   rezazu_console_worker <bus|pre> <region folder> <home folder> <tone Hz>
//
// Commands (both):  start <rate> <block>  |  set <id> <value>  |  tick <n>
//                   select <console hex>  |  status [blocks]  |  quit
//                   ("status n" answers once n more audio blocks have played)
//                   hold | resume  (the audio thread stops calling the
//                   processor between two blocks, and starts again)
//                   empty  (while held: one host block of no samples, as
//                   hosts send them)
// BUS only:         join <id>...  |  disconnect <id>...  |  modellink <0|1>
//                   protect <id> <0|1>  |  original <0|1>
// PRE only:         character <0..7>   (the character keys: "model" with a
//                   gesture, then the choice sent to the console)

#include "bus/processor/PluginProcessor.h"
#include "console/BusRequests.h"
#include "console/PreRequests.h"
#include "console/SharedRegion.h"
#include "pre/processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
void say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::uint64_t parseId(const std::string& text)
{
    return std::strtoull(text.c_str(), nullptr, 0);
}

/** What the audio thread measured, for the message thread. */
struct Readings
{
    std::atomic<std::int64_t> blocks{0};
    std::atomic<bool> linkOk{false};
    std::atomic<float> preDrive{0.0f}, preAlive{1.0f};
    std::atomic<float> dryError{-1.0f}; ///< largest |out - input delayed by the latency| of the last block
    std::atomic<float> peak{0.0f};      ///< of the last block
};

/** The host's side: the processor, its audio thread and the commands. */
class Worker
{
public:
    Worker(bool isBus, double toneHz)
        : bus(isBus)
        , hz(toneHz)
    {
        if (bus)
            busProcessor = std::make_unique<DuzavuRevAudioProcessor>();
        else
            preProcessor = std::make_unique<RozuraZurAudioProcessor>();
    }

    ~Worker() { stop(); }

    juce::AudioProcessor& processor()
    {
        return bus ? static_cast<juce::AudioProcessor&>(*busProcessor) : *preProcessor;
    }
    juce::AudioProcessorValueTreeState& parameters()
    {
        return bus ? busProcessor->parameters : preProcessor->parameters;
    }
    rezazu::console::Connection& connection() { return bus ? busProcessor->connection : preProcessor->connection; }

    std::string run(const std::string& line)
    {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::vector<std::string> args;
        for (std::string a; in >> a;)
            args.push_back(a);

        if (command == "start" && args.size() == 2)
            return start(std::atof(args[0].c_str()), std::atoi(args[1].c_str()));
        if (command == "set" && args.size() == 2)
            return set(args[0], (float) std::atof(args[1].c_str()));
        if (command == "tick" && args.size() == 1)
        {
            for (int i = std::atoi(args[0].c_str()); --i >= 0;)
                bus ? busProcessor->timerTick() : preProcessor->timerTick();
            return "ok";
        }
        if (command == "select" && args.size() == 1)
        {
            connection().select(std::strtoull(args[0].c_str(), nullptr, 16));
            return "ok";
        }
        if (command == "status")
            return status(args.empty() ? 0 : std::atoi(args[0].c_str()));
        if (command == "hold")
            return hold();
        if (command == "resume")
        {
            int parkedState = parked;
            return audioState.compare_exchange_strong(parkedState, playing) ? "ok" : "error not held";
        }
        if (command == "empty")
            return emptyBlock();
        if (bus)
            return busCommand(command, args);
        if (command == "character" && args.size() == 1)
        {
            const int character = std::atoi(args[0].c_str());
            set("model", (float) character);
            return "ok asked " + std::to_string(rezazu::console::sendCharacterChange(connection(), character));
        }
        return "error unknown command";
    }

private:
    std::string start(double rate, int block)
    {
        if (audio.joinable() || rate <= 0.0 || block <= 0)
            return "error start";
        blockSize = block;
        sampleRate = rate;
        processor().enableAllBuses();
        processor().setPlayConfigDetails(2, 2, rate, block);
        processor().setNonRealtime(false);
        processor().prepareToPlay(rate, block);
        latency = processor().getLatencySamples();
        running = true;
        audio = std::thread([this] { audioLoop(); });
        return "ok latency " + std::to_string(latency);
    }

    /** Parks the audio thread between two blocks (at most two seconds' wait). */
    std::string hold()
    {
        int playingState = playing;
        audioState.compare_exchange_strong(playingState, holdAsked);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (running.load() && audioState.load() != parked && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return audioState.load() == parked ? "ok" : "error not held";
    }

    /** A host block of no samples, on this thread while the audio thread is
        parked (the processor is never called from two threads at once). */
    std::string emptyBlock()
    {
        if (audioState.load() != parked)
            return "error not held";
        juce::AudioBuffer<float> none(2, 0);
        juce::MidiBuffer midi;
        processor().processBlock(none, midi);
        return "ok";
    }

    std::string set(const std::string& id, float value)
    {
        auto* parameter = parameters().getParameter(id);
        if (parameter == nullptr)
            return "error no parameter " + id;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
        return "ok";
    }

    std::string busCommand(const std::string& command, const std::vector<std::string>& args)
    {
        auto& discovery = connection().discovery;
        const auto console = connection().consoleId.load();
        std::vector<std::uint64_t> ids;
        for (const auto& a : args)
            ids.push_back(parseId(a));
        if (command == "join")
            return "ok sent " + std::to_string(rezazu::console::sendJoinRequests(discovery, console, ids));
        if (command == "disconnect")
            return "ok sent " + std::to_string(rezazu::console::sendDisconnectRequests(discovery, console, ids));
        if (command == "modellink" && args.size() == 1)
            return std::string("ok sent ") + (rezazu::console::sendModelLink(discovery, args[0] == "1") ? "1" : "0");
        if (command == "protect" && args.size() == 2)
            return "ok sent " + std::to_string(rezazu::console::sendProtectCommands(
                                    discovery, console, {{parseId(args[0]), args[1] == "1"}}));
        if (command == "original" && args.size() == 1)
        {
            const std::lock_guard<std::mutex> lock(connection().mutex);
            if (auto* context = connection().current.load())
                context->directory.setOriginal(args[0] == "1");
            return "ok";
        }
        return "error unknown command";
    }

    /** The status once the audio thread has played `blocks` more blocks
        (at most two seconds' wait). */
    std::string status(int blocks)
    {
        const auto target = readings.blocks.load() + blocks;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (running.load() && readings.blocks.load() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        auto& c = connection();
        std::ostringstream out;
        out << "status console " << std::hex << c.consoleId.load() << std::dec << " instance "
            << c.discovery.instanceId() << " blocks " << readings.blocks.load() << " link "
            << (readings.linkOk.load() ? 1 : 0) << " drive " << readings.preDrive.load() << " alive "
            << readings.preAlive.load() << " dry " << readings.dryError.load() << " peak " << readings.peak.load()
            << " latency " << latency;
        if (!bus)
        {
            std::uint32_t ack = 9;
            {
                const std::lock_guard<std::mutex> lock(c.mutex);
                if (auto* context = c.current.load(); context != nullptr && context->directory.ownSlot() != nullptr)
                    ack = context->directory.ownSlot()->abState.load();
            }
            auto value = [this](const char* id) { return parameters().getRawParameterValue(id)->load(); };
            out << " ack " << ack << " model " << value("model") << " mixlink " << value("mixlink") << " hold "
                << (int) c.discovery.modelHold.load() << " index " << c.discovery.modelLinkIndex.load();
        }
        return out.str();
    }

    void audioLoop()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        // The input of the last latency + block samples, for the dry check.
        const int history = latency + blockSize;
        std::vector<float> inputs(2 * (size_t) history, 0.0f);
        std::int64_t position = 0;
        const auto period = std::chrono::duration<double>(blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            // Only a state seen as `playing` lets a block run; the message
            // thread touches the processor only once it saw `parked`.
            int asked = holdAsked;
            audioState.compare_exchange_strong(asked, parked);
            if (audioState.load() != playing)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                next = std::chrono::steady_clock::now();
                continue;
            }
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (double) (position + i) / sampleRate;
                const float left = (float) (0.1 * std::sin(juce::MathConstants<double>::twoPi * hz * t));
                const float right = (float) (0.1 * std::sin(juce::MathConstants<double>::twoPi * 1.5 * hz * t));
                buffer.setSample(0, i, left);
                buffer.setSample(1, i, right);
                const auto slot = (size_t) ((position + i) % history);
                inputs[slot] = left;
                inputs[(size_t) history + slot] = right;
            }
            processor().processBlock(buffer, midi);

            float error = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto at = position + i - latency;
                    const float dry = at >= 0 ? inputs[(size_t) ch * (size_t) history + (size_t) (at % history)] : 0.0f;
                    error = std::max(error, std::abs(buffer.getSample(ch, i) - dry));
                }
            readings.dryError.store(error);
            readings.peak.store(buffer.getMagnitude(0, blockSize));
            if (bus)
                readings.linkOk.store(busProcessor->isConsoleLinkOk());
            else
            {
                readings.linkOk.store(preProcessor->isConsoleLinkOk());
                readings.preDrive.store(preProcessor->getConsolePreDrive());
                readings.preAlive.store(preProcessor->getConsolePreAlive());
            }
            position += blockSize;
            readings.blocks.fetch_add(1);

            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    }

    void stop()
    {
        running = false;
        if (audio.joinable())
            audio.join();
        processor().releaseResources();
    }

    const bool bus;
    const double hz;
    std::unique_ptr<DuzavuRevAudioProcessor> busProcessor;
    std::unique_ptr<RozuraZurAudioProcessor> preProcessor;
    int blockSize = 480;
    double sampleRate = 48000.0;
    int latency = 0;
    std::atomic<bool> running{false};
    enum AudioState
    {
        playing,
        holdAsked,
        parked
    };
    std::atomic<int> audioState{playing};
    std::thread audio;
    Readings readings;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: %s <bus|pre> <region folder> <home folder> <tone Hz>\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    // The private folders come first: nothing here may touch the user's.
    rezazu::region::setFolderForTesting(argv[2]);
    ::setenv("HOME", argv[3], 1);
    ::unsetenv("XDG_CONFIG_HOME");

    const juce::ScopedJuceInitialiser_GUI juce;
    Worker worker(kind == "bus", std::atof(argv[4]));
    say("ready instance " + std::to_string(worker.connection().discovery.instanceId()));
    for (std::string line; std::getline(std::cin, line);)
    {
        if (line == "quit")
            break;
        say(worker.run(line));
    }
    return 0;
}
