#pragma once

#include <exception>
#include <functional>
#include <string>

namespace rezazu::test
{
/** The message of the exception `action` throws, or `otherwise` when it
    returns normally: lets a table of bad inputs be checked against the exact
    messages users see. */
inline std::string messageOf(const std::function<void()>& action, const std::string& otherwise = "no exception")
{
    try
    {
        action();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return otherwise;
}
} // namespace rezazu::test
