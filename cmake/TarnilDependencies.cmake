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
