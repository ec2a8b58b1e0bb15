#pragma once

// Byte-level helpers for the console tests that make region files by hand
// (hostile, stale or half-made ones) and check that nothing changed them.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace rezazu::test
{
inline std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes, mode_t mode = 0600)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ::chmod(path.c_str(), mode);
}

inline void putU32(std::vector<unsigned char>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

/** A region of `size` bytes, zero but for a header of `magic` and `version`. */
inline std::vector<unsigned char> headerBytes(std::size_t size, std::uint32_t magic, std::uint32_t version)
{
    std::vector<unsigned char> bytes(size, 0);
    if (size >= 8)
    {
        putU32(bytes, 0, magic);
        putU32(bytes, 4, version);
    }
    return bytes;
}

template <typename T>
std::vector<unsigned char> formattedBytes()
{
    return headerBytes(sizeof(T), T::magic, T::version);
}

/** Everything observable about a path, to show that it was not changed. */
inline std::string snapshot(const std::string& path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return "absent";

    std::string s = std::to_string(st.st_mode) + "/" + std::to_string(st.st_uid) + "/" + std::to_string(st.st_size) +
                    "/" + std::to_string(st.st_nlink) + "/" + std::to_string(st.st_ino) + "/" +
                    std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode))
    {
        const auto bytes = readFile(path);
        s += "/" + std::string(bytes.begin(), bytes.end());
    }
    return s;
}
} // namespace rezazu::test
