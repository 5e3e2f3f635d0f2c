#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Installs the Debian packages of scripts/package.sh as a user would
# (apt-get install ./...deb), then checks them: the consumer hosts build
# against /usr through find_package and pkg-config and decode a golden vector
# to the same PCM as every other host; `ruv decode` runs from the PATH and
# writes that PCM too; `man ruv` shows the manual. Then it purges the packages,
# also when a check fails. Needs root (CI runs it as root).
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(build-deb/packages/*.deb)
[ -f "${packages[0]}" ] || { echo "check_packages: no packages in build-deb/packages; run scripts/package.sh" >&2; exit 2; }
names=()
for deb in "${packages[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"; }
purge() { apt_get purge "${names[@]}" >/dev/null; }
trap purge EXIT

apt_get install "${packages[@]/#/./}" >/dev/null
echo "check_packages: installed ${names[*]}"

expected=$(sed -n 's/^set(RUV_HOST_PCM_SHA256 \([0-9a-f]*\))$/\1/p' tests/CMakeLists.txt)
stream=$PWD/tests/vectors/streams/mode2-speechlike.ruv
work=$PWD/build-deb/consumers
for route in find_package pkg-config; do
  cmake -DROUTE=$route -DPREFIX=/usr -DWORK="$work" -DSOURCE="$PWD" -DSTREAM="$stream" -DMODE=2 \
        -DEXPECTED="$expected" -DGENERATOR=Ninja -P tests/consumers/run_consumers.cmake
done

[ "$(command -v ruv)" = /usr/bin/ruv ] || { echo "check_packages: ruv is not /usr/bin/ruv on the PATH" >&2; exit 1; }
ruv decode --raw --mode 2 --force -o "$work/ruv.raw" "$stream"
sum=$(sha256sum "$work/ruv.raw" | cut -d' ' -f1)
[ "$sum" = "$expected" ] || { echo "check_packages: ruv decode wrote $sum, expected $expected" >&2; exit 1; }
echo "check_packages: ruv decode from the PATH: $sum"
MANPAGER=cat man ruv 2>/dev/null | grep -q 'ruv decode' ||
  { echo "check_packages: man ruv does not show the manual" >&2; exit 1; }
echo "check_packages: man ruv shows $(man -w ruv)"

trap - EXIT
purge
for path in /usr/bin/ruv /usr/include/ruv.h /usr/include/ruvfile.h; do
  [ ! -e "$path" ] || { echo "check_packages: $path is still there after the purge" >&2; exit 1; }
done
echo "check_packages: purged ${names[*]}"
