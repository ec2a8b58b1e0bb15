# rezazu_add_plugin(<target>
#     PRODUCT_NAME <name without spaces> LV2URI <uri> PROCESSOR <library>
#     SOURCES <entry sources>... OUT_VAR <prefix>
#     <any other juce_add_plugin argument>...)
#
# Makes the plug-in targets of one product the same way for every plug-in:
# LV2, VST3 and Standalone here, AU on Apple; the processor library linked
# (the JUCE modules come precompiled with it), warnings as errors on the entry
# source, the LV2 URI defined (Debian's JUCE ignores juce_add_plugin's LV2URI),
# and the LV2 bundle's Turtle files mended after every link (rezazu_lv2_mend:
# choice and switch parameters, schema errors). The built bundles' paths are
# left in the cache as <prefix>_VST3, <prefix>_LV2 and <prefix>_STANDALONE for the
# tests.
include_guard(GLOBAL)

function(rezazu_add_plugin target)
    cmake_parse_arguments(P "" "PRODUCT_NAME;LV2URI;PROCESSOR;OUT_VAR" "SOURCES" ${ARGN})
    set(formats LV2 VST3 Standalone)
    if(APPLE)
        list(APPEND formats AU)
    endif()

    juce_add_plugin(${target}
        PRODUCT_NAME "${P_PRODUCT_NAME}"
        LV2URI "${P_LV2URI}"
        COPY_PLUGIN_AFTER_BUILD FALSE
        FORMATS ${formats}
        ${P_UNPARSED_ARGUMENTS})

    target_sources(${target} PRIVATE ${P_SOURCES})
    target_compile_definitions(${target} PUBLIC JucePlugin_LV2URI="${P_LV2URI}")
    target_link_libraries(${target} PUBLIC ${P_PROCESSOR})
    rezazu_warnings(${target})
    rezazu_plugin_modules(${target})

    # The LV2 bundle's entry is ours (bus/common/plugin/Lv2Entry.cpp): it
    # passes every call to the framework's wrapper, whose own entry is
    # renamed, and has LV2 hosts told every value again at activation and in
    # the types the bundle declares.
    set(lv2_entry "${CMAKE_SOURCE_DIR}/bus/common/plugin/Lv2Entry.cpp")
    target_sources(${target}_LV2 PRIVATE ${lv2_entry})
    target_compile_definitions(${target}_LV2 PRIVATE lv2_descriptor=juceLv2Descriptor)
    set_source_files_properties(${lv2_entry} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Wpedantic;-Werror")

    set(artefacts "${CMAKE_CURRENT_BINARY_DIR}/${target}_artefacts/${CMAKE_BUILD_TYPE}")
    set(lv2_bundle "${artefacts}/LV2/${P_PRODUCT_NAME}.lv2")
    # JUCE's own post-build step writes the Turtle files; this one runs after it.
    add_dependencies(${target}_LV2 rezazu_lv2_mend)
    add_custom_command(TARGET ${target}_LV2 POST_BUILD
        COMMAND $<TARGET_FILE:rezazu_lv2_mend> "${lv2_bundle}"
        VERBATIM)

    set(${P_OUT_VAR}_VST3 "${artefacts}/VST3/${P_PRODUCT_NAME}.vst3" CACHE INTERNAL "")
    set(${P_OUT_VAR}_LV2 "${lv2_bundle}" CACHE INTERNAL "")
    set(${P_OUT_VAR}_STANDALONE "${artefacts}/Standalone/${P_PRODUCT_NAME}" CACHE INTERNAL "")
endfunction()
