#!/bin/sh
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Builds samples/: three short real-speech clips at 8000 Hz, 16-bit mono, and
# each coded in the three coding modes by `ruv encode`.
#   scripts/make_samples.sh [path/to/ruv]     (default: build/tools/ruv)
# Needs sox, pocketsphinx-testdata and alsa-utils (scripts/deps/encoder.list).
set -eu
# A path given is taken from where the script was run; the default from the repository.
case ${1:-} in
  "") RUV=build/tools/ruv ;;
  /*) RUV=$1 ;;
  *) RUV=$(pwd)/$1 ;;
esac
cd "$(dirname "$0")/.."
PS=/usr/share/pocketsphinx/test/data/librivox
AL=/usr/share/sounds/alsa
# -D: no dither, so the clips are repeatable; 'rate -v': sox's best resampler.
CONV="-D -b 16 -e signed-integer -c 1"
# Each clip is made beside its place and renamed into it, so that an
# interrupted run leaves no clip cut short.
make_clip() {
  sox "$1" $CONV "samples/.$2.tmp.wav" rate -v 8000
  mv "samples/.$2.tmp.wav" "samples/$2.wav"
}
trap 'rm -f samples/.*.tmp.wav' EXIT
make_clip $PS/sense_and_sensibility_01_austen_64kb-0880.wav lv0880
make_clip $PS/sense_and_sensibility_01_austen_64kb-0930.wav lv0930
make_clip $AL/Front_Center.wav front_center
for clip in lv0880 lv0930 front_center; do
  for mode in 0 1 2; do
    "$RUV" encode --mode $mode --force --quiet samples/$clip.wav -o samples/$clip.m$mode.ruv
  done
done
