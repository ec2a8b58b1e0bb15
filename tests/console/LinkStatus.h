#pragma once

// Reading the link worker's lines ("status key value ...", "console ...")
// in the console process tests.

#include "LinkProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>

namespace rezazu::test
{
inline constexpr auto lineTimeout = std::chrono::seconds(10);

/** "status key value key value ..." → map (the last word of "choices" lists
    are kept as one string). */
inline std::map<std::string, std::string> parseStatus(const std::string& line)
{
    std::map<std::string, std::string> values;
    std::istringstream in(line);
    std::string word;
    in >> word; // "status"
    std::string key;
    while (in >> word)
    {
        if (key.empty())
        {
            key = word;
            if (key == "choices")
            {
                std::string rest;
                std::getline(in, rest);
                values[key] = rest;
                break;
            }
            continue;
        }
        values[key] = word;
        key.clear();
    }
    return values;
}

/** Reads status lines until one satisfies the predicate. */
template <typename Predicate>
std::map<std::string, std::string> waitForStatus(LinkProcess& p, Predicate predicate,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::map<std::string, std::string> last;
    while (std::chrono::steady_clock::now() < deadline)
    {
        const auto line = p.waitFor("status", std::chrono::seconds(2));
        if (line.empty())
            break;
        last = parseStatus(line);
        if (predicate(last))
            return last;
    }
    ADD_FAILURE() << "no matching status line";
    return last;
}

inline std::string field(const std::string& line, const std::string& key)
{
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        if (word == key && in >> word)
            return word;
    return {};
}

inline double number(const std::map<std::string, std::string>& m, const std::string& key)
{
    const auto it = m.find(key);
    return it == m.end() ? -1.0e9 : std::stod(it->second);
}
} // namespace rezazu::test
