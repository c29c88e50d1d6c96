#!/usr/bin/env bash
# Cost per file in each collection shape: whole kestrune runs over tiny WAV
# files that the local stand-in service knows by their digests.
#
#   bench/collection_scale.sh [build folder] [sizes...]   (default: build 10000 100000)
#
# Shapes (each file is distinct; every shape is seeded into one service):
#   usual      12 tracks an album, 5 albums an artist, folders Artist/Album,
#              one root given with -r
#   various    the same layout, every file's artist "Various Artists"
#   untagged   files without tags in one folder (-r)
#   arguments  the usual layout's files, each named on the command line
#   m3u        the usual layout's files in one M3U list
# For each shape and size it prints the first run (a new cache), the re-run
# with that cache (the median of RERUNS, default 3), the peak memory of each
# (/usr/bin/time), the number of
# files identified, and the growth exponent between the smallest and the
# largest size (1 is linear, 2 quadratic).
#
# Environment: SHAPES (default "usual various untagged arguments m3u"),
# TIMEOUT (seconds a run may take, default 1800; a run cut short shows ">"),
# KEEP=1 keeps the generated files in $TMPDIR.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
shapes=(${SHAPES:-usual various untagged arguments m3u})
timeout_s=${TIMEOUT:-1800}
bin="$build/bin"
key=7b3e0c52a9d14f68e2c5b79a0f3d6148
for p in kestrune dareroz ZEDOvaVeveze trivenna-service; do
  [ -x "$bin/$p" ] || { echo "collection_scale: $bin/$p is missing; build it first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "collection_scale: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-scale.XXXXXX")
. "$root/bench/service.sh"
cleanup() {
  stop_service
  if [ "${KEEP:-0}" = 1 ]; then echo "files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The files of every size and shape, the M3U lists, the argument lists and
# one seed line per file (its digest and 35 analysis values).
python3 - "$work" "${sizes[@]}" <<'PY'
import hashlib, os, struct, sys
work = sys.argv[1]
sizes = [int(s) for s in sys.argv[2:]]

def wav(serial):
    # 64 samples of 8 kHz mono; the first four carry the serial number.
    samples = struct.pack('<I', serial) + bytes((serial * 7 + k) & 0xff for k in range(124))
    return (b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, 1, 8000, 16000, 2, 16) + b'data' +
            struct.pack('<I', len(samples)) + samples)

def id3v2(title, artist, album, track):
    # An ID3v2.3 tag behind the data chunk, where WAV taggers append it.
    def frame(name, text):
        body = b'\0' + text.encode('latin-1')
        return name + struct.pack('>I', len(body)) + b'\0\0' + body
    frames = (frame(b'TIT2', title) + frame(b'TPE1', artist) + frame(b'TALB', album) +
              frame(b'TRCK', str(track)))
    n = len(frames)
    size = bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])
    return b'ID3\3\0\0' + size + frames

serial = 0
with open(os.path.join(work, 'seed.txt'), 'w') as seed:
    def put(path, data, title, artist, album, track):
        global serial
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
        values = ','.join(str((serial * 7919 + k * 104729) % 40000 - 20000) for k in range(35))
        fields = ['title=' + title, 'sha=' + hashlib.sha1(data).hexdigest(), 'seconds=1',
                  'data=' + values]
        if artist: fields += ['artist=' + artist, 'album=' + album, 'track=%d' % track]
        seed.write('\t'.join(fields) + '\n')
        serial += 1

    for n in sizes:
        top = os.path.join(work, str(n))
        usual = []
        for i in range(n):
            a, b, t = i // 60, (i // 12) % 5, i % 12 + 1
            rel = 'A%05d/B%d/%02d.wav' % (a, b, t)
            title = 'Track %d' % i
            artist, album = 'Artist %05d' % a, 'Album %05d-%d' % (a, b)
            put(os.path.join(top, 'usual', rel), wav(serial) + id3v2(title, artist, album, t),
                title, artist, album, t)
            usual.append(rel)
            put(os.path.join(top, 'various', rel),
                wav(serial) + id3v2(title, 'Various Artists', album, t),
                title, 'Various Artists', album, t)
            name = '%06d' % i
            put(os.path.join(top, 'untagged', name + '.wav'), wav(serial), name, None, None, 0)
        with open(os.path.join(top, 'arguments.txt'), 'w') as f:
            f.write('\n'.join(usual) + '\n')
        with open(os.path.join(top, 'list.m3u'), 'w') as f:
            f.write('#EXTM3U\n')
            for rel in usual:
                f.write(os.path.join(top, 'usual', rel) + '\n')
PY

# Runs kestrune on one shape; leaves "seconds peak-MB identified" in $result.
run() {  # size shape cache
  local n=$1 shape=$2 cache=$3 top="$work/$1" rc=0
  local out="$work/out.txt" measure="$work/time.txt"
  local time=(timeout "$timeout_s" /usr/bin/time -f '%e %M' -o "$measure")
  local common=("$key" -host "127.0.0.1:$port" "-q5lib=$cache")
  rm -f "$measure"
  local start end files=()
  [ "$shape" = arguments ] && mapfile -t files <"$top/arguments.txt"
  start=$(date +%s%N)
  case $shape in
    usual | various | untagged)
      "${time[@]}" "$bin/kestrune" "${common[@]}" -r "$top/$shape" >"$out" 2>&1 || rc=$? ;;
    arguments)
      # A larger stack lets the argument list hold 100,000 names.
      (cd "$top/usual" && ulimit -s unlimited &&
        exec "${time[@]}" "$bin/kestrune" "${common[@]}" "${files[@]}") >"$out" 2>&1 || rc=$? ;;
    m3u)
      "${time[@]}" "$bin/kestrune" "${common[@]}" "$top/list.m3u" >"$out" 2>&1 || rc=$? ;;
  esac
  end=$(date +%s%N)
  local found
  found=$(grep -c ' zynt: ' "$out" || true)
  if [ "$rc" = 124 ] || [ ! -s "$measure" ]; then
    result=">$timeout_s - $found"
  else
    # Wall time to the millisecond (the shell's clock around the run), peak
    # memory from /usr/bin/time.
    result="$(awk -v ns=$((end - start)) '{ printf "%.3f %.0f", ns / 1e9, $2 / 1024 }' <(tail -n1 "$measure")) $found"
  fi
}

# The re-run RERUNS times (default 3) with the same cache: the median time and
# the largest peak memory.
rerun_median() {  # size shape cache
  local times=() peak=0 found=- k t m f
  for ((k = 0; k < ${RERUNS:-3}; k++)); do
    run "$@"; read -r t m f <<<"$result"
    times+=("$t"); found=$f
    [ "$m" != - ] && [ "$m" -gt "$peak" ] && peak=$m
  done
  t=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  result="$t $peak $found"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
start_service --seed "$work/seed.txt"
# One file first, so that no shape's figure holds the service's start.
"$bin/kestrune" "$key" -host "127.0.0.1:$port" "$work/${sizes[0]}/usual/A00000/B0/01.wav" >/dev/null 2>&1 || true
declare -A first rerun
printf '%-10s %8s %12s %12s %10s %10s %11s\n' shape files "first run" re-run "peak MB" "re-run MB" identified
for shape in "${shapes[@]}"; do
  for n in "${sizes[@]}"; do
    cache="$work/$shape-$n.q5lib"
    rm -f "$cache"
    run "$n" "$shape" "$cache"; read -r t1 m1 f1 <<<"$result"
    if [ -f "$cache" ]; then
      rerun_median "$n" "$shape" "$cache"; read -r t2 m2 f2 <<<"$result"
    else  # the first run was cut short: there is no cache to re-run with
      t2=- m2=- f2=-
    fi
    first[$shape,$n]=$t1
    rerun[$shape,$n]=$t2
    printf '%-10s %8s %10s s %10s s %10s %10s %11s\n' "$shape" "$n" "$t1" "$t2" "$m1" "$m2" "$f1"
  done
done
stop_service

# Growth exponents and the ratio to the usual layout at the largest size.
small=${sizes[0]} large=${sizes[${#sizes[@]} - 1]}
if [ "$small" != "$large" ]; then
  echo
  printf '%-10s %22s %22s %18s\n' shape "exponent (first run)" "exponent (re-run)" "x usual at $large"
  for shape in "${shapes[@]}"; do
    awk -v s="$shape" -v a="${first[$shape,$small]}" -v b="${first[$shape,$large]}" \
      -v c="${rerun[$shape,$small]}" -v d="${rerun[$shape,$large]}" \
      -v u="${first[usual,$large]:-}" -v ns="$small" -v nl="$large" '
      function num(x) { return x ~ /^[0-9.]+$/ && x > 0 }
      function expo(x, y) { return (num(x) && num(y)) ? sprintf("%.2f", log(y / x) / log(nl / ns)) : "-" }
      BEGIN {
        ratio = (num(u) && num(b)) ? sprintf("%.2f", b / u) : "-"
        printf "%-10s %22s %22s %18s\n", s, expo(a, b), expo(c, d), ratio
      }'
  done
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
