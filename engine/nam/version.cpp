/*
 * Judges whether the version text of a model file can be loaded. Checkers sit in a mutex-guarded
 * list that starts with the core one; is_version_supported asks each and keeps the most favourable
 * answer, and verify_config_version turns that into silence, a warning on stderr or an exception.
 */
#include "nam/version.h"

#include <iostream>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace nam
{
namespace
{
int parseComponent(const std::string& piece, const std::string& whole)
{
    try
    {
        // stoi stops at the first character that is not a digit, so "1a" gives 1, and it accepts a
        // sign. The catches keep the exception type but report the whole text.
        return std::stoi(piece, nullptr, 10);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument("Invalid version string: " + whole);
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range("Version string out of range: " + whole);
    }
}

bool isBelow(const Version& a, const Version& b)
{
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    return a.patch < b.patch;
}

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::shared_ptr<const IVersionSupportChecker>>& version_support_registry()
{
    // Built on first use, so another file's static initialiser can register a checker. Callers
    // must hold registryMutex().
    static std::vector<std::shared_ptr<const IVersionSupportChecker>> registry {
        std::make_shared<CoreVersionSupportChecker>()};
    return registry;
}
} // namespace

Version ParseVersion(const std::string& versionText)
{
    std::istringstream stream(versionText);
    std::string majorText, minorText, patchText;
    std::getline(stream, majorText, '.');
    std::getline(stream, minorText, '.');
    std::getline(stream, patchText);

    Version v;
    v.major = parseComponent(majorText, versionText);
    v.minor = parseComponent(minorText, versionText);
    v.patch = parseComponent(patchText, versionText);
    if (v.major < 0 || v.minor < 0 || v.patch < 0)
        throw std::invalid_argument("Negative version component: " + versionText);
    return v;
}

int CoreVersionSupportChecker::support(const std::string& version) const
{
    static const std::regex pattern(R"(^\d+\.\d+\.\d+$)", std::regex::ECMAScript);
    // Malformed text gets an answer instead of an exception; digits too large for int still throw
    // out_of_range from ParseVersion.
    if (!std::regex_match(version, pattern))
        return kVersionUnsupported;

    const Version v = ParseVersion(version);
    const Version latest = ParseVersion(LATEST_FULLY_SUPPORTED_NAM_FILE_VERSION);
    const Version earliest = ParseVersion(EARLIEST_SUPPORTED_NAM_FILE_VERSION);

    if (isBelow(v, earliest) || v.major > latest.major || v.minor > latest.minor)
        return kVersionUnsupported;
    if (v.major == latest.major && v.minor == latest.minor && v.patch > latest.patch)
        return kVersionPartiallySupported;
    return kVersionFullySupported;
}

void register_version_support_checker(std::shared_ptr<const IVersionSupportChecker> checker)
{
    if (checker == nullptr)
        throw std::invalid_argument("version support checker cannot be null");
    std::lock_guard<std::mutex> lock(registryMutex());
    version_support_registry().push_back(std::move(checker));
}

int is_version_supported(std::string version)
{
    // Held while the checkers run, and std::mutex is not recursive, so a support() must not
    // register a checker or call this function.
    std::lock_guard<std::mutex> lock(registryMutex());
    int best = kVersionUnsupported;
    // Taking the maximum relies on the level constants rising with support, with unsupported the
    // lowest.
    for (const auto& checker : version_support_registry())
        best = std::max(best, checker->support(version));
    return best;
}

void verify_config_version(std::string version)
{
    const int level = is_version_supported(version);
    if (level == kVersionPartiallySupported)
    {
        std::cerr << "Model config is a partially-supported version " << version << ". Continuing with partial support."
                  << std::endl;
        return;
    }
    if (level == kVersionUnsupported)
        throw std::runtime_error("Model config is an unsupported version " + version + ".");
}
} // namespace nam
