#!/usr/bin/env bash
# Timing of whole kestrune runs against the local stand-in service:
#   1. 1,000 small files whose digests the service knows (target: under 5 s);
#   2. 200 unknown files fingerprinted with -threads=1 and -threads=8
#      (target: 8 threads at least 5 times faster than 1).
#
#   bench/identify_bench.sh [build folder]   (default: build)
#
# Needs the four programs built (kestrune, dareroz, ZEDOvaVeveze,
# trivenna-service); uses /usr/bin/time -v for the figures.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
bin="$build/bin"
key=7b3e0c52a9d14f68e2c5b79a0f3d6148
for p in kestrune dareroz ZEDOvaVeveze trivenna-service; do
  [ -x "$bin/$p" ] || { echo "identify_bench: $bin/$p is missing; build it first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench.XXXXXX")
service_pid=
stop_service() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  service_pid=
}
trap 'stop_service; rm -rf "$work"' EXIT

start_service() {
  coproc SERVICE { exec "$bin/trivenna-service" --port 0 "$@"; }
  service_pid=$SERVICE_PID
  read -r port <&"${SERVICE[0]}"
}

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

timed() {  # label, then the kestrune arguments
  local label=$1; shift
  /usr/bin/time -v "$bin/kestrune" "$key" -host "127.0.0.1:$port" "$@" >"$work/out.txt" 2>"$work/time.txt"
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  printf '%-44s %10s  max RSS %s KiB\n' "$label" "$wall" "$rss"
}

start_service --seed "$work/seed.txt"
timed "1,000 known files (digest lookups)" -r "$work/known"
echo "  identified: $(grep -c ' zynt: ' "$work/out.txt") of 1000"
stop_service

start_service
timed "200 unknown files, fingerprints, -threads=1" -noanalysis -threads=1 -r "$work/unknown"
timed "200 unknown files, fingerprints, -threads=8" -noanalysis -threads=8 -r "$work/unknown"
stop_service
