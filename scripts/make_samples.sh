#!/bin/sh
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
# Builds samples/: three short real-speech clips at 8000 Hz, 16-bit mono, and
# each coded in the three coding modes by `ruv encode`.
#   scripts/make_samples.sh [path/to/ruv]     (default: build/tools/ruv)
# Needs sox, pocketsphinx-testdata and alsa-utils (scripts/deps/encoder.list).
set -eu
cd "$(dirname "$0")/.."
RUV=${1:-build/tools/ruv}
PS=/usr/share/pocketsphinx/test/data/librivox
AL=/usr/share/sounds/alsa
# -D: no dither, so the clips are repeatable; 'rate -v': sox's best resampler.
CONV="-D -b 16 -e signed-integer -c 1"
sox $PS/sense_and_sensibility_01_austen_64kb-0880.wav $CONV samples/lv0880.wav rate -v 8000
sox $PS/sense_and_sensibility_01_austen_64kb-0930.wav $CONV samples/lv0930.wav rate -v 8000
sox $AL/Front_Center.wav $CONV samples/front_center.wav rate -v 8000
for clip in lv0880 lv0930 front_center; do
  for mode in 0 1 2; do
    "$RUV" encode --mode $mode --force --quiet samples/$clip.wav -o samples/$clip.m$mode.ruv
  done
done
