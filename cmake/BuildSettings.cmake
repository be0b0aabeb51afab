# How every target of ours compiles: C++17, hidden symbols, position-independent code (the static
# libraries end up inside plug-in modules), the arithmetic of the sound kept exact, hardening, and
# the warnings our own code is held to.

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # Paths below the source folder are hashed relative to it, so a fresh clone elsewhere on the
    # same machine still finds the JUCE modules it compiled before.
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${CCACHE_PROGRAM})
endif()

# The sound is defined down to the rounding of every operation: never fuse multiply-adds, never
# let the compiler reassociate.
add_compile_options(-ffp-contract=off)

# Hardened as Debian builds its packages (dpkg-buildflags with bindnow): the C library's checked
# calls wherever the compiler knows a buffer's size (this needs the optimiser), stack canaries,
# and every relocation resolved at load time and then made read-only. None of it touches the
# arithmetic of the sound. The sanitizer builds (cmake/Sanitizers.cmake, included before this)
# check memory their own way and go without.
if(NOT VELLOMIRE_SANITIZERS)
    add_compile_options(-fstack-protector-strong "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    add_link_options(LINKER:-z,relro,-z,now)
endif()

# The warnings of our own code, linked (PRIVATE) by each target that compiles it. JUCE's sources,
# which are not ours to warn about, compile with -w instead.
add_library(vellomire_warnings INTERFACE)
target_compile_options(vellomire_warnings INTERFACE -Wall -Wextra)
