# Compiler settings shared by every target of the project.

add_library(tarnil_warnings INTERFACE)
target_compile_options(tarnil_warnings INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    # GCC 12 warns falsely on "literal" + std::u16string&& once optimising (its bug 105329).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
if(TARNIL_WERROR)
    target_compile_options(tarnil_warnings INTERFACE -Werror)
endif()

# A configuration's flags, when they are still the default ones given, with
# line tables only (-g1) instead of full debug information: crash reports
# still name functions, files and lines, while full variable information made
# a fifth to a quarter of each compile's time. Flags a user set stay.
macro(tarnil_line_tables_only config default)
    foreach(language CXX C)
        if(CMAKE_${language}_FLAGS_${config} STREQUAL "${default}")
            string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${language}_FLAGS_${config} "${default}")
        endif()
    endforeach()
endmacro()

# Optimised builds with debug information.
tarnil_line_tables_only(RELWITHDEBINFO "-O2 -g -DNDEBUG")

# Symbols stay inside the binary that defines them: the dynamic loader has
# fewer to bind, and what a shared library or module exports says so
# (TARNIL_EXPORT, an entry point marked visible).
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

if(TARNIL_SANITIZE AND NOT TARNIL_FUZZ)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# The checking builds (sanitizers, fuzzing): their reports are what they are read for.
if(TARNIL_SANITIZE OR TARNIL_FUZZ)
    tarnil_line_tables_only(DEBUG "-g")
endif()

option(TARNIL_TSAN "Build with ThreadSanitizer (alone: not with TARNIL_SANITIZE or TARNIL_FUZZ)" OFF)
if(TARNIL_TSAN)
    if(TARNIL_SANITIZE OR TARNIL_FUZZ)
        message(FATAL_ERROR "TARNIL_TSAN cannot be combined with TARNIL_SANITIZE or TARNIL_FUZZ")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    # Window images in ordinary memory: the sanitizer does not see shared-memory segments come and go, and one
    # attached where a finished thread's stack was reads as a race with that thread.
    add_compile_definitions(JUCE_USE_XSHM=0)
endif()

if(TARNIL_FUZZ)
    # Libraries get coverage instrumentation; the targets link the fuzzer main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# The checking builds (sanitizers, fuzzing) link their executables with lld where it is installed: they carry
# the sanitizers' tables and full debug information, and the default linker took three times the processor
# time. The shared library keeps the default linker, whose exports its test lists.
if(TARNIL_SANITIZE OR TARNIL_TSAN OR TARNIL_FUZZ)
    find_program(TARNIL_LLD ld.lld)
    if(TARNIL_LLD)
        set(TARNIL_LINKER_CHOICE -fuse-ld=lld)
        string(APPEND CMAKE_EXE_LINKER_FLAGS " ${TARNIL_LINKER_CHOICE}")
    endif()
endif()

# A layer's files are compiled a few at a time in one unit: the headers they
# share (the framework's, Boost's) are read and their inline code generated
# once per batch instead of once per file, most of a first build's time.
# Sixteen took a fresh sanitized build 8% less processor time than eight;
# thirty-two saved nothing more.
option(TARNIL_UNITY_BUILD "Compile each layer's files in batches" ON)
set(TARNIL_UNITY_BATCH 16 CACHE STRING "Files per batch of a layer's unity build")
function(tarnil_unity_sources target)
    if(TARNIL_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARNIL_UNITY_BATCH})
    endif()
endfunction()

# Adds a static library for one layer: tarnil_add_layer(NAME SOURCES... DEPENDS ...)
function(tarnil_add_layer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    tarnil_unity_sources(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS} tarnil_warnings)
endfunction()

# The name the dynamic loader knows a shared library by (its SONAME), for a
# library the program opens at first use; the resolved file when it has none.
function(tarnil_load_name output library)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE headers ERROR_QUIET)
    if(headers MATCHES "SONAME +([^ \n]+)")
        set(${output} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    else()
        get_filename_component(resolved ${library} REALPATH)
        set(${output} "${resolved}" PARENT_SCOPE)
    endif()
endfunction()

# Links a program so that the dynamic loader has less to do before main():
# its relative relocations packed (the loader applies them in one pass over a
# bitmap instead of one entry each), its unused sections dropped, and the
# libraries it looks up most named first. The loader looks each symbol up in
# the libraries in the order the program names them; OpenSSL's library binds
# some 3,300 of its own symbols at exec, and the C++ library's are bound 1,900
# times as they are first called. Named before the objects, so ahead of the X
# libraries, each such lookup ends at the second or third object asked instead
# of the twelfth or thirteenth. No symbol changes hands: neither library
# defines a symbol that another one loaded at exec defines too.
include(CheckLinkerFlag)
# Asked of the linker the build uses; one that only warns of the option (lld 14) does not pack.
set(CMAKE_REQUIRED_FLAGS "${TARNIL_LINKER_CHOICE}")
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs,--fatal-warnings" TARNIL_LINKER_PACKS_RELOCS)
unset(CMAKE_REQUIRED_FLAGS)
function(tarnil_lean_program target)
    if(TARNIL_LINKER_PACKS_RELOCS)
        target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
    target_link_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wl,--gc-sections>)
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed" $<TARGET_FILE:OpenSSL::Crypto>
                        -lstdc++ "LINKER:--pop-state")
endfunction()

# The framework opens the X libraries with dlopen when it first reaches the
# display. By then the start's threads run, and each mapping the loader makes
# slows them all; named here, the libraries are mapped at exec, while the
# program has one thread, and the framework's dlopen finds them loaded. Only
# those found are named: the framework treats all but X11 and Xext as optional.
find_package(X11)
function(tarnil_display_libraries_at_exec target)
    set(libraries)
    foreach(library X11_X11_LIB X11_Xext_LIB X11_Xcursor_LIB X11_Xinerama_LIB X11_Xrender_LIB X11_Xrandr_LIB)
        if(${library})
            list(APPEND libraries ${${library}})
        endif()
    endforeach()
    if(libraries)
        target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" ${libraries} "-Wl,--pop-state")
    endif()
endfunction()
