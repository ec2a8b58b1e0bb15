#include "Fonts.h"

#include <FontResources.h>

namespace rezazu::ui
{
namespace
{
struct FaceFiles
{
    const char* plain;
    const char* bold;
    const char* family;
};

// Stand-ins for the design's faces ("Avenir Next Condensed", "Avenir Next",
// "SF Mono"), which are not available outside macOS. The legend face is a
// narrow capitals face, so that the legends of the small service switches
// ("SELECT ALL", "DISCONNECT", "MODEL LINK") fit their boxes whole; it draws
// lower-case letters as capitals, which engraved legends are anyway.
constexpr FaceFiles legendFace{"BebasNeue-Regular.otf", "BebasNeue-Bold.otf", "Bebas Neue"};
constexpr FaceFiles bodyFace{"Roboto-Regular.ttf", "Roboto-Bold.ttf", "Roboto"};
constexpr FaceFiles numericFace{"JetBrainsMono-Regular.ttf", "JetBrainsMono-Bold.ttf", "JetBrains Mono"};

const FaceFiles& faceFor(TextRole role) noexcept
{
    switch (role)
    {
        case TextRole::legend:
            return legendFace;
        case TextRole::numeric:
            return numericFace;
        case TextRole::body:
        default:
            return bodyFace;
    }
}

juce::Typeface::Ptr load(const char* fileName)
{
    const auto bytes = resources::findFont(fileName);
    jassert(!bytes.empty()); // the font files are part of the build
    return juce::Typeface::createSystemTypefaceFor(bytes.data(), bytes.size());
}

struct Typefaces
{
    // legend, body, numeric; plain then bold
    juce::Typeface::Ptr faces[3][2];

    Typefaces()
    {
        const FaceFiles* files[3] = {&legendFace, &bodyFace, &numericFace};
        for (int r = 0; r < 3; ++r)
        {
            faces[r][0] = load(files[r]->plain);
            faces[r][1] = load(files[r]->bold);
        }
    }
};

const Typefaces& typefaces()
{
    static const Typefaces instance;
    return instance;
}

int rowFor(TextRole role) noexcept
{
    const FaceFiles* face = &faceFor(role);
    return face == &legendFace ? 0 : (face == &numericFace ? 2 : 1);
}
} // namespace

juce::Typeface::Ptr typeface(TextRole role, bool bold)
{
    return typefaces().faces[rowFor(role)][bold ? 1 : 0];
}

juce::String familyName(TextRole role)
{
    return faceFor(role).family;
}

juce::Font font(TextRole role, float height, bool bold)
{
    // A font made from an embedded typeface keeps that typeface only as long
    // as its style is not changed: the bold weight is its own typeface.
    return juce::Font(typeface(role, bold)).withHeight(height);
}

void useKitTypefaces(juce::LookAndFeel& lookAndFeel)
{
    lookAndFeel.setDefaultSansSerifTypeface(typeface(TextRole::body, false));
}
} // namespace rezazu::ui
