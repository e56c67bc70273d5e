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
# -DTARNIL_PORTAL_BASE=http://portal.example.org:80/portal (the README says more).
# Tests aim the comms manager at the portal emulator on 127.0.0.1 instead. The
# emulator's default port follows it.
set(TARNIL_PORTAL_BASE "http://127.0.0.1:47080/portal" CACHE STRING "The portal's base address built into the program")
if(TARNIL_PORTAL_BASE MATCHES "^https?://[^/:]+:([0-9]+)/")
    set(TARNIL_PORTAL_DEFAULT_PORT ${CMAKE_MATCH_1})
elseif(TARNIL_PORTAL_BASE MATCHES "^https://[^/:]+/")
    set(TARNIL_PORTAL_DEFAULT_PORT 443)
elseif(TARNIL_PORTAL_BASE MATCHES "^http://[^/:]+/")
    set(TARNIL_PORTAL_DEFAULT_PORT 80)
else()
    message(FATAL_ERROR "TARNIL_PORTAL_BASE must read http://HOST[:PORT]/PATH or https://HOST[:PORT]/PATH, "
                        "not '${TARNIL_PORTAL_BASE}'")
endif()
