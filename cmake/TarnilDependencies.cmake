# Every third-party dependency, found once for all layers.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3.0 REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

if(NOT TARNIL_FUZZ)
    find_package(GTest REQUIRED)
    find_package(benchmark REQUIRED)
endif()

find_package(CURL REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# The portal's base address is built in; tests aim the comms manager at the
# portal emulator on 127.0.0.1 instead. The emulator's default port follows it.
set(TARNIL_PORTAL_BASE "http://127.0.0.1:47080/portal" CACHE STRING "The portal's base address built into the program")
set(TARNIL_PORTAL_DEFAULT_PORT 47080 CACHE STRING "The port of the built-in portal base, used by the portal emulator by default")
