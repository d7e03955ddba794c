# SPDX-License-Identifier: Apache-2.0
# One INTERFACE target that every target of the project links, so warnings,
# Qt strictness and sanitizers are the same everywhere.
add_library(zentra_options INTERFACE)

option(ZENTRA_WERROR "Treat warnings as errors (CI does)" OFF)

target_compile_options(zentra_options INTERFACE
    -Wall -Wextra -Wpedantic
    -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -Wold-style-cast
    # A local that hides a member or an outer name is read for the wrong one.
    -Wshadow
    # GCC 12 reports overlapping copies inside std::string that cannot
    # happen (its bug 105329, on a plain assignment of a literal).
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
    $<$<BOOL:${ZENTRA_WERROR}>:-Werror>)
target_compile_definitions(zentra_options INTERFACE
    # The Qt we build on: nothing deprecated up to it may be used.
    QT_DISABLE_DEPRECATED_UP_TO=0x060400
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_USE_QSTRINGBUILDER)

option(ZENTRA_TSAN "Build with ThreadSanitizer (the suites that use the worker thread; scripts/test-tsan)" OFF)
if(ZENTRA_TSAN AND ZENTRA_SANITIZE)
    message(FATAL_ERROR "ZENTRA_TSAN and ZENTRA_SANITIZE cannot share a build: ThreadSanitizer excludes AddressSanitizer")
endif()

# The check that only the running operation touches the service module's
# state: in debug builds and in the sanitizer builds CI runs.
target_compile_definitions(zentra_options INTERFACE
    $<$<OR:$<CONFIG:Debug>,$<BOOL:${ZENTRA_SANITIZE}>,$<BOOL:${ZENTRA_TSAN}>>:ZENTRA_CHECK_STATE_OWNER>)

if(ZENTRA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ZENTRA_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
    endif()
    set(_zentra_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_compile_options(zentra_options INTERFACE ${_zentra_fuzz})
    target_link_options(zentra_options INTERFACE -fsanitize=address,undefined)
endif()

if(ZENTRA_SANITIZE)
    set(_zentra_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(zentra_options INTERFACE ${_zentra_san})
    target_link_options(zentra_options INTERFACE ${_zentra_san})
    # Tests that measure memory or load foreign libraries ASan misreads ask.
    target_compile_definitions(zentra_options INTERFACE ZENTRA_SANITIZED)
endif()

if(ZENTRA_TSAN)
    # Every target of ours instrumented; Qt, libcurl and the other libraries
    # from Debian are not, so their inner synchronisation is invisible to
    # the checker (tests/tsan.supp says what is excused and why).
    set(_zentra_tsan -fsanitize=thread -fno-omit-frame-pointer)
    target_compile_options(zentra_options INTERFACE ${_zentra_tsan})
    target_link_options(zentra_options INTERFACE ${_zentra_tsan})
    # Tests that measure time or memory, or that load foreign libraries the
    # checker misreads, ask.
    target_compile_definitions(zentra_options INTERFACE ZENTRA_SANITIZED ZENTRA_TSAN)
endif()

# One include root for the whole tree: every include names its folder from
# the project root ("frame/FormMsg.h", "service/Cars.h").
target_include_directories(zentra_options INTERFACE ${PROJECT_SOURCE_DIR})
