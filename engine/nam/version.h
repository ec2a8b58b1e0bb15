#pragma once

#include <memory>
#include <string>

namespace nam
{
/** A model-file format version: major, minor, patch. */
struct Version
{
    int major = 0;
    int minor = 0;
    int patch = 0;
};

inline constexpr const char* EARLIEST_SUPPORTED_NAM_FILE_VERSION = "0.5.0";
inline constexpr const char* LATEST_FULLY_SUPPORTED_NAM_FILE_VERSION = "0.7.0";

/** Parses "major.minor.patch". Throws std::invalid_argument for a piece that
    holds no number or a negative one, std::out_of_range for a number that
    does not fit an int. */
Version ParseVersion(const std::string& versionText);

/** Support levels returned by a checker. */
enum VersionSupport : int
{
    kVersionUnsupported = 0,
    kVersionPartiallySupported = 1,
    kVersionFullySupported = 2
};

/** Tells how well a version text is supported (0, 1 or 2). */
class IVersionSupportChecker
{
public:
    virtual ~IVersionSupportChecker() = default;
    virtual int support(const std::string& version) const = 0;
};

/** The engine's own rules: 0.5.0 up to 0.7.0 fully, later patches of 0.7
    partially, everything else not at all. */
class CoreVersionSupportChecker : public IVersionSupportChecker
{
public:
    int support(const std::string& version) const override;
};

/** Adds a checker (thread-safe). A checker must not register checkers from
    inside support(). */
void register_version_support_checker(std::shared_ptr<const IVersionSupportChecker> checker);

/** The highest level any registered checker gives. */
int is_version_supported(std::string version);

/** Returns for supported versions (printing one warning line on standard
    error for a partially supported one); throws std::runtime_error for an
    unsupported one. */
void verify_config_version(std::string version);
} // namespace nam
