#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nam
{
/** The one way an integer is read from a model file.

    A model file is outside input: a count or size in it may hold any JSON
    number. Like the JSON library's own conversion, a number is taken with its
    fraction truncated toward zero and a boolean counts as 0 or 1, and every
    other type (null included) fails with the library's type error. Unlike it,
    a number whose truncated value does not fit an `int` (1e300, 1e10,
    4294967297, or a non-finite value) throws `std::out_of_range` with the text
    what + " out of range: " + the number as written by the library, instead of
    a conversion with undefined behaviour or a silent wrap.

    Pure functions, callable from any thread.
*/
int json_to_int(const nlohmann::json& value, const std::string& what);

/** object[key] read with json_to_int, or fallback when the key is absent. A
    present key of the wrong type, null included, and an object that is not a
    JSON object fail with the library's type error, as its value() does. */
int json_int_or(const nlohmann::json& object, const char* key, int fallback, const std::string& what);

/** Every element of an array read with json_to_int; what + "[i]" names the
    element in a message. A value that is not an array fails with the
    library's type error. */
std::vector<int> json_to_int_list(const nlohmann::json& list, const std::string& what);
} // namespace nam
