#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Installs the Debian packages that building and testing ruv need, from the
# lists in scripts/deps/ (all of them, or the ones named: setup.sh library cli).
# Runs as root, or through sudo when run as another user. While another
# installation holds the package manager's lock it waits (up to 10 minutes).
set -euo pipefail
cd "$(dirname "$0")/.."

lists=()
if [ $# -eq 0 ]; then
  lists=(scripts/deps/*.list)
else
  for name in "$@"; do
    [ -f "scripts/deps/$name.list" ] || { echo "setup: no package list scripts/deps/$name.list" >&2; exit 2; }
    lists+=("scripts/deps/$name.list")
  done
fi
packages=$(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \n' '\n' | sort -u | grep -v '^$')
missing=()
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: installing packages needs root; run this as root (sudo is not installed)" >&2
    exit 1
  fi
  as_root=(sudo)
fi

lock_wait=600
# Runs apt-get as root; while another installation holds a lock, tries again
# until lock_wait seconds have passed.
apt_get() {
  local start=$SECONDS log status
  log=$(mktemp)
  while true; do
    status=0
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$lock_wait "$@" 2>"$log" || status=$?
    if [ $status -eq 0 ]; then
      rm -f "$log"
      return 0
    fi
    if grep -qE 'Could not get lock|Unable to acquire|is another process using it' "$log" &&
       [ $((SECONDS - start)) -lt $lock_wait ]; then
      echo "setup: another installation holds the package manager's lock; waiting" >&2
      sleep 5
      continue
    fi
    cat "$log" >&2
    rm -f "$log"
    echo "setup: apt-get $1 failed (exit $status)" >&2
    return $status
  done
}

echo "setup: installing ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
