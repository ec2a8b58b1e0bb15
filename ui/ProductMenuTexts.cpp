/*
 * Keeps the menu and alert wording in a constant table with one row per help language and returns
 * a row by reference. The row order EN, DE, FR, ES is the language numbering, and the strings in a
 * row follow the field order of Texts. Some literals are split after a hex escape because a
 * following letter such as f would be read as another hex digit.
 */
#include "ProductMenuTexts.h"

namespace rezazu::productmenu
{
namespace
{
// clang-format off
constexpr Texts table[4]{
    {"EN", "Format: ", "Legal Notices", "Open Manual (PDF)", "Copy System Info",
     "Documentation",
     "The PDF manual is not installed. Reinstall the VIZEZI documentation with the installer.",
     "The document could not be opened with the system application."},
    {"DE", "Format: ", "Rechtliche Hinweise", "Handbuch \xc3\xb6" "ffnen (PDF)", "Systeminfo kopieren",
     "Dokumentation",
     "Das PDF-Handbuch ist nicht installiert. Installiere die VIZEZI-Dokumentation mit dem Installer erneut.",
     "Das Dokument konnte mit der Systemanwendung nicht ge\xc3\xb6" "ffnet werden."},
    {"FR", "Format : ", "Mentions l\xc3\xa9" "gales", "Ouvrir le manuel (PDF)", "Copier les infos syst\xc3\xa8" "me",
     "Documentation",
     "Le manuel PDF n\xe2\x80\x99" "est pas install\xc3\xa9. R\xc3\xa9" "installez la documentation VIZEZI avec l\xe2\x80\x99" "installateur.",
     "Le document n\xe2\x80\x99" "a pas pu \xc3\xaatre ouvert avec l\xe2\x80\x99" "application syst\xc3\xa8" "me."},
    {"ES", "Formato: ", "Avisos legales", "Abrir manual (PDF)", "Copiar informaci\xc3\xb3n del sistema",
     "Documentaci\xc3\xb3n",
     "El manual PDF no est\xc3\xa1 instalado. Reinstala la documentaci\xc3\xb3n VIZEZI con el instalador.",
     "No se pudo abrir el documento con la aplicaci\xc3\xb3n del sistema."},
};
// clang-format on
} // namespace

const Texts& texts(int language) noexcept
{
    // Clamping keeps the index inside the four rows: -1 gives English and 7 gives Spanish.
    return table[clampLanguage(language)];
}
} // namespace rezazu::productmenu
