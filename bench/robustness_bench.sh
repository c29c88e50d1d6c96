#!/usr/bin/env bash
# Identification of real-world copies of real recordings, against the local
# stand-in service, beside Chromaprint's raw fingerprints as the yardstick.
#
#   bench/robustness_bench.sh [build folder]   (default: build)
#
# Installs the Debian packages it needs (recordings, fpcalc, numpy), feeds
# every original to a fresh stand-in, then identifies each kind of copy with
# kestrune against a copy of that catalogue and prints right / wrong / new
# per kind: right = the original's ZYNT, wrong = another original's ZYNT,
# new = registered as a track of its own. Then the same for 24 generated
# melodies of one timbre, key and tempo and their 64 kbit/s copies, and the
# distributions of the matcher's distances the match threshold is set from.
# Takes a few minutes; not part of scripts/test. KEEP=1 keeps the work folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
bin="$build/bin"
key=7b3e0c52a9d14f68e2c5b79a0f3d6148
jobs=${JOBS:-6}
for p in kestrune dareroz ZEDOvaVeveze trivenna-service; do
  [ -x "$bin/$p" ] || { echo "robustness_bench: $bin/$p is missing; build it first" >&2; exit 1; }
done
[ -x "$build/bench/PrintDistances" ] || { echo "robustness_bench: build bench/PrintDistances first" >&2; exit 1; }

packages="hyperrogue-music drascula-music libchromaprint-tools ffmpeg python3-numpy"
missing=$(for p in $packages; do dpkg -s "$p" >/dev/null 2>&1 || echo "$p"; done)
if [ -n "$missing" ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
fi

# Seconds of audio, by decoding (some of the recordings' headers give none).
duration() {
  ffmpeg -nostdin -hide_banner -i "$1" -f null - 2>&1 | tr '\r' '\n' | sed -n 's/.*time=\([0-9:.]*\).*/\1/p' | tail -1 |
    awk -F: '{ printf "%.3f", $1 * 3600 + $2 * 60 + $3 }'
}
export -f duration

# Debian's interpreter, which has the numpy the package installs.
python=/usr/bin/python3
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-robust.XXXXXX")
. "$root/bench/service.sh"
trap 'stop_service; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# The originals: every piece of at least 20 seconds.
mkdir -p "$work/orig"
for f in /usr/share/hyperrogue/music/*.ogg /usr/share/scummvm/drascula/audio/*.ogg; do
  d=$(duration "$f" || true)
  if awk -v d="$d" 'BEGIN { exit !(d >= 20) }'; then
    cp "$f" "$work/orig/$(basename "$(dirname "$f")")-$(basename "$f")"
  fi
done

# The melodies: plucked notes of one timbre from one scale at one tempo.
mkdir -p "$work/melody"
"$python" - "$work/melody" <<'PY'
import math, random, struct, sys, wave
folder = sys.argv[1]
rate = 44100
scale = [0, 2, 4, 5, 7, 9, 11, 12]  # C major
for m in range(24):
    rng = random.Random(1000 + m)
    out = bytearray()
    for n in range(120):  # 30 s at 4 notes a second
        hz = 261.63 * 2 ** (rng.choice(scale) / 12)
        for i in range(rate // 4):
            t = i / rate
            v = sum(math.sin(2 * math.pi * hz * h * t) / h for h in range(1, 5)) * math.exp(-6 * t)
            s = int(max(-1, min(1, 0.3 * v)) * 32767)
            out += struct.pack('<hh', s, s)
    with wave.open('%s/melody%02d.wav' % (folder, m), 'wb') as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(out))
PY

kinds="mp3 mono22 flac aac minus6 plus6 normalised cut1 cut2.5+3 cut7"
copy_one() {  # kind, original, output folder
  local kind=$1 in=$2 out=$3 name
  name=$(basename "${in%.*}")
  local ff=(ffmpeg -nostdin -loglevel error -y -i "$in" -map_metadata -1 -vn)
  local mp3=(-c:a libmp3lame -b:a 192k -id3v2_version 0 -write_id3v1 0)
  case $kind in
    mp3) "${ff[@]}" -c:a libmp3lame -b:a 128k -id3v2_version 0 -write_id3v1 0 "$out/$name.mp3" ;;
    mono22) "${ff[@]}" -ac 1 -ar 22050 -c:a libmp3lame -b:a 48k -id3v2_version 0 -write_id3v1 0 "$out/$name.mp3" ;;
    flac) "${ff[@]}" -c:a flac "$out/$name.flac" ;;
    aac) "${ff[@]}" -c:a aac -b:a 128k "$out/$name.m4a" ;;
    minus6) "${ff[@]}" -af volume=-6dB "${mp3[@]}" "$out/$name.mp3" ;;
    plus6) "${ff[@]}" -af volume=6dB "${mp3[@]}" "$out/$name.mp3" ;;
    normalised)
      # ReplayGain style: one gain that brings the integrated loudness to -18 LUFS.
      local loud
      loud=$(ffmpeg -nostdin -hide_banner -i "$in" -af ebur128 -f null - 2>&1 | sed -n 's/^ *I: *\(-*[0-9.]*\) LUFS/\1/p' | tail -1)
      "${ff[@]}" -af "volume=$(awk -v l="$loud" 'BEGIN { printf "%.2f", -18 - l }')dB" "${mp3[@]}" "$out/$name.mp3" ;;
    cut1) "${ff[@]}" -af atrim=start=1 "${mp3[@]}" "$out/$name.mp3" ;;
    cut2.5+3)
      local d
      d=$(duration "$in")
      "${ff[@]}" -af "atrim=start=2.5:end=$(awk -v d="$d" 'BEGIN { printf "%.3f", d - 3 }')" "${mp3[@]}" "$out/$name.mp3" ;;
    cut7) "${ff[@]}" -af atrim=start=7 "${mp3[@]}" "$out/$name.mp3" ;;
    melody64) "${ff[@]}" -c:a libmp3lame -b:a 64k -id3v2_version 0 -write_id3v1 0 "$out/$name.mp3" ;;
  esac
}
export -f copy_one
for kind in $kinds; do
  mkdir -p "$work/copies/$kind"
  for f in "$work"/orig/*; do echo "$kind $f $work/copies/$kind"; done
done >"$work/todo"
mkdir -p "$work/copies/melody64"
for f in "$work"/melody/*.wav; do echo "melody64 $f $work/copies/melody64"; done >>"$work/todo"
xargs -P "$jobs" -L 1 bash -c 'copy_one "$@"' _ <"$work/todo"

# ZYNT of every file kestrune names in its XML output: "PATH ZYNT".
zynts() {
  "$python" -c '
import re, sys
for m in re.finditer(r"<track file=\"([^\"]*)\"(?: zynt=\"([^\"]*)\")?", sys.stdin.read()):
    print(m.group(1), m.group(2) or "-")'
}
identify() {  # folder, database -> zynt lines
  start_service --db "$2"
  "$bin/kestrune" "$key" -host "127.0.0.1:$port" -threads="$jobs" -xml -nopath -r "$1" | zynts
  stop_service
}

identify "$work/orig" "$work/orig.db" >"$work/orig.zynt"
identify "$work/melody" "$work/melody.db" >"$work/melody.zynt"
originals=$(wc -l <"$work/orig.zynt")
distinct=$(cut -d' ' -f2 "$work/orig.zynt" | grep -v '^-$' | sort -u | wc -l)
melodies=$(wc -l <"$work/melody.zynt")
melodyDistinct=$(cut -d' ' -f2 "$work/melody.zynt" | grep -v '^-$' | sort -u | wc -l)

for kind in $kinds melody64; do
  base=orig
  [ "$kind" = melody64 ] && base=melody
  cp "$work/$base.db" "$work/$kind.db"
  identify "$work/copies/$kind" "$work/$kind.db" >"$work/$kind.zynt"
done

# Chromaprint's raw prints of everything.
find "$work/orig" "$work/melody" "$work/copies" -type f | sort >"$work/files"
mkdir -p "$work/raw"
xargs -P "$jobs" -I{} sh -c 'fpcalc -raw -length 0 "{}" 2>/dev/null | sed -n "s/^FINGERPRINT=//p" >"$0/raw/$(echo "{}" | md5sum | cut -c1-32)"' "$work" <"$work/files"

# Our prints with durations, for the matcher's distance distributions.
mkdir -p "$work/fp"
xargs -P "$jobs" -I{} sh -c '"$1" fp "{}" "$0/fp/$(echo "{}" | md5sum | cut -c1-32)" >/dev/null 2>&1 || true' "$work" "$bin/dareroz" <"$work/files"

"$python" - "$work" "$kinds" "$originals" "$distinct" "$melodies" "$melodyDistinct" "$build/bench/PrintDistances" <<'PY'
import hashlib, os, subprocess, sys
import numpy as np
work, kinds, originals, distinct, melodies, melodyDistinct, tool = sys.argv[1:8]
kinds = kinds.split() + ['melody64']

def key(path):
    return hashlib.md5((path + '\n').encode()).hexdigest()
def stem(path):
    return os.path.splitext(os.path.basename(path))[0]
def seconds(path):
    out = subprocess.run(['bash', '-c', 'duration "$0"', path], capture_output=True, text=True).stdout.strip()
    return int(float(out)) if out else 0
def raw(path):
    text = open(os.path.join(work, 'raw', key(path))).read().strip()
    return np.array([int(x) for x in text.split(',')], dtype=np.int64).astype(np.uint32) if text else np.zeros(0, np.uint32)

bits = np.array([bin(i).count('1') for i in range(256)], dtype=np.uint8)
def ber(a, b):
    # Best offset of b (a copy) inside a (an original), or the other way
    # round, over at least half of the shorter.
    best = 1.0
    n = min(len(a), len(b))
    if n == 0:
        return best
    for off in range(-16, 96):
        x = a[max(0, off):]
        y = b[max(0, -off):]
        m = min(len(x), len(y))
        if m < n // 2:
            continue
        v = np.bitwise_xor(x[:m], y[:m]).view(np.uint8)
        best = min(best, bits[v].sum() / (32.0 * m))
    return best

def folder_files(folder):
    return sorted(os.path.join(folder, f) for f in os.listdir(folder))

groups = {'orig': folder_files(os.path.join(work, 'orig')), 'melody': folder_files(os.path.join(work, 'melody'))}
raws = {p: raw(p) for g in groups.values() for p in g}
zynt_of = {}
for base in ('orig', 'melody'):
    for line in open(os.path.join(work, base + '.zynt')):
        f, z = line.split()
        zynt_of[(base, stem(f))] = z

# Chromaprint: same-recording and different-recording error rates, and the
# threshold half-way between the worst same and the best different.
chroma = {}
for kind in kinds:
    base = 'melody' if kind == 'melody64' else 'orig'
    for p in folder_files(os.path.join(work, 'copies', kind)):
        r = raw(p)
        scores = {stem(o): ber(raws[o], r) for o in groups[base]}
        chroma[(kind, stem(p))] = scores
CHROMA_MATCH = 0.35

rows = []
for kind in kinds:
    base = 'melody' if kind == 'melody64' else 'orig'
    ours = {'right': 0, 'wrong': 0, 'new': 0}
    for line in open(os.path.join(work, kind + '.zynt')):
        f, z = line.split()
        own = zynt_of.get((base, stem(f)))
        others = {v for (b, s), v in zynt_of.items() if b == base and s != stem(f)}
        if z != '-' and z == own:
            ours['right'] += 1
        elif z in others:
            ours['wrong'] += 1
        else:
            ours['new'] += 1
    theirs = {'right': 0, 'wrong': 0, 'new': 0}
    for (k, s), scores in chroma.items():
        if k != kind:
            continue
        best = min(scores, key=scores.get)
        if scores[best] > CHROMA_MATCH:
            theirs['new'] += 1
        elif best == s:
            theirs['right'] += 1
        else:
            theirs['wrong'] += 1
    rows.append((kind, ours, theirs))

print('kestrune %s originals: %s distinct ZYNTs; %s melodies: %s distinct ZYNTs' % (originals, distinct, melodies, melodyDistinct))
print()
print('| copy | kestrune right / wrong / new | identified | Chromaprint right / wrong / new | identified |')
print('|---|---|---|---|---|')
for kind, o, t in rows:
    n = sum(o.values()); m = sum(t.values())
    print('| %s | %d / %d / %d | %.1f %% | %d / %d / %d | %.1f %% |' % (
        kind, o['right'], o['wrong'], o['new'], 100.0 * o['right'] / max(n, 1),
        t['right'], t['wrong'], t['new'], 100.0 * t['right'] / max(m, 1)))

# The matcher's distances: each copy to its own original and to the nearest
# other one.
with open(os.path.join(work, 'list'), 'w') as out:
    for base, files in groups.items():
        for p in files:
            out.write('%s/%s %d %s\n' % (base, stem(p), seconds(p), os.path.join(work, 'fp', key(p))))
    for kind in kinds:
        base = 'melody' if kind == 'melody64' else 'orig'
        for p in folder_files(os.path.join(work, 'copies', kind)):
            out.write('%s/%s %d %s %s/%s\n' % (kind, stem(p), seconds(p), os.path.join(work, 'fp', key(p)), base, stem(p)))
lines = subprocess.run([tool, os.path.join(work, 'list')], capture_output=True, text=True).stdout.split('\n')
same = {}; other = {}; coarse = []
for line in lines:
    w = line.split()
    if len(w) < 8:
        continue
    kind = w[0].split('/')[0]
    same.setdefault(kind, []).append(float(w[2]))
    other.setdefault(kind, []).append(float(w[4]))
    coarse.append(float(w[7]))
print()
print('Matcher distances (RMS dB at the best alignment): own original, and nearest other original')
print('| copy | own: median / 90th pct / max | other: min / 10th pct / median |')
print('|---|---|---|')
for kind in kinds:
    s = np.array(same.get(kind, [np.inf])); o = np.array(other.get(kind, [np.inf]))
    print('| %s | %.2f / %.2f / %.2f | %.2f / %.2f / %.2f |' % (kind, np.median(s), np.percentile(s, 90), s.max(),
                                                          o.min(), np.percentile(o, 10), np.median(o)))
alls = np.concatenate([np.array(v) for v in same.values()]); allo = np.concatenate([np.array(v) for v in other.values()])
print('all copies: own max %.2f (99th pct %.2f), other min %.2f; own on the whole-catalogue coarse grid: max %.2f' % (
    alls.max(), np.percentile(alls, 99), allo.min(), max(coarse)))
cs = [scores[s] for (k, s), scores in chroma.items()]
co = [min(v for n, v in scores.items() if n != s) for (k, s), scores in chroma.items()]
print('Chromaprint bit error rate: own median %.3f max %.3f; other min %.3f; match below %.2f' % (
    np.median(cs), max(cs), min(co), CHROMA_MATCH))
PY
