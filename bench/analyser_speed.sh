#!/usr/bin/env bash
# Whole-process time of `dareroz fp` and `dareroz analyze` against
# `fpcalc -length 0` (Chromaprint's fingerprinter, the yardstick) on the same
# four-minute MP3, FLAC and Ogg Vorbis files.
#
#   bench/analyser_speed.sh [build folder] [runs]   (defaults: build, 9)
#
# The three programs run in turn within every round, so load on the machine
# weighs on all of them alike; prints best and median per program and the
# ratios to fpcalc (target: at most 1.0), with the load average.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
runs=${2:-9}
dareroz="$build/bin/dareroz"
[ -x "$dareroz" ] || { echo "analyser_speed: $dareroz is missing; build it first" >&2; exit 1; }
for p in fpcalc:libchromaprint-tools sox:sox lame:lame flac:flac oggenc:vorbis-tools; do
  command -v "${p%%:*}" >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${p#*:}" >/dev/null
done

work=$(mktemp -d "${TMPDIR:-/tmp}/dareroz-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Four minutes of changing stereo sound: noise under a swept chord, with a
# beat.
sox -q -n -r 44100 -c 2 -b 16 "$work/song.wav" synth 240 pinknoise synth 240 sine mix 220-880 \
  synth 240 square amod 2 60 tremolo 3 50 vol 0.4
lame --quiet -b 192 "$work/song.wav" "$work/song.mp3"
flac -s -f "$work/song.wav" -o "$work/song.flac"
oggenc -Q -q 5 "$work/song.wav" -o "$work/song.ogg"
rm "$work/song.wav"

now() { date +%s%N; }
declare -A times
for ((i = 0; i < runs; i++)); do
  for format in mp3 flac ogg; do
    file="$work/song.$format"
    # fpcalc reports the end of the file as a decoding error (exit status 3).
    t0=$(now); fpcalc -length 0 "$file" >/dev/null 2>&1 || true; t1=$(now)
    "$dareroz" fp "$file" "$work/r.fp"; t2=$(now)
    "$dareroz" analyze "$file" "$work/r.an"; t3=$(now)
    times[fpcalc,$format]+=" $(((t1 - t0) / 1000))"
    times[fp,$format]+=" $(((t2 - t1) / 1000))"
    times[analyze,$format]+=" $(((t3 - t2) / 1000))"
  done
done

stats() {  # microsecond list -> "best median" in seconds
  tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f", v[1] / 1e6, m / 1e6 }'
}
ratio() {  # two microsecond lists of one length -> median of the per-round ratios
  paste <(tr ' ' '\n' <<<"$1" | grep -v '^$') <(tr ' ' '\n' <<<"$2" | grep -v '^$') |
    awk '{ print $1 / $2 }' | sort -g | awk '{ v[NR] = $1 } END {
      printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "load: $(uptime)"
echo "$runs rounds, four-minute stereo 44.1 kHz files; seconds"
echo "ratio: of the best times, of the medians, and the median of each round's ratio"
printf '| file | fpcalc best / median | dareroz fp best / median | ratio best / median / rounds | dareroz analyze best / median | ratio best / median / rounds |\n'
printf '|---|---|---|---|---|---|\n'
for format in mp3 flac ogg; do
  read -r cb cm <<<"$(stats "${times[fpcalc,$format]}")"
  read -r fb fm <<<"$(stats "${times[fp,$format]}")"
  read -r ab am <<<"$(stats "${times[analyze,$format]}")"
  fr=$(ratio "${times[fp,$format]}" "${times[fpcalc,$format]}")
  ar=$(ratio "${times[analyze,$format]}" "${times[fpcalc,$format]}")
  awk -v f="$format" -v cb="$cb" -v cm="$cm" -v fb="$fb" -v fm="$fm" -v ab="$ab" -v am="$am" -v fr="$fr" -v ar="$ar" 'BEGIN {
    printf "| %s | %.3f / %.3f | %.3f / %.3f | %.2f / %.2f / %s | %.3f / %.3f | %.2f / %.2f / %s |\n",
      f, cb, cm, fb, fm, fb / cb, fm / cm, fr, ab, am, ab / cb, am / cm, ar }'
done
