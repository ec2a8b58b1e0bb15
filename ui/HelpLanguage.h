#pragma once

// The help language that the help layer, the tour, the options page and the
// product menu follow: 0 English, 1 German, 2 French, 3 Spanish.
namespace rezazu::ui
{
inline constexpr int helpLanguageCount = 4;

/** A help language clamped to 0..3, wherever it is set. */
constexpr int clampHelpLanguage(int language) noexcept
{
    return language < 0 ? 0 : (language >= helpLanguageCount ? helpLanguageCount - 1 : language);
}
} // namespace rezazu::ui
