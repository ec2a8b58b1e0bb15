# Compiler settings shared by every target of our own.

find_program(REZAZU_CCACHE ccache)
if(REZAZU_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;CCACHE_BASEDIR=${CMAKE_SOURCE_DIR};${REZAZU_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_C_COMPILER_LAUNCHER}")
endif()

# Sanitizers for every target, JUCE included, e.g. "address,undefined". Such a
# build belongs in its own folder (tools/sanitize.sh makes one). UndefinedBehavior
# checks stay recoverable so that a suppression file can exclude a known fault
# of a third-party library; UBSAN_OPTIONS=halt_on_error=1 stops at any other.
set(REZAZU_SANITIZE "" CACHE STRING "Sanitizers for every target (-fsanitize=...)")
if(REZAZU_SANITIZE)
    add_compile_options(-fsanitize=${REZAZU_SANITIZE} -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=${REZAZU_SANITIZE})
    # Tests run several times slower under the sanitizers.
    set(REZAZU_TEST_TIMEOUT_SCALE 4)
else()
    set(REZAZU_TEST_TIMEOUT_SCALE 1)
endif()

# Clang before 19 leaves sized deallocation off; the console's canary
# operator delete calls the sized form.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fsized-deallocation>)
endif()

# rezazu_warnings(target): warnings as errors on our own code only.
function(rezazu_warnings target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set(shadow -Wshadow=local)
    else()
        set(shadow -Wshadow-uncaptured-local)
    endif()
    # GCC's sanitizer instrumentation makes -Wmaybe-uninitialized fire inside
    # the standard library (std::regex); such a build keeps it as a warning.
    if(REZAZU_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set(sanitizer_noise -Wno-error=maybe-uninitialized)
    endif()
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic ${shadow} -Wnon-virtual-dtor
        -Wno-missing-field-initializers
        -Werror ${sanitizer_noise})
endfunction()

# rezazu_framework_headers(target): a product library built on the framework
# reuses the precompiled framework header (cmake/Dependencies.cmake). Only for
# libraries compiled with the holder's options: a header made with other
# options is not used. Sources compiled for another instruction set parse the
# headers themselves (rezazu_simd_sources marks them).
function(rezazu_framework_headers target)
    target_precompile_headers(${target} REUSE_FROM rezazu_framework_headers)
    # Release builds (CI's) say when the header could not be used, so that a
    # drift of options never costs the build time silently. Debug builds
    # optimise some libraries (rezazu_optimise) and parse the headers there.
    if(CMAKE_BUILD_TYPE STREQUAL "Release")
        target_compile_options(${target} PRIVATE -Winvalid-pch)
    endif()
endfunction()

# rezazu_optimise(target): release-grade optimisation even in Debug builds, for
# code whose tests would crawl at -O0 (model prewarm is billions of
# multiply-adds). Asserts stay as the build type sets them.
function(rezazu_optimise target)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        target_compile_options(${target} PRIVATE -O2)
    endif()
endfunction()

# rezazu_avx2_sources(files...): compile these sources for AVX2+FMA. They must
# only be entered after a run-time check of the CPU (the shipped binary runs on
# any x86-64).
function(rezazu_avx2_sources)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma" SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# rezazu_avx512_sources(files...): compile these sources for AVX-512 (F, VL,
# DQ, BW) with AVX2+FMA. They must only be entered after a run-time check of
# the CPU and of the operating system's support for the 512-bit state
# (nam::simd::hasAvx512).
function(rezazu_avx512_sources)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS
            "-mavx512f;-mavx512vl;-mavx512dq;-mavx512bw;-mavx2;-mfma" SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# rezazu_emulated_simd_sources(files...): sources that compile an AVX-512
# kernel source against the portable emulation of its intrinsics (see
# engine/nam/simd_x512.h). The emulated vectors are 64-byte values passed
# between functions of that unit only; GCC's note that their calling
# convention differs from the native one is silenced.
function(rezazu_emulated_simd_sources)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-Wno-psabi")
endfunction()

# rezazu_simd_sources(files...): the *_avx2.cpp and *_avx512.cpp files among
# them get their instruction-set options.
function(rezazu_simd_sources)
    foreach(f IN LISTS ARGN)
        if(f MATCHES "_avx2\\.cpp$")
            rezazu_avx2_sources(${f})
        elseif(f MATCHES "_avx512\\.cpp$")
            rezazu_avx512_sources(${f})
        endif()
    endforeach()
endfunction()

# rezazu_plugin_modules(plugin): Clang links the sanitizer runtime into
# executables only and exports it from there, so a plug-in module built with
# its sanitizers resolves those symbols from the host that loads it. JUCE's
# --no-undefined is lifted for the module formats of such a build.
function(rezazu_plugin_modules plugin)
    if(REZAZU_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        foreach(format LV2 VST3)
            if(TARGET ${plugin}_${format})
                target_link_options(${plugin}_${format} PRIVATE -Wl,-z,undefs)
            endif()
        endforeach()
    endif()
endfunction()

# rezazu_add_area(dir): add a source area once it exists.
macro(rezazu_add_area dir)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
        add_subdirectory(${dir})
    endif()
endmacro()

# rezazu_sources(out dir): the .cpp files directly in dir. Sources named
# *_avx2.cpp are compiled for AVX2+FMA, *_avx512.cpp for AVX-512 (see
# rezazu_simd_sources).
function(rezazu_sources out dir)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
    rezazu_simd_sources(${found})
    set(${out} ${found} PARENT_SCOPE)
endfunction()
