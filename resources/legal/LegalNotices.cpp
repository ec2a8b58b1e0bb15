/*
 * Exposes the embedded legal text as a span over its bytes, without copying.
 */
#include "LegalNotices.h"

#include <RezazuLegalData.h>

namespace rezazu::resources
{
std::span<const char> legalNotices() noexcept
{
    return {rezazu_legal_data::VizeziLegalNotices_txt, (std::size_t) rezazu_legal_data::VizeziLegalNotices_txtSize};
}
} // namespace rezazu::resources
