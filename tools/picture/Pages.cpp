#include "PictureBook.h"

namespace rezazu::pictures
{
// One line per area: the editors add theirs here.
PictureBook makePictureBook()
{
    PictureBook book;
    addKitPages(book);
    addConsolePages(book);
    addPrePages(book);
    addPresetPages(book);
    addBusPages(book);
    addPreEditorPages(book);
    return book;
}
} // namespace rezazu::pictures
