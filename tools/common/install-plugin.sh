# Sourced by the main-job steps that render through an installed plug-in.
#
# install_plugin AREA BUNDLE: builds the plug-in of AREA (bus, pre) and the
# render host when either is missing, installs BUNDLE.lv2 and BUNDLE.vst3 for
# the current user (~/.lv2, ~/.vst3), replacing an earlier install, and sets
# `host` to the render host. Run from the repository's top folder.
install_plugin() {
    local area=$1 bundle=$2
    local artefacts=build/$area/plugin/rezazu_${area}_plugin_artefacts/${BUILD_TYPE:-Release}
    host=build/tools/render-host/rezazu_render_host_artefacts/${BUILD_TYPE:-Release}/rezazu_render_host
    if [ ! -x "$host" ] || [ ! -d "$artefacts/VST3/$bundle.vst3" ]; then
        cmake --build build -j "${JOBS:-$(nproc)}" --target "rezazu_${area}_plugin_All" rezazu_render_host
    fi

    mkdir -p "$HOME/.lv2" "$HOME/.vst3"
    rm -rf "$HOME/.lv2/$bundle.lv2" "$HOME/.vst3/$bundle.vst3"
    cp -r "$artefacts/LV2/$bundle.lv2" "$HOME/.lv2/"
    cp -r "$artefacts/VST3/$bundle.vst3" "$HOME/.vst3/"
    echo "installed: $HOME/.lv2/$bundle.lv2 and $HOME/.vst3/$bundle.vst3"
}
