#!/usr/bin/env bash
# Identification of real-world copies of real recordings, against the local
# stand-in service, beside Chromaprint's raw fingerprints as the yardstick.
#
#   bench/robustness_bench.sh [build folder]   (default: build)
#
# Installs the Debian packages it needs (recordings, fpcalc, numpy). Four
# corpora: the recordings the match threshold was tuned on, recordings held
# out from the tuning (whose misses informed two later rules), fresh
# recordings that neither tuning nor diagnosis ever saw, and 24 generated
# melodies of one timbre, key and tempo. For
# each, feeds every original to a fresh stand-in, then identifies each kind
# of copy (encodings, gain, cuts, equalisers, loudness riding) with kestrune
# against a copy of that catalogue and prints right / wrong / new per kind:
# right = the original's ZYNT, wrong = another original's ZYNT, new =
# registered as a track of its own. Then the distributions of the matcher's
# distances per corpus, with their margins to the threshold.
# Takes ten minutes or so; not part of scripts/test. KEEP=1 keeps the work
# folder; PRINTS_ONLY=1 stops after the prints and distances.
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

packages="hyperrogue-music drascula-music planetblupi-music-ogg colobot-common-sounds fretsonfire-songs-sectoid libchromaprint-tools ffmpeg python3-numpy"
# The fresh corpus: the music of eight small shooters, a strategy game's
# soundtrack and a second song pack of the guitar game (about 75 MB).
fresh_games="a7xpg gunroar mu-cade parsec47 rrootage titanion torus-trooper tumiki-fighters"
packages+=" $(for g in $fresh_games; do printf '%s-data ' "$g"; done)asc-music fretsonfire-songs-muldjord"
missing=$(for p in $packages; do dpkg -s "$p" >/dev/null 2>&1 || echo "$p"; done)
if [ -n "$missing" ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# Seconds of audio, by decoding (some of the recordings' headers give none).
duration() {
  ffmpeg -nostdin -hide_banner -i "$1" -f null - 2>&1 | tr '\r' '\n' | sed -n 's/.*time=\([0-9:.]*\).*/\1/p' | tail -1 |
    awk -F: '{ printf "%.3f", $1 * 3600 + $2 * 60 + $3 }'
}
export -f duration

# Debian's interpreter, which has the numpy the package installs.
python=/usr/bin/python3
# WORK=FOLDER keeps the copies there and makes only those missing.
if [ -n "${WORK:-}" ]; then
  work=$WORK KEEP=1
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-robust.XXXXXX")
fi
. "$root/bench/service.sh"
trap 'stop_service; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# The real corpora: the one the matcher's threshold was tuned on, one held
# out from it (reported on its own), and a fresh one that no rule came from.
corpus_tuning="/usr/share/hyperrogue/music/*.ogg /usr/share/scummvm/drascula/audio/*.ogg"
corpus_heldout="/usr/share/planetblupi/music/*.ogg /usr/share/games/colobot/music/*.ogg /usr/share/games/fretsonfire/data/songs/sectoid/*/song.ogg"
corpus_fresh="$(for g in $fresh_games; do printf '/usr/share/games/%s/sounds/*.ogg /usr/share/games/%s/sounds/musics/*.ogg ' "$g" "$g"; done)"
corpus_fresh+="/usr/share/games/asc/music/*.mp3 /usr/share/games/fretsonfire/data/songs/muldjord/*/song.ogg"
real_corpora="tuning heldout fresh"
# The originals: every piece of at least 20 seconds, named after its two
# folders and file.
for corpus in $real_corpora; do
  [ -d "$work/$corpus/orig" ] && continue
  mkdir -p "$work/$corpus/orig"
  var=corpus_$corpus
  for f in ${!var}; do
    [ -f "$f" ] || continue
    d=$(duration "$f" || true)
    if awk -v d="$d" 'BEGIN { exit !(d >= 20) }'; then
      dir=$(dirname "$f")
      cp "$f" "$work/$corpus/orig/$(echo "$(basename "$(dirname "$dir")")-$(basename "$dir")" | tr -c 'A-Za-z0-9\n-' _)-$(basename "$f")"
    fi
  done
done

# The melodies: plucked notes of one timbre from one scale at one tempo.
mkdir -p "$work/melody/orig"
[ -e "$work/melody/orig/melody23.wav" ] || "$python" - "$work/melody/orig" <<'PY'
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

# Equaliser and loudness copies; every corpus gets them.
shaped="bass3 bass6 treble6 lowpass4k telephone loudnorm bass3+loudnorm"
kinds="mp3 mono22 flac aac minus6 plus6 normalised cut1 cut2.5+3 cut7 $shaped"
melody_kinds="melody64 $shaped"
copy_one() {  # kind, original, output folder
  local kind=$1 in=$2 out=$3 name
  name=$(basename "${in%.*}")
  compgen -G "$out/$name.*" >/dev/null && return 0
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
    # Shelves as a "bass boost" player or a radio chain applies them.
    bass3) "${ff[@]}" -af bass=g=3:f=200 "${mp3[@]}" "$out/$name.mp3" ;;
    bass6) "${ff[@]}" -af bass=g=6:f=200 "${mp3[@]}" "$out/$name.mp3" ;;
    treble6) "${ff[@]}" -af treble=g=-6:f=4000 "${mp3[@]}" "$out/$name.mp3" ;;
    lowpass4k) "${ff[@]}" -af lowpass=f=4000 "${mp3[@]}" "$out/$name.mp3" ;;
    # A phone line: 8 kHz, 300-3400 Hz, and back.
    telephone)
      "${ff[@]}" -af aresample=8000,highpass=f=300,lowpass=f=3400,aresample=44100 "${mp3[@]}" "$out/$name.mp3" ;;
    # Dynamic loudness normalisation (no measured values given: loudnorm rides the level).
    loudnorm) "${ff[@]}" -af loudnorm=I=-14 -ar 44100 "${mp3[@]}" "$out/$name.mp3" ;;
    bass3+loudnorm) "${ff[@]}" -af bass=g=3:f=200,loudnorm=I=-14 -ar 44100 "${mp3[@]}" "$out/$name.mp3" ;;
  esac
}
export -f copy_one
for corpus in $real_corpora melody; do
  ks=$kinds
  [ "$corpus" = melody ] && ks=$melody_kinds
  for kind in $ks; do
    mkdir -p "$work/$corpus/copies/$kind"
    for f in "$work/$corpus"/orig/*; do echo "$kind $f $work/$corpus/copies/$kind"; done
  done
done >"$work/todo"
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

corpus_kinds() { if [ "$1" = melody ]; then echo "$melody_kinds"; else echo "$kinds"; fi; }
if [ -z "${PRINTS_ONLY:-}" ]; then
  for corpus in $real_corpora melody; do
    identify "$work/$corpus/orig" "$work/$corpus/orig.db" >"$work/$corpus/orig.zynt"
    for kind in $(corpus_kinds "$corpus"); do
      cp "$work/$corpus/orig.db" "$work/$corpus/$kind.db"
      identify "$work/$corpus/copies/$kind" "$work/$corpus/$kind.db" >"$work/$corpus/$kind.zynt"
    done
  done
fi

find "$work"/*/orig "$work"/*/copies -type f | sort >"$work/files"
# Chromaprint's raw prints of everything.
mkdir -p "$work/raw"
[ -n "${PRINTS_ONLY:-}" ] ||
  xargs -P "$jobs" -I{} sh -c 'o="$0/raw/$(echo "{}" | md5sum | cut -c1-32)"; [ -s "$o" ] || fpcalc -raw -length 0 "{}" 2>/dev/null | sed -n "s/^FINGERPRINT=//p" >"$o"' "$work" <"$work/files"

# Our prints with durations, for the matcher's distance distributions.
mkdir -p "$work/fp"
# (A print kept in WORK is made again when the analyser is newer.)
xargs -P "$jobs" -I{} sh -c 'o="$0/fp/$(echo "{}" | md5sum | cut -c1-32)"; [ "$o" -nt "$1" ] || "$1" fp "{}" "$o" >/dev/null 2>&1 || true' "$work" "$bin/dareroz" <"$work/files"
# Seconds of every file, decoded side by side.
mkdir -p "$work/seconds"
xargs -P "$jobs" -I{} bash -c 'o="$0/seconds/$(echo "{}" | md5sum | cut -c1-32)"; [ -s "$o" ] || duration "{}" | cut -d. -f1 >"$o"' "$work" <"$work/files"
seconds() { cat "$work/seconds/$(echo "$1" | md5sum | cut -c1-32)"; }
# Each line: NAME SECONDS PRINT [ORIGINAL], as PrintDistances reads them.
for corpus in $real_corpora melody; do
  for f in "$work/$corpus"/orig/*; do
    n=$(basename "${f%.*}")
    echo "$corpus/orig/$n $(seconds "$f") $work/fp/$(echo "$f" | md5sum | cut -c1-32)"
  done >"$work/$corpus/list"
  for kind in $(corpus_kinds "$corpus"); do
    for f in "$work/$corpus/copies/$kind"/*; do
      n=$(basename "${f%.*}")
      echo "$corpus/$kind/$n $(seconds "$f") $work/fp/$(echo "$f" | md5sum | cut -c1-32) $corpus/orig/$n"
    done
  done >>"$work/$corpus/list"
  "$build/bench/PrintDistances" "$work/$corpus/list" >"$work/$corpus/distances"
done
[ -z "${PRINTS_ONLY:-}" ] || { echo "prints and distances in $work"; exit 0; }

"$python" - "$work" "$kinds" "$melody_kinds" <<'PY'
import hashlib, os, sys
import numpy as np
work, kinds, melody_kinds = sys.argv[1:4]
corpora = {'tuning': kinds.split(), 'heldout': kinds.split(), 'fresh': kinds.split(), 'melody': melody_kinds.split()}
titles = {'tuning': 'tuning corpus', 'heldout': 'held-out corpus', 'fresh': 'fresh corpus', 'melody': 'generated melodies'}

def key(path):
    return hashlib.md5((path + '\n').encode()).hexdigest()
def stem(path):
    return os.path.splitext(os.path.basename(path))[0]
def raw(path):
    text = open(os.path.join(work, 'raw', key(path))).read().strip()
    return np.array([int(x) for x in text.split(',')], dtype=np.int64).astype(np.uint32) if text else np.zeros(0, np.uint32)
def folder_files(folder):
    return sorted(os.path.join(folder, f) for f in os.listdir(folder))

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
CHROMA_MATCH = 0.35

results = {}   # (corpus, kind) -> (ours, theirs)
distinct = {}
chroma_own = []; chroma_other = []
for corpus, ks in corpora.items():
    origs = folder_files(os.path.join(work, corpus, 'orig'))
    raws = {stem(o): raw(o) for o in origs}
    zynt_of = {}
    for line in open(os.path.join(work, corpus, 'orig.zynt')):
        f, z = line.split()
        zynt_of[stem(f)] = z
    distinct[corpus] = (len(zynt_of), len({z for z in zynt_of.values() if z != '-'}))
    for kind in ks:
        ours = [0, 0, 0]
        for line in open(os.path.join(work, corpus, kind + '.zynt')):
            f, z = line.split()
            own = zynt_of.get(stem(f))
            others = {v for s, v in zynt_of.items() if s != stem(f)}
            ours[0 if z != '-' and z == own else 1 if z in others else 2] += 1
        theirs = [0, 0, 0]
        for p in folder_files(os.path.join(work, corpus, 'copies', kind)):
            r = raw(p)
            scores = {s: ber(o, r) for s, o in raws.items()}
            best = min(scores, key=scores.get)
            theirs[2 if scores[best] > CHROMA_MATCH else 0 if best == stem(p) else 1] += 1
            chroma_own.append(scores[stem(p)])
            chroma_other.append(min(v for s, v in scores.items() if s != stem(p)))
        results[(corpus, kind)] = (ours, theirs)

print('originals and their ZYNTs: ' + '; '.join('%s %d originals, %d distinct' % (titles[c], n, d) for c, (n, d) in distinct.items()))
print()
print('kestrune and Chromaprint (fpcalc -raw, best offset), right / wrong / new, per corpus')
print('| copy | tuning | held-out | fresh | melodies | Chromaprint tuning | held-out | fresh | melodies |')
print('|---|---|---|---|---|---|---|---|---|')
fmt = lambda v: '%d / %d / %d' % tuple(v) if v else '-'
for kind in corpora['tuning'] + ['melody64']:
    cells = [results.get((c, kind), (None, None)) for c in corpora]
    print('| %s | %s | %s |' % (kind, ' | '.join(fmt(o) for o, t in cells), ' | '.join(fmt(t) for o, t in cells)))

# The matcher's distances: each copy to its own original and to the nearest
# other one, per corpus, with the margins to the match threshold.
print()
print('Matcher distances at the best alignment: own original, and nearest other original')
for corpus, ks in corpora.items():
    same = {}; other = {}; coarse = []
    for line in open(os.path.join(work, corpus, 'distances')):
        w = line.split()
        if len(w) == 2 and w[0] == 'threshold':
            MATCH_DB = float(w[1])
        if len(w) < 8:
            continue
        kind = w[0].split('/')[1]
        same.setdefault(kind, []).append(float(w[2]))
        other.setdefault(kind, []).append(float(w[4]))
        coarse.append(float(w[7]))
    print()
    print('%s | own: median / 90th pct / max | other: min / 10th pct / median |' % titles[corpus])
    print('|---|---|---|')
    for kind in ks:
        s = np.array(same.get(kind, [np.inf])); o = np.array(other.get(kind, [np.inf]))
        print('| %s | %.3f / %.3f / %.3f | %.3f / %.3f / %.3f |' % (kind, np.median(s), np.percentile(s, 90), s.max(),
                                                              o.min(), np.percentile(o, 10), np.median(o)))
    alls = np.concatenate([np.array(v) for v in same.values()]); allo = np.concatenate([np.array(v) for v in other.values()])
    line = '%s: own max %.3f (99th pct %.3f), other min %.3f; own on the coarse grid: max %.3f' % (
        titles[corpus], alls.max(), np.percentile(alls, 99), allo.min(), max(coarse))
    line += '\n  threshold %.3f: %.1f %% of own distances below it; own 97th pct %.3f (%.2fx below), other min %.3f (%.2fx above)' % (
        MATCH_DB, 100.0 * np.mean(alls < MATCH_DB), np.percentile(alls, 97), MATCH_DB / np.percentile(alls, 97),
        allo.min(), allo.min() / MATCH_DB)
    print(line)
print()
print('Chromaprint bit error rate: own median %.3f max %.3f; other min %.3f; match below %.2f' % (
    np.median(chroma_own), max(chroma_own), min(chroma_other), CHROMA_MATCH))
PY
