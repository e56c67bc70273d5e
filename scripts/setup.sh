#!/usr/bin/env bash
# Installs the Debian packages the project uses, and checks afterwards that each
# of them is there. Idempotent: when everything is present it only checks.
#
# Usage: scripts/setup.sh [program|all]
#   program  what ./run.sh needs: build and run the program and the portal emulator
#   all      that and what ./test.sh needs: tests, benchmarks, fuzz targets (default)
#
# Installing needs root: run as root, or as a user who may use sudo. When another
# package manager holds the package lock (a fresh machine's automatic updates),
# it waits for it, at most TARNIL_SETUP_LOCK_WAIT seconds (default 600).
set -euo pipefail

PROGRAM_PACKAGES=(
    # toolchain (patch: the framework's GUI module is built from a patched copy)
    g++ cmake ninja-build pkg-config patch
    # crypto, regular expressions, HTTP (curl's OpenSSL flavour: before JUCE, which would take gnutls)
    libssl-dev libboost-dev libcurl4-openssl-dev
    # GUI (JUCE 7 sources and what its Linux build links), and the font the program draws with
    juce-modules-source
    libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libjpeg-dev
    fonts-dejavu-core
    # QR codes and PNG
    libqrencode-dev libpng-dev zlib1g-dev
    # PDF pages and PDF/A
    libpoppler-cpp-dev libgs-dev
    # portal emulator and the data files of our tools
    libcpp-httplib-dev nlohmann-json3-dev
)
TEST_PACKAGES=(
    # unit tests, GUI tests on their own X display with a window manager, benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth openbox xdotool
    # QR images decoded back, time zones of the date tests
    libzbar-dev tzdata
    # fuzzing, and the linker of the checking builds
    clang libclang-rt-14-dev lld
    # the check that Translations.cpp is what its table gives, laid out as the repository formats it
    python3 clang-format
)

case "${1:-all}" in
program) PACKAGES=("${PROGRAM_PACKAGES[@]}") ;;
all) PACKAGES=("${PROGRAM_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
*)
    echo "usage: $0 [program|all]" >&2
    exit 2
    ;;
esac

LOCK_WAIT=${TARNIL_SETUP_LOCK_WAIT:-600}
# The locks of apt and dpkg; another package manager at work holds one of them.
LOCK_FILES=(${TARNIL_SETUP_LOCK_FILES:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
    /var/cache/apt/archives/lock})

# The names among the arguments that are not installed, in their order.
missing_of() {
    local package status
    local -A installed=()
    while IFS=$'\t' read -r package status; do
        [ "$status" = "install ok installed" ] && installed[$package]=1
    done < <(dpkg-query -W -f='${Package}\t${Status}\n' "$@" 2>/dev/null || true)
    for package in "$@"; do
        [ -n "${installed[$package]:-}" ] || echo "$package"
    done
}

mapfile -t missing < <(missing_of "${PACKAGES[@]}")
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

install_command="apt-get install -y --no-install-recommends ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Installing them needs root, and sudo is not installed. As root, run" >&2
        echo "    apt-get update && $install_command" >&2
        echo "(for instance through: su -c '...'), or run $0 as root; then start again." >&2
        exit 1
    fi
    SUDO=(sudo)
fi

# True while some process holds one of the package locks. /proc/locks names a lock's file by its
# device and inode: an inode number alone also matches a lock on another file system's file.
lock_held() {
    local file major minor inode
    for file in "${LOCK_FILES[@]}"; do
        read -r major minor inode < <(stat -c '%Hd %Ld %i' "$file" 2>/dev/null) || continue
        if grep -qE "^[0-9]+: .* $(printf '%02x:%02x' "$major" "$minor"):${inode} " /proc/locks; then
            return 0
        fi
    done
    return 1
}

wait_for_package_lock() {
    # The wait is measured on the clock: on a busy machine each look takes a while of its own.
    local deadline=$((SECONDS + LOCK_WAIT))
    if ! lock_held; then
        return 0
    fi
    echo "Another package manager is at work (perhaps the system's automatic updates);" \
        "waiting for it, at most ${LOCK_WAIT} s ..."
    while lock_held; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "The package lock is still held after ${LOCK_WAIT} s; run $0 again once the other" \
                "package manager has finished (TARNIL_SETUP_LOCK_WAIT sets the wait in seconds)." >&2
            exit 1
        fi
        sleep 2
    done
    echo "The package lock is free."
}

apt_get() {
    wait_for_package_lock
    # apt waits too, should another manager take the lock between the check and the start.
    "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout="$LOCK_WAIT" -y -qq --no-install-recommends "$@"
}

echo "Installing: ${missing[*]}"
apt_get update || echo "apt-get update failed; installing from the package lists at hand." >&2

# Names that no package source offers are left out, so that they do not stop the others.
installable=()
unknown=()
for package in "${missing[@]}"; do
    # Read whole before matching: grep -q would stop at the match, and apt-cache's
    # broken pipe would fail the pipeline under pipefail.
    policy=$(apt-cache policy "$package" 2>/dev/null || true)
    if [[ $policy =~ Candidate:\ [^\(] ]]; then
        installable+=("$package")
    else
        unknown+=("$package")
    fi
done

if [ ${#installable[@]} -gt 0 ] && ! apt_get install "${installable[@]}"; then
    # One failing package makes apt install nothing: take them one at a time, in list
    # order, so that curl's OpenSSL flavour is in before JUCE asks for a curl.
    echo "Installing them together failed; installing one at a time." >&2
    for package in "${installable[@]}"; do
        apt_get install "$package" || true
    done
fi

mapfile -t failed < <(missing_of "${PACKAGES[@]}")
if [ ${#failed[@]} -gt 0 ]; then
    echo "These Debian packages are still missing: ${failed[*]}" >&2
    if [ ${#unknown[@]} -gt 0 ]; then
        echo "No package source offers: ${unknown[*]} (is this Debian 12 with its main archive?)" >&2
    fi
    exit 1
fi
echo "All ${#PACKAGES[@]} packages are installed."
