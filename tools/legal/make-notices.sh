#!/usr/bin/env bash
# Writes resources/legal/VizeziLegalNotices.txt: the notices of everything the
# plug-in bundles ship (JUCE with the VST3 and LV2 SDK parts it compiles in,
# Eigen, nlohmann-json, the embedded typefaces), taken from the licence texts
# Debian installs with those packages. Run it again when a shipped component
# changes; the build uses the committed file.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=resources/legal/VizeziLegalNotices.txt
licences=/usr/share/common-licenses

# licence NAME FILE: the stand-alone "License: NAME" paragraph of a Debian
# copyright file, without its indentation.
licence() {
    awk -v name="$1" '
        $0 == "License: " name { on = 1; next }
        on && (/^[^ \t]/ || /^[ \t]*$/) { if (n > 0) exit; on = 0; next }
        on { sub(/^ +/, ""); if ($0 == ".") $0 = ""; print; n++ }
    ' "$2"
}

rule() { printf '\n%s\n\n' "================================================================================"; }

{
    cat <<'TEXT'
DezezaDodar VIZEZI plug-ins (RARUVE VED, DADIRO ZIR), version 1.0.0
Legal notices

These plug-ins include the following third-party software and typefaces. Each
is listed with its copyright notice and licence; the full licence texts follow.

1. JUCE 7.0.5, Copyright (c) 2015-2023 Raw Material Software Limited.
   The modules juce_core, juce_events, juce_audio_basics and juce_audio_devices
   are licensed under the ISC licence; the other modules under the GNU General
   Public License version 3.
2. VST3 SDK parts compiled in by JUCE's VST3 wrapper, Copyright (c) 2018-2021
   Steinberg Media Technologies GmbH: GNU General Public License version 3;
   the "base" library under the 3-clause BSD licence. VST is a trademark of
   Steinberg Media Technologies GmbH.
3. LV2 headers and support code compiled in by JUCE's LV2 wrapper,
   Copyright (c) 2006-2022 Steve Harris, David Robillard and contributors: ISC licence.
4. Eigen 3.4, Copyright (c) 2006-2013 Benoit Jacob, Gael Guennebaud and
   contributors: Mozilla Public License 2.0. The source code of Eigen is
   available at https://eigen.tuxfamily.org.
5. JSON for Modern C++ (nlohmann-json) 3.11, Copyright (c) 2013-2022 Niels
   Lohmann: MIT licence.
6. Roboto typeface, Copyright 2011 Google Inc.: Apache License 2.0.
7. JetBrains Mono typeface, Copyright 2020 The JetBrains Mono Project Authors:
   SIL Open Font License 1.1.
8. Bebas Neue typeface, Copyright 2010 Ryoichi Tsunekawa: SIL Open Font
   License 1.1.
TEXT
    rule
    echo "ISC licence (JUCE core modules, LV2)"
    echo
    echo "Copyright (c) 2015-2023 Raw Material Software Limited (JUCE core modules)"
    echo "Copyright (c) 2006-2022 Steve Harris, David Robillard (LV2)"
    echo
    licence ISC /usr/share/doc/juce-modules-source/copyright
    rule
    echo "3-clause BSD licence (VST3 SDK base library)"
    echo
    echo "Copyright (c) 2018-2021, Steinberg Media Technologies GmbH"
    echo
    licence BSD-3-clause /usr/share/doc/juce-modules-source/copyright
    rule
    echo "MIT licence (nlohmann-json)"
    echo
    echo "Copyright (c) 2013-2022 Niels Lohmann"
    echo
    licence Expat /usr/share/doc/nlohmann-json3-dev/copyright
    rule
    echo "SIL Open Font License 1.1 (JetBrains Mono, Bebas Neue)"
    echo
    echo "Copyright 2020 The JetBrains Mono Project Authors (https://github.com/JetBrains/JetBrainsMono)"
    echo "Copyright 2010 Ryoichi Tsunekawa (Bebas Neue, https://dharmatype.com/bebas-neue)"
    echo
    licence OFL-1.1 /usr/share/doc/libharfbuzz0b/copyright
    rule
    echo "Apache License 2.0 (Roboto)"
    echo
    cat "$licences/Apache-2.0"
    rule
    echo "Mozilla Public License 2.0 (Eigen)"
    echo
    cat "$licences/MPL-2.0"
    rule
    echo "GNU General Public License version 3 (JUCE, VST3 SDK)"
    echo
    cat "$licences/GPL-3"
} > "$out"
echo "wrote $out ($(wc -c < "$out") bytes)"
