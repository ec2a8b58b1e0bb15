#pragma once

#include "HelpLanguage.h"

namespace rezazu::productmenu
{
/** The product menu's texts in one help language. */
struct Texts
{
    const char* languageCode;   ///< "EN", "DE", "FR", "ES": part of the manual's file name
    const char* formatPrefix;   ///< before the format name in item 100
    const char* legalNotices;   ///< item 3
    const char* openManual;     ///< item 4
    const char* copySystemInfo; ///< item 5
    const char* alertTitle;     ///< title of the documentation alert
    const char* manualMissing;  ///< the manual is not installed
    const char* openFailed;     ///< the document could not be opened
};

/** Help language clamped to 0..3 (0 EN, 1 DE, 2 FR, 3 ES). */
constexpr int clampLanguage(int language) noexcept
{
    return ui::clampHelpLanguage(language);
}

/** The texts of a help language (clamped). */
const Texts& texts(int language) noexcept;
} // namespace rezazu::productmenu
