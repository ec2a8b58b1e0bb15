#pragma once

// Helpers of the console panel tests: a private region folder shared by the
// test process and the worker processes it starts (BUSes and PREs of the
// console link's test worker), lookups of panel children by component name,
// and in-process instances for the cases that need exact heartbeats.

#include "LinkProcess.h"
#include "RegionTestSupport.h"
#include "UiTestSupport.h"
#include "console/Connection.h"
#include "console/PreRequests.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace rezazu::test
{
constexpr auto workerTimeout = std::chrono::seconds(10);

/** The first descendant of that type with that component name, or null. */
template <typename T>
T* findNamed(juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<T*>(child); typed != nullptr && child->getName() == name)
            return typed;
        if (auto* found = findNamed<T>(*child, name))
            return found;
    }
    return nullptr;
}

/** The first descendant of that type, or null. */
template <typename T>
T* findFirst(juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<T*>(child))
            return typed;
        if (auto* found = findFirst<T>(*child))
            return found;
    }
    return nullptr;
}

/** "key value key value ..." into a map; with `kind`, the line starts with
    one word of its own ("state ..."). */
inline std::map<std::string, std::string> fields(const std::string& line, bool kind = false)
{
    std::map<std::string, std::string> values;
    std::istringstream in(line);
    std::string key, value;
    if (kind)
        in >> key;
    while (in >> key >> value)
        values[key] = value;
    return values;
}

/** A worker's field as a number (0 when absent). */
inline std::uint64_t number(const std::map<std::string, std::string>& m, const std::string& key)
{
    const auto it = m.find(key);
    return it == m.end() ? 0 : std::stoull(it->second);
}

/** A worker process of the console link with the identity it announced. */
struct Worker
{
    std::unique_ptr<LinkProcess> process;
    std::uint64_t console = 0;
    std::uint64_t instance = 0;

    /** Reads "state" lines until one satisfies the predicate; returns it. */
    template <typename Predicate>
    std::map<std::string, std::string> waitState(Predicate&& predicate)
    {
        const auto deadline = std::chrono::steady_clock::now() + workerTimeout;
        std::map<std::string, std::string> last;
        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto line = process->waitFor("state", std::chrono::seconds(3));
            if (line.empty())
                break;
            last = fields(line, true);
            if (predicate(last))
                return last;
        }
        ADD_FAILURE() << "no matching state line";
        return last;
    }
};

/** Starts a BUS worker (named, on its own console or on `console`). */
inline Worker startBus(const TempRegionFolder& folder, const std::string& name, std::uint64_t console = 0)
{
    Worker w;
    w.process = std::make_unique<LinkProcess>(
        std::vector<std::string>{"bus", folder.path(), "0", "100", "0", name, std::to_string(console)});
    const auto hello = fields(w.process->waitFor("console", workerTimeout));
    w.console = number(hello, "console");
    w.instance = number(hello, "instance");
    EXPECT_NE(w.instance, 0u) << "BUS worker " << name << " did not start";
    return w;
}

/** Starts a PRE worker whose timer carries out the console requests. */
inline Worker startPre(const TempRegionFolder& folder, const std::string& name, std::uint64_t console, int model,
                       bool registryFull = false)
{
    Worker w;
    std::vector<std::string> arguments{"pre-timer", folder.path(), std::to_string(console), std::to_string(model),
                                       name};
    if (registryFull)
        arguments.push_back("full");
    w.process = std::make_unique<LinkProcess>(arguments);
    w.instance = number(fields(w.process->waitFor("pre", workerTimeout)), "pre");
    w.console = console;
    EXPECT_NE(w.instance, 0u) << "PRE worker " << name << " did not start";
    return w;
}

/** A BUS of this process (the one whose panels are under test). */
inline std::unique_ptr<console::Connection> makeBus(const juce::String& name, std::uint64_t consoleId)
{
    auto bus = std::make_unique<console::Connection>(true);
    bus->setName(name);
    bus->select(consoleId);
    return bus;
}

/** A PRE of this process: published with its name and model. */
inline std::unique_ptr<console::Connection> makePre(const juce::String& name, std::uint64_t consoleId, int model)
{
    auto pre = std::make_unique<console::Connection>(false);
    pre->setName(name);
    pre->discovery.modelLinkIndex.store(model);
    pre->select(consoleId);
    pre->maintenance();
    return pre;
}

/** An in-process PRE's audio block: heartbeat and the A/B word it echoes. */
inline void preBlock(console::Connection& pre, std::uint32_t ab)
{
    console::Connection::AudioBlock block(pre);
    if (auto* context = block.context(); context != nullptr && context->directory.ownSlot() != nullptr)
    {
        context->directory.setAbState(ab);
        context->directory.heartbeat();
    }
}

/** Clears the process's Guard time-out memory around a test. */
struct GuardReset
{
    GuardReset() { console::Discovery::Guard::resetTimeoutForTesting(); }
    ~GuardReset() { console::Discovery::Guard::resetTimeoutForTesting(); }
};

/** Polls until the condition holds (workers act on their own timers). */
template <typename Condition>
bool within(Condition&& condition, int timeoutMs = 10000)
{
    return eventually(std::forward<Condition>(condition), timeoutMs);
}
} // namespace rezazu::test
