# Every third-party dependency, found once for all layers.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3.0 REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

if(TARNIL_TESTS AND NOT TARNIL_FUZZ)
    find_package(GTest REQUIRED)
    find_package(benchmark REQUIRED)
endif()

# libcurl and the thirty libraries it brings would slow every start, while the
# portal is first reached after the window shows: CURL::libcurl stands for the
# program's own libcurl entry points (platform/curl), which load libcurl at the
# first transfer. Made before the search, which then keeps it.
add_library(CURL::libcurl INTERFACE IMPORTED GLOBAL)
find_package(CURL REQUIRED MODULE)
set_target_properties(CURL::libcurl PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${CURL_INCLUDE_DIRS}"
                                               INTERFACE_LINK_LIBRARIES tarnil_curl_on_first_use)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# The portal's base address is built in: choose it when configuring, e.g.
# -DTARNIL_PORTAL_BASE=https://portal.example.org/portal (the README says more).
# Tests aim the comms manager at the portal emulator on 127.0.0.1 instead. The
# emulator's default port follows it.
include(${CMAKE_CURRENT_LIST_DIR}/TarnilPortalBase.cmake)
