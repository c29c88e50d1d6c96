#!/usr/bin/env bash
# Timing of whole kestrune runs against the local stand-in service:
#   1. one small file whose digest the service knows (target: under 0.1 s);
#   2. 1,000 such files (target: under 0.3 s);
#   3. 200 unknown 30-second files fingerprinted with -threads=1 and
#      -threads=8 (target: 8 threads at least 6 times faster than 1).
# Each run is repeated (RUNS, default 5; the unknown files 3 times) and the
# best and the median wall times are printed, with the load average: the
# figures, the thread ratio above all, mean little on a busy machine.
#
#   bench/identify_bench.sh [build folder]   (default: build)
#
# Needs the four programs built (kestrune, dareroz, ZEDOvaVeveze,
# trivenna-service) and /usr/bin/time (for the peak memory).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
bin="$build/bin"
key=7b3e0c52a9d14f68e2c5b79a0f3d6148
for p in kestrune dareroz ZEDOvaVeveze trivenna-service; do
  [ -x "$bin/$p" ] || { echo "identify_bench: $bin/$p is missing; build it first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench.XXXXXX")
. "$root/bench/service.sh"
trap 'stop_service; rm -rf "$work"' EXIT

# 1,000 tiny WAV files that differ in one sample.
python3 - "$work" <<'PY'
import math, os, struct, sys
work = sys.argv[1]
def wav(path, seconds, hz, rate=22050):
    n = int(rate * seconds)
    samples = bytearray()
    for i in range(n):
        t = i / rate
        v = 0.5 * math.sin(2 * math.pi * hz * (1 + 0.3 * math.sin(math.pi * t)) * t) \
            + 0.2 * math.sin(2 * math.pi * hz * 2.7 * t)
        samples += struct.pack('<h', int(v * 20000))
    head = b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVEfmt ' + \
        struct.pack('<IHHIIHH', 16, 1, 1, rate, rate * 2, 2, 16) + b'data' + struct.pack('<I', len(samples))
    with open(path, 'wb') as f:
        f.write(head + samples)
known = os.path.join(work, 'known'); os.makedirs(known)
base = bytearray()
wav(os.path.join(known, 'base.wav'), 0.2, 440)
with open(os.path.join(known, 'base.wav'), 'rb') as f: base = f.read()
os.remove(os.path.join(known, 'base.wav'))
for i in range(1000):
    # Same audio shape, one different sample: a different file digest.
    data = bytearray(base); data[-2:] = struct.pack('<h', i)
    with open(os.path.join(known, 'k%04d.wav' % i), 'wb') as f: f.write(data)
PY

# 200 different 30-second recordings.
mkdir -p "$work/unknown"
for i in $(seq 0 199); do
  sox -q -n -r 22050 -c 1 -b 16 "$work/unknown/u$i.wav" synth 30 sine $((150 + 7 * i)) sine $((400 + 11 * i)) gain -6
done

# Known tracks carry their analysis, so a digest answer finishes the file.
values=$(seq -s, 100 134)
for f in "$work"/known/*.wav; do
  printf 'title=%s\tartist=Bench\tseconds=10\tsha=%s\tdata=%s\n' \
    "$(basename "$f" .wav)" "$(sha1sum "$f" | cut -c1-40)" "$values"
done >"$work/seed.txt"

runs=${RUNS:-5}
slowRuns=${SLOW_RUNS:-3}

# Prints the label, the best and the median wall time (seconds) of `count`
# runs and the peak memory of the last; leaves the median in $median.
timed() {  # label, count, then the kestrune arguments
  local label=$1 count=$2; shift 2
  local times=() i t0 t1
  for ((i = 0; i < count; i++)); do
    t0=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/rss.txt" \
      "$bin/kestrune" "$key" -host "127.0.0.1:$port" "$@" >"$work/out.txt" 2>"$work/err.txt"
    t1=$(date +%s%N)
    times+=("$(( (t1 - t0) / 1000 ))")
  done
  local sorted best
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  best=$(head -n1 <<<"$sorted")
  median=$(sed -n "$(( (count + 1) / 2 ))p" <<<"$sorted")
  awk -v l="$label" -v b="$best" -v m="$median" -v n="$count" -v r="$(tail -n1 "$work/rss.txt")" \
    'BEGIN { printf "%-46s best %7.3f s  median %7.3f s  (%d runs)  max RSS %s KiB\n", l, b / 1e6, m / 1e6, n, r }'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
start_service --seed "$work/seed.txt"
timed "1 known file (digest lookup)" "$runs" "$work/known/k0000.wav"
timed "1,000 known files (digest lookups)" "$runs" -r "$work/known"
echo "  identified: $(grep -c ' zynt: ' "$work/out.txt") of 1000"
stop_service

start_service
timed "200 unknown files, fingerprints, -threads=1" "$slowRuns" -noanalysis -threads=1 -r "$work/unknown"
one=$median
timed "200 unknown files, fingerprints, -threads=8" "$slowRuns" -noanalysis -threads=8 -r "$work/unknown"
awk -v a="$one" -v b="$median" 'BEGIN { printf "  -threads=8 speed-up (medians): %.2fx\n", a / b }'
stop_service
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
