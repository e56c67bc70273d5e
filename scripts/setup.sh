#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
    # toolchain
    g++ cmake ninja-build pkg-config git ca-certificates clang-format
    # GUI (JUCE 7 sources and what its Linux build links)
    juce-modules-source
    libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libjpeg-dev
    # crypto, regular expressions, HTTP (curl's OpenSSL flavour, named beside JUCE on purpose)
    libssl-dev openssl libboost-dev libcurl4-openssl-dev
    # QR codes and PNG
    libqrencode-dev libpng-dev zlib1g-dev
    # PDF pages and PDF/A
    libpoppler-cpp-dev libgs-dev ghostscript
    # smart-card readers
    libpcsclite-dev pcscd vsmartcard-vpcd
    # portal emulator and the data files of our tools
    libcpp-httplib-dev nlohmann-json3-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-dejavu-core libzbar-dev tzdata
    # fuzzing
    clang libclang-rt-14-dev
)

missing=()
for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Named together so that apt resolves curl's OpenSSL flavour with JUCE.
$SUDO apt-get install -y -qq --no-install-recommends "${PACKAGES[@]}"
