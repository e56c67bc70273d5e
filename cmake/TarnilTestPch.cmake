# The test files compile against one precompiled header per kind of test:
# GoogleTest and GoogleMock for every test binary, and the framework's GUI
# headers too for the GUI tests. Each file of a test read and instantiated
# them anew, most of the test build's time. The first test binary of a kind
# makes the header; the others reuse it, which holds because every test
# binary is compiled with the same options (sanitizers, PIE, the framework's
# definitions through tarnil_juce) and the definitions that differ
# (TARNIL_PROGRAM, the data folders) appear in none of these headers.
option(TARNIL_TEST_PCH "Compile the test files against a precompiled header" ON)

set(tarnil_test_pch_plain
    <gmock/gmock.h>
    <gtest/gtest.h>
    <algorithm>
    <chrono>
    <functional>
    <map>
    <memory>
    <string>
    <thread>
    <utility>
    <vector>)
set(tarnil_test_pch_gui ${tarnil_test_pch_plain} <juce_gui_basics/juce_gui_basics.h>)

# tarnil_test_precompiled_headers(TARGET KIND): KIND is plain or gui.
function(tarnil_test_precompiled_headers target kind)
    if(NOT TARNIL_TEST_PCH)
        return()
    endif()
    get_property(maker GLOBAL PROPERTY tarnil_test_pch_maker_${kind})
    if(maker)
        target_precompile_headers(${target} REUSE_FROM ${maker})
    else()
        target_precompile_headers(${target} PRIVATE ${tarnil_test_pch_${kind}})
        set_property(GLOBAL PROPERTY tarnil_test_pch_maker_${kind} ${target})
    endif()
endfunction()
