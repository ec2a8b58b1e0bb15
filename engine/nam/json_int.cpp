/*
 * Converts JSON numbers to int by checking the range in the number's stored type before narrowing
 * it. The keyed and list readers both hand their elements to json_to_int, so the same limits and
 * error text apply, and they leave wrongly typed containers to the library's own conversion to
 * report.
 */
#include "nam/json_int.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace nam
{
namespace
{
[[noreturn]] void outOfRange(const nlohmann::json& value, const std::string& what)
{
    throw std::out_of_range(what + " out of range: " + value.dump());
}
} // namespace

int json_to_int(const nlohmann::json& value, const std::string& what)
{
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    switch (value.type())
    {
        case nlohmann::json::value_t::number_integer:
        {
            const auto v = value.get<nlohmann::json::number_integer_t>();
            if (v < lowest || v > highest)
                outOfRange(value, what);
            return (int) v;
        }
        case nlohmann::json::value_t::number_unsigned:
        {
            const auto v = value.get<nlohmann::json::number_unsigned_t>();
            // An unsigned value needs no lower check; the cast keeps the comparison unsigned.
            if (v > (nlohmann::json::number_unsigned_t) highest)
                outOfRange(value, what);
            return (int) v;
        }
        case nlohmann::json::value_t::number_float:
        {
            // Truncating before the check accepts 2147483647.9 as 2147483647, while 2147483648.0
            // is refused. Both int limits are exact in a double.
            const double v = std::trunc(value.get<double>());
            // NaN fails both comparisons and is refused with the infinities.
            if (!(v >= (double) lowest && v <= (double) highest))
                outOfRange(value, what);
            return (int) v;
        }
        case nlohmann::json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        default:
            return value.get<int>(); // throws the library's type error
    }
}

int json_int_or(const nlohmann::json& object, const char* key, int fallback, const std::string& what)
{
    // find() on a value that is not an object returns end(), which would pass a malformed document
    // off as an absent key and yield the fallback.
    if (!object.is_object())
        return object.value(key, fallback); // throws the library's type error
    const auto it = object.find(key);
    return it == object.end() ? fallback : json_to_int(*it, what);
}

std::vector<int> json_to_int_list(const nlohmann::json& list, const std::string& what)
{
    // A null has size 0, so without this check it would read as an empty list.
    if (!list.is_array())
        return list.get<std::vector<int>>(); // throws the library's type error
    std::vector<int> result;
    result.reserve(list.size());
    // The index goes into the name: a bad third element of "sizes" is reported as "sizes[2] out of
    // range".
    for (std::size_t i = 0; i < list.size(); ++i)
        result.push_back(json_to_int(list[i], what + "[" + std::to_string(i) + "]"));
    return result;
}
} // namespace nam
