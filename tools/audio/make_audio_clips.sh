#!/bin/sh
# Synthesises the game's sound clips and encodes them as Ogg Opus (48 kHz) into
# root/resource/audio. The results are committed, so building needs neither tool;
# run this again after changing a recipe. Needs sox and opusenc (opus-tools).
# sox runs in repeatable mode and every stream gets a fixed serial number, so the
# same tools give the same files.
set -eu
export SOX_OPTS="-R"  # repeatable: fixed noise seeds, no random dither

repo=$(cd "$(dirname "$0")/../.." && pwd)
out="$repo/root/resource/audio"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$out/footsteps/snow" "$out/throw"

# encode WAV OPUS SERIAL BITRATE
encode() {
    sox "$1" -b 16 -r 48000 "$work/encode.wav"
    opusenc --quiet --bitrate "$4" --comp 10 --serial "$3" "$work/encode.wav" "$2"
}

# Footsteps in snow: a soft low thump under a crunch of filtered noise grains.
# Each variant differs in length, grain rate and colour so repeats are not heard.
footstep() {
    index=$1 length=$2 grains=$3 low=$4 high=$5 serial=$6
    sox -R -n -r 48000 -c 1 "$work/crunch.wav" synth "$length" brownnoise synth "$length" sine amod "$grains" 80 \
        highpass "$low" lowpass "$high" fade q 0.004 "$length" 0.12
    sox -R -n -r 48000 -c 1 "$work/thump.wav" synth 0.09 sine 90-55 fade q 0.003 0.09 0.07 gain -8
    sox -R -m "$work/crunch.wav" "$work/thump.wav" -c 2 "$work/step.wav" gain -n -3 remix 1 1
    encode "$work/step.wav" "$out/footsteps/snow/$index.opus" "$serial" 40
}
footstep 01 0.20 38 400 3800 101
footstep 02 0.24 45 350 3200 102
footstep 03 0.18 52 500 4200 103
footstep 04 0.26 33 300 3000 104
footstep 05 0.22 60 450 4600 105

# Throws: a short whoosh of band-passed noise that rises and falls.
throw() {
    name=$1 length=$2 centre=$3 serial=$4
    sox -R -n -r 48000 -c 1 "$work/whoosh_mono.wav" synth "$length" pinknoise \
        sinc 200-"$centre" fade t 0.08 "$length" 0.18 gain -n -4
    sox "$work/whoosh_mono.wav" -c 2 "$work/whoosh.wav" remix 1 1
    encode "$work/whoosh.wav" "$out/throw/$name.opus" "$serial" 40
}
throw throw_01 0.34 2400 201
throw throw_02 0.30 3200 202

# Snow cannon: a looping hiss of spray over a steady motor hum. The loop is made
# of whole periods of the hum and a crossfaded noise bed so its seam is not heard.
sox -R -n -r 48000 -c 1 "$work/spray.wav" synth 2.5 whitenoise highpass 1500 lowpass 9000 gain -n -14
sox -R -n -r 48000 -c 1 "$work/hum.wav" synth 2.5 sine 60 sine 120 remix 1,2 gain -n -16
sox -R -m "$work/spray.wav" "$work/hum.wav" "$work/cannon_raw.wav"
sox "$work/cannon_raw.wav" "$work/cannon_head.wav" trim 0 0.25
sox "$work/cannon_raw.wav" "$work/cannon_body.wav" trim 0.25 2.25
sox "$work/cannon_body.wav" "$work/cannon_end.wav" trim 2.0 0.25 fade t 0 0.25 0.25
sox "$work/cannon_head.wav" "$work/cannon_start.wav" fade t 0.25
sox -m "$work/cannon_end.wav" "$work/cannon_start.wav" "$work/cannon_seam.wav"
sox "$work/cannon_body.wav" "$work/cannon_core.wav" trim 0.25 1.75
sox "$work/cannon_core.wav" "$work/cannon_seam.wav" -c 2 "$work/cannon.wav" remix 1 1
encode "$work/cannon.wav" "$out/snow_cannon.opus" 301 32

# Wind: slowly swelling band-passed noise, two gusts per loop, different on each
# side; the loop length is a whole number of gust periods.
sox -R -n -r 48000 -c 2 "$work/wind.wav" synth 4 brownnoise brownnoise \
    sinc 120-900 tremolo 0.5 55 gain -n -6
sox "$work/wind.wav" "$work/wind_head.wav" trim 0 0.5 fade t 0.5
sox "$work/wind.wav" "$work/wind_tail.wav" trim 3.5 0.5 fade t 0 0.5 0.5
sox -m "$work/wind_tail.wav" "$work/wind_head.wav" "$work/wind_seam.wav"
sox "$work/wind.wav" "$work/wind_core.wav" trim 0.5 3.0
sox "$work/wind_core.wav" "$work/wind_seam.wav" "$work/wind_loop.wav"
encode "$work/wind_loop.wav" "$out/wind_loop.opus" 302 32

ls -l "$out" "$out/footsteps/snow" "$out/throw"
