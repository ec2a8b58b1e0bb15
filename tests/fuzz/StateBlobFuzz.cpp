#include "FuzzTargets.h"
#include "ProcessorFuzzSupport.h"

#include "bus/common/PluginStateBlob.h"

#include <cstring>

namespace rezazu::fuzz
{
int stateBlob(const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) 1 << 20)
        return 0;
    auto& p = processor();

    // Texts without the frame get one, so that the fuzzer spends its time on
    // the XML; framed inputs reach the frame checks as they are.
    juce::MemoryBlock blob;
    if (size >= 4 && std::memcmp(data, "VC2!", 4) == 0)
    {
        blob.append(data, size);
    }
    else
    {
        const std::uint32_t fields[2] = {rezazu::stateblob::magic, (std::uint32_t) size};
        for (const auto field : fields)
            for (int i = 0; i < 4; ++i)
            {
                const auto byte = (char) (field >> (8 * i));
                blob.append(&byte, 1);
            }
        blob.append(data, size);
        blob.append("", 1);
    }

    p.setStateInformation(blob.getData(), (int) blob.getSize());
    checkSavedStateRestoresToItself(p);
    return 0;
}
} // namespace rezazu::fuzz
