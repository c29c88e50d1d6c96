#!/usr/bin/env bash
# The stand-in service with a catalogue of 300,000 tracks: the recordings of
# bench/robustness_bench.sh's two corpora among generated prints of other
# recordings, filled by --seed. Prints
#   - the time to fill the catalogue file from the seed, and the service's
#     start on that file (target: at most 3 s);
#   - right / wrong / new for every kind of copy at that size (the rows of
#     robustness_bench.sh, which must not change), the generated melodies
#     standing for files the catalogue does not hold;
#   - the median service time per lookup of a known copy (target: at most
#     30 ms) and of an unknown file (target: at most 100 ms);
#   - the throughput of 8 clients asking at once against one (target: at
#     least 6 times).
# Lookups are timed in process (bench/ServiceScale: the catalogue the
# service opens, asked as the service asks it for a request).
#
#   bench/service_scale.sh [build folder]   (default: build)
#
# Reuses WORK (default /tmp/kestrune-robust-prints) when it holds the copies
# and prints of robustness_bench.sh, and makes them there otherwise.
# TRACKS sets the catalogue's size; KEEP=1 keeps the catalogue and the queries.
# A benchmark: not part of scripts/test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
bin="$build/bin"
tracks=${TRACKS:-300000}
work=${WORK:-${TMPDIR:-/tmp}/kestrune-robust-prints}
for p in "$bin/trivenna-service" "$build/bench/ServiceScale" "$build/bench/PrintDistances"; do
  [ -x "$p" ] || { echo "service_scale: $p is missing; build it first" >&2; exit 1; }
done
if [ ! -s "$work/melody/distances" ]; then
  PRINTS_ONLY=1 WORK="$work" bash "$root/bench/robustness_bench.sh" "$build" >/dev/null
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-scale.XXXXXX")
bin=$bin
. "$root/bench/service.sh"
trap 'stop_service; [ -n "${KEEP:-}" ] || rm -rf "$scratch"' EXIT

# The seed and the list of queries, from the prints the lists name.
python3 - "$work" "$scratch" "$tracks" <<'PY'
import base64, random, struct, sys
work, scratch, tracks = sys.argv[1], sys.argv[2], int(sys.argv[3])
rows, cols = 7, 40
def load(path):
    data = open(path, 'rb').read()
    if len(data) != 565 or data[0] != 1:
        return None
    return list(struct.unpack('>280h', data[1:561])), data[561:565]
originals = []
queries = []
for corpus in ('tuning', 'heldout', 'melody'):
    for line in open('%s/%s/list' % (work, corpus)):
        w = line.split()
        if len(w) == 3:
            if corpus != 'melody':
                p = load(w[2])
                if p:
                    originals.append((w[0], int(w[1]), p))
            else:
                queries.append('melody/orig %s %s -' % (w[1], w[2]))
        elif len(w) == 4:
            kind = corpus + '/' + w[0].split('/')[1]
            queries.append('%s %s %s %s' % (kind, w[1], w[2], w[3] if corpus != 'melody' else '-'))
rng = random.Random(25)
with open(scratch + '/seed.txt', 'w') as out:
    for name, seconds, (values, cats) in originals:
        blob = bytes([1]) + struct.pack('>280h', *values) + cats
        out.write('title=%s\tseconds=%d\tprint=%s\n' % (name, seconds, base64.b64encode(blob).decode()))
    # Other recordings: each band from another recording's band, at another
    # place in it, some backwards, levels moved; no two bands of one
    # generated print come from the same recording.
    for i in range(tracks - len(originals)):
        sources = rng.sample(range(len(originals)), rows)
        values = []
        for r, s in enumerate(sources):
            src = originals[s][2][0]
            band = rng.randrange(rows)
            row = src[band * cols:(band + 1) * cols]
            k = rng.randrange(cols)
            row = row[k:] + row[:k]
            if rng.random() < 0.5:
                row = row[::-1]
            shift = rng.randint(-4000, 4000)
            values += [max(-32768, min(32767, v + shift)) for v in row]
        cats = bytes(sorted([192 + rng.randrange(64), 128 + rng.randrange(64), 64 + rng.randrange(64), rng.randrange(64)], reverse=True))
        blob = bytes([1]) + struct.pack('>280h', *values) + cats
        out.write('title=other-%d\tseconds=%d\tprint=%s\n' % (i, rng.randint(60, 400), base64.b64encode(blob).decode()))
with open(scratch + '/queries', 'w') as out:
    out.write('\n'.join(queries) + '\n')
PY

now() { date +%s%N; }
t0=$(now)
start_service --db "$scratch/catalogue.db" --seed "$scratch/seed.txt"
t1=$(now)
stop_service
starts=()
for i in 1 2 3; do
  t2=$(now)
  start_service --db "$scratch/catalogue.db"
  t3=$(now)
  stop_service
  starts+=("$(((t3 - t2) / 1000000))")
done
echo "load: $(uptime)"
echo "catalogue of $tracks tracks filled from the seed in $(awk -v t=$(((t1 - t0) / 1000000)) 'BEGIN { printf "%.1f", t / 1000 }') s"
echo "service start on the filled catalogue: $(printf '%s\n' "${starts[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f s (median of %d)", v[int((NR + 1) / 2)] / 1000, NR }')"
"$build/bench/ServiceScale" "$scratch/catalogue.db" "$scratch/queries"
