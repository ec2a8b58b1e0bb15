#include "host/ModelTextParser.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rezazu
{
namespace
{
using json = nlohmann::json;

bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** One JSON number from p (up to end), as the library would type and read
    it; nullopt when it is not a number the library reads the same way (then
    the library decides). p is moved past it. */
std::optional<json> readNumber(const char*& p, const char* end)
{
    const char* start = p;
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative)
        ++q;
    if (q >= end || !isDigit(*q))
        return std::nullopt;
    if (*q == '0')
        ++q;
    else
        while (q < end && isDigit(*q))
            ++q;
    bool integral = true;
    if (q < end && *q == '.')
    {
        integral = false;
        ++q;
        if (q >= end || !isDigit(*q))
            return std::nullopt;
        while (q < end && isDigit(*q))
            ++q;
    }
    if (q < end && (*q == 'e' || *q == 'E'))
    {
        integral = false;
        ++q;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        if (q >= end || !isDigit(*q))
            return std::nullopt;
        while (q < end && isDigit(*q))
            ++q;
    }
    p = q;

    // The library tries an unsigned (no sign) or signed integer first and
    // reads everything else, and integers out of range, as a double.
    if (integral)
    {
        if (negative)
        {
            std::int64_t value = 0;
            const auto r = std::from_chars(start, q, value);
            if (r.ec == std::errc() && r.ptr == q)
                return json(value);
        }
        else
        {
            std::uint64_t value = 0;
            const auto r = std::from_chars(start, q, value);
            if (r.ec == std::errc() && r.ptr == q)
                return json(value);
        }
        return std::nullopt;
    }
    double value = 0.0;
    const auto r = std::from_chars(start, q, value);
    if (r.ec != std::errc() || r.ptr != q || !std::isfinite(value))
        return std::nullopt;
    return json(value);
}

/** The numbers of a flat array whose '[' is at p; p is moved past its ']'.
    nullopt when the array holds anything but numbers. */
std::optional<json> readFlatArray(const char*& p, const char* end)
{
    const char* q = p + 1;
    json array = json::array();
    auto& values = array.get_ref<json::array_t&>();
    while (q < end && isSpace(*q))
        ++q;
    if (q < end && *q == ']')
    {
        p = q + 1;
        return array;
    }
    for (;;)
    {
        auto number = readNumber(q, end);
        if (!number)
            return std::nullopt;
        values.push_back(std::move(*number));
        while (q < end && isSpace(*q))
            ++q;
        if (q >= end)
            return std::nullopt;
        if (*q == ']')
        {
            p = q + 1;
            return array;
        }
        if (*q != ',')
            return std::nullopt;
        ++q;
        while (q < end && isSpace(*q))
            ++q;
    }
}

/** Where a string that starts at p ends (one past its closing quote), or
    end. */
const char* stringEnd(const char* p, const char* end) noexcept
{
    for (++p; p < end; ++p)
    {
        if (*p == '\\')
        {
            if (++p == end)
                break;
        }
        else if (*p == '"')
            return p + 1;
    }
    return end;
}

/** True when arrays and objects nest deeper than maxModelTextDepth outside
    strings. For every text the library reads, this is the depth of its
    document. */
bool nestsTooDeep(const char* p, const char* end) noexcept
{
    int depth = 0;
    while (p < end)
    {
        const char c = *p;
        if (c == '"')
        {
            p = stringEnd(p, end);
            continue;
        }
        if (c == '[' || c == '{')
        {
            if (++depth > maxModelTextDepth)
                return true;
        }
        else if (c == ']' || c == '}')
            --depth;
        ++p;
    }
    return false;
}

std::string marker(std::size_t index)
{
    return std::string("\x01rezazu-weights-") + std::to_string(index);
}

/** Puts the arrays back where their markers stand; counts the markers met. */
void putBack(json& node, std::vector<json>& arrays, std::vector<int>& met)
{
    if (node.is_string())
    {
        const auto& text = node.get_ref<const std::string&>();
        constexpr std::string_view prefix = "\x01rezazu-weights-";
        if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0)
        {
            std::size_t index = 0;
            const char* digits = text.data() + prefix.size();
            const auto r = std::from_chars(digits, text.data() + text.size(), index);
            if (r.ec == std::errc() && r.ptr == text.data() + text.size() && index < arrays.size() &&
                text == marker(index))
            {
                ++met[index];
                if (met[index] == 1)
                    node = std::move(arrays[index]);
            }
        }
    }
    else if (node.is_object() || node.is_array())
        for (auto& child : node)
            putBack(child, arrays, met);
}

std::optional<json> parseCutting(const char* text, std::size_t size)
{
    const char* p = text;
    const char* end = text + size;
    std::string rest;
    rest.reserve(8192);
    std::vector<json> arrays;
    const char* copied = text;

    static constexpr std::string_view key = "\"weights\"";
    while (p < end)
    {
        if (*p != '"')
        {
            ++p;
            continue;
        }
        const char* after = stringEnd(p, end);
        const bool isWeights = (std::size_t)(after - p) == key.size() && std::string_view(p, key.size()) == key;
        p = after;
        if (!isWeights)
            continue;
        const char* q = p;
        while (q < end && isSpace(*q))
            ++q;
        if (q >= end || *q != ':')
            continue; // a value, not a key
        ++q;
        while (q < end && isSpace(*q))
            ++q;
        if (q >= end || *q != '[')
            continue;
        const char* open = q;
        auto array = readFlatArray(q, end);
        if (!array)
            return std::nullopt;
        rest.append(copied, open);
        rest += json(marker(arrays.size())).dump();
        arrays.push_back(std::move(*array));
        copied = p = q;
    }
    rest.append(copied, end);

    json document = json::parse(rest, nullptr, false);
    if (document.is_discarded())
        return std::nullopt;
    std::vector<int> met(arrays.size(), 0);
    putBack(document, arrays, met);
    for (int count : met)
        if (count != 1)
            return std::nullopt; // a member given twice, or a marker in the text itself
    return document;
}
} // namespace

nlohmann::json parseModelText(const char* text, std::size_t size)
{
    if (nestsTooDeep(text, text + size))
        throw std::runtime_error(depthMessage);
    if (auto document = parseCutting(text, size))
        return std::move(*document);
    return nlohmann::json::parse(text, text + size);
}
} // namespace rezazu
