# Third-party packages, all from Debian.

find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Threads REQUIRED)

if(REZAZU_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(REZAZU_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()

find_package(JUCE 7.0.5 CONFIG REQUIRED)

# The JUCE modules are compiled once, into rezazu_juce, which every product
# library, both plug-ins and all test programs link. The module targets are
# linked PRIVATE so that their sources compile here only; their include
# directories and definitions are passed on to consumers.
set(REZAZU_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

add_library(rezazu_juce STATIC)
target_link_libraries(rezazu_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(rezazu_juce PUBLIC ${REZAZU_JUCE_DEFINITIONS})
# GCC 12 warns falsely inside JUCE's ListenerList.
target_compile_options(rezazu_juce PRIVATE -w)
target_include_directories(rezazu_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce::juce_audio_utils,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(rezazu_juce INTERFACE
    $<TARGET_PROPERTY:juce::juce_audio_utils,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_dsp,INTERFACE_COMPILE_DEFINITIONS>
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
set_target_properties(rezazu_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# Most of the compile time of a file built on the framework goes to the
# framework's headers. They are parsed once into a precompiled header that the
# product libraries reuse (rezazu_framework_headers(target)); its holder is a
# library like theirs, so the header is made with their options.
add_library(rezazu_framework_headers STATIC ${CMAKE_CURRENT_LIST_DIR}/FrameworkHeaders.cpp)
target_link_libraries(rezazu_framework_headers PRIVATE rezazu_juce)
rezazu_warnings(rezazu_framework_headers)
target_precompile_headers(rezazu_framework_headers PRIVATE
    <juce_audio_utils/juce_audio_utils.h> <juce_dsp/juce_dsp.h>)
