#!/usr/bin/env bash
# speed_bench.sh - times tilora-cli against its decode floor on the speed workloads, whole runs of
# both commands in turns (A B, B A, ...), and prints the medians and the median of the pairwise
# ratios, with the load average. Optionally a second (reference) tilora-cli is timed in the same
# turns, and the new one is compared with it pair by pair.
#
# Usage: bash bench/speed_bench.sh [options]
#   --cli PATH          tilora-cli to time (default build/cli/tilora-cli, made by scripts/build)
#   --reference PATH    a second tilora-cli timed in the same turns (e.g. a build of main); adds
#                       the pairwise ratio reference/new (above 1: the new one is faster)
#   --workloads LIST    W1,W2,W3,HEIC (default all of them)
#   -r N, --rounds N    turns per workload (default 5)
#   --photos DIR        folder of JPEG photos (default /tmp/corpus/jpeg, made by the shared
#                       make_corpus.sh)
#   --peers DIR         the shared bench scripts, common.sh and limit_decode.sh (default
#                       ../shared/bench beside the checkout, or $TILORA_PEER_SCRIPTS)
#   --seed N            seed of the picture list and of tilora-cli (default 1)
#
# Workloads (tilora-cli: an empty settings file, an empty background folder, list order
# (--no-random) over a folder of symbolic links 0000_name.jpg, 0001_... in the list's order, frame
# 10, shadow 10, one BMP wallpaper; the list is the shared bench_list: N photos cycled):
#   W1    100 photos -> 1920 x 1080, shrink 0.5
#   W2    255 photos -> 9600 x 9600, shrink 0.5
#   W3    100 photos -> 1920 x 1080, shrink 0.15
#   HEIC  20 copies of one 4032 x 3024 phone-like HEIC (a grid of 512-pixel HEVC tiles, no
#         thumbnail, made by bench/make_grid_heic.py) -> 1920 x 1080, --fit 25; its floor is the
#         same run over the same picture as JPEG (20 copies). The pictures are kept in
#         $TILORA_PHOTOS_CACHE (default /tmp/tilora-photos-bench, shared with photos_bench.sh).
# Floor of W1-W3: the shared limit_decode.sh, djpeg decoding the same list at the DCT scale M/8
# that covers the shrink (1/2 for 0.5, 1/4 for 0.15), two at a time.
#
# Each run is timed from outside by /usr/bin/time (wall, user + system CPU, peak resident memory
# of the largest process). Per workload the script prints each contender's median, min and max,
# then the median of the pairwise ratios of round k: floor/tilora wall time ("x floor", above 1:
# tilora is faster than decoding every picture), for HEIC the CPU time HEIC/JPEG (how many times
# the JPEG folder's CPU time the HEIC folder costs), and with --reference reference/new wall and
# CPU time. The 1-minute load average is printed at the start and end of every workload: on a
# shared machine trust the paired ratios more than the medians.
set -euo pipefail

die() { echo "speed_bench: $*" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
photos=/tmp/corpus/jpeg
rounds=5
workloads=W1,W2,W3,HEIC
cli=$root/build/cli/tilora-cli
reference=
peers=${TILORA_PEER_SCRIPTS:-$root/../shared/bench}
seed=1
cache=${TILORA_PHOTOS_CACHE:-/tmp/tilora-photos-bench}

while [ $# -gt 0 ]; do
    case $1 in
        --cli) [ $# -ge 2 ] || die "--cli needs a path"; cli=$2; shift 2 ;;
        --reference) [ $# -ge 2 ] || die "--reference needs a path"; reference=$2; shift 2 ;;
        --workloads) [ $# -ge 2 ] || die "--workloads needs a list"; workloads=$2; shift 2 ;;
        -r | --rounds) [ $# -ge 2 ] || die "$1 needs a number"; rounds=$2; shift 2 ;;
        --photos) [ $# -ge 2 ] || die "--photos needs a folder"; photos=$2; shift 2 ;;
        --peers) [ $# -ge 2 ] || die "--peers needs a folder"; peers=$2; shift 2 ;;
        --seed) [ $# -ge 2 ] || die "--seed needs a number"; seed=$2; shift 2 ;;
        -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) die "unknown argument $1 (see --help)" ;;
    esac
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "rounds must be a whole number from 1: '$rounds'"
[[ $seed =~ ^[0-9]+$ ]] || die "seed must be a whole number: '$seed'"
absolute() { echo "$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")"; }
[ -x "$cli" ] || die "no tilora-cli at $cli (build it with scripts/build, or use --cli)"
cli=$(absolute "$cli")
if [ -n "$reference" ]; then
    [ -x "$reference" ] || die "no reference tilora-cli at $reference"
    reference=$(absolute "$reference")
fi
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (Debian package time)"

declare -A wl_w=([W1]=1920 [W2]=9600 [W3]=1920 [HEIC]=1920)
declare -A wl_h=([W1]=1080 [W2]=9600 [W3]=1080 [HEIC]=1080)
declare -A wl_n=([W1]=100 [W2]=255 [W3]=100 [HEIC]=20)
declare -A wl_shrink=([W1]=0.5 [W2]=0.5 [W3]=0.15)
runs=()
IFS=',' read -r -a wanted <<< "$workloads"
for w in "${wanted[@]}"; do
    w=${w^^}
    [ -n "${wl_n[$w]:-}" ] || die "unknown workload '$w' (W1, W2, W3, HEIC)"
    case " ${runs[*]} " in *" $w "*) ;; *) runs+=("$w") ;; esac
done
[ ${#runs[@]} -gt 0 ] || die "no workload chosen"
needs_jpeg_corpus=no
for w in "${runs[@]}"; do [ "$w" = HEIC ] || needs_jpeg_corpus=yes; done
if [ "$needs_jpeg_corpus" = yes ]; then
    [ -d "$photos" ] || die "no photo folder $photos (make one with $peers/make_corpus.sh)"
    photos=$(cd "$photos" && pwd -P)  # the links must hold absolute paths
    [ -f "$peers/common.sh" ] && [ -f "$peers/limit_decode.sh" ] ||
        die "no common.sh and limit_decode.sh in $peers (use --peers DIR)"
    peers=$(cd "$peers" && pwd -P)
    # shellcheck source=/dev/null
    . "$peers/common.sh"
    command -v djpeg > /dev/null || die "djpeg is missing (Debian package libjpeg-turbo-progs)"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/speed_bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
printf '[config]\n' > "$tmp/empty.ini"
mkdir -p "$tmp/nobackground" "$tmp/out"

# The DCT scale M/8 (M 1..8) that covers SHRINK: the smallest M with M/8 >= SHRINK.
dct_scale() { awk -v s="$1" 'BEGIN { m = int(s * 8); if (m < s * 8) m++; if (m < 1) m = 1
                                      if (m > 8) m = 8; printf "%d/8", m }'; }

# The HEIC folder and its JPEG twin: one picture, 20 copies each.
prepare_heic() {
    command -v convert > /dev/null && command -v heif-enc > /dev/null ||
        die "HEIC needs ImageMagick's convert and heif-enc (Debian packages imagemagick, libheif-examples)"
    mkdir -p "$cache"
    [ -f "$cache/src.png" ] || convert -size 4032x3024 plasma:fractal -blur 0x2 "$cache/src.png"
    [ -f "$cache/photo.jpg" ] || convert "$cache/src.png" -quality 90 "$cache/photo.jpg"
    [ -f "$cache/grid.heic" ] ||
        "$root/bench/make_grid_heic.py" --quality 80 "$cache/src.png" "$cache/grid.heic"
    mkdir -p "$tmp/src_HEIC" "$tmp/src_HEIC_JPEG"
    for i in $(seq -w 1 "${wl_n[HEIC]}"); do
        ln -s "$cache/grid.heic" "$tmp/src_HEIC/p$i.heic"
        ln -s "$cache/photo.jpg" "$tmp/src_HEIC_JPEG/p$i.jpg"
    done
    cat "$cache/grid.heic" "$cache/photo.jpg" > /dev/null
}

# The W1-W3 source folder: links in bench_list's order.
prepare_list() { # prepare_list WORKLOAD
    local w=$1 i=0 path
    bench_list "$photos" "${wl_n[$w]}" "$seed" > "$tmp/list_$w"
    [ "$(wc -l < "$tmp/list_$w")" -eq "${wl_n[$w]}" ] || die "the picture list of $w is short"
    mkdir -p "$tmp/src_$w"
    while IFS= read -r path; do
        ln -s "$path" "$tmp/src_$w/$(printf '%04d' "$i")_$(basename "$path")"
        i=$((i + 1))
    done < "$tmp/list_$w"
    xargs -d '\n' cat < "$tmp/list_$w" > /dev/null  # a warm page cache for every contender
}

# contender_command WORKLOAD CONTENDER: the command line, one word a line.
contender_command() {
    local w=$1 c=$2 program size=${wl_w[$1]}x${wl_h[$1]}
    case $c in
        new) program=$cli ;;
        reference) program=$reference ;;
        floor)
            if [ "$w" = HEIC ]; then program=$cli; else
                printf '%s\n' bash "$peers/limit_decode.sh" "$(dct_scale "${wl_shrink[$w]}")" 2 \
                    "$photos" "${wl_n[$w]}" "$seed"
                return
            fi ;;
    esac
    if [ "$w" = HEIC ]; then
        local source=$tmp/src_HEIC
        [ "$c" = floor ] && source=$tmp/src_HEIC_JPEG
        printf '%s\n' "$program" --config "$tmp/empty.ini" --seed "$seed" --quiet \
            --background-dir "$tmp/nobackground" --source "$source" --output "$tmp/out" \
            --count 1 --size "$size" --fit 25 --format BMP
    else
        printf '%s\n' "$program" --config "$tmp/empty.ini" --seed "$seed" --quiet \
            --background-dir "$tmp/nobackground" --source "$tmp/src_$w" --output "$tmp/out" \
            --count 1 --size "$size" --limit "${wl_n[$w]}" --no-random --no-subfolders \
            --shrink "${wl_shrink[$w]}" --frame 10 --shadow 10 --tone none --centre-top \
            --format BMP
    fi
}

# timed WORKLOAD CONTENDER ROUND: one whole run; appends "contender round wall cpu rss_kb" to
# $tmp/results_WORKLOAD.
timed() {
    local w=$1 c=$2 r=$3 t0 t1 rc=0 command
    mapfile -t command < <(contender_command "$w" "$c")
    rm -rf "$tmp/out" && mkdir "$tmp/out"
    t0=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$tmp/time.txt" "${command[@]}" > /dev/null 2> "$tmp/run.err" ||
        rc=$?
    t1=$(date +%s%N)
    local failed=no
    [ "$rc" -eq 0 ] || failed=yes
    if [ "$c" != floor ] || [ "$w" = HEIC ]; then  # a tilora-cli run leaves one wallpaper
        [ -n "$(ls "$tmp/out")" ] || failed=yes
    fi
    if [ "$failed" = yes ]; then
        tail -n 5 "$tmp/run.err" >&2
        die "$w: $c failed in round $r (exit $rc)"
    fi
    read -r user system rss < <(tail -n 1 "$tmp/time.txt")
    awk -v c="$c" -v r="$r" -v a="$t0" -v b="$t1" -v u="$user" -v s="$system" -v m="$rss" \
        'BEGIN { printf "%s %d %.3f %.3f %d\n", c, r, (b - a) / 1e9, u + s, m }' \
        >> "$tmp/results_$w"
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
contenders=(new floor)
[ -n "$reference" ] && contenders+=(reference)

echo "speed_bench: $(date -u '+%Y-%m-%d %H:%M:%S UTC'), $(nproc) cores, rounds $rounds, seed $seed"
echo "  new       $cli"
[ -n "$reference" ] && echo "  reference $reference"
for w in "${runs[@]}"; do
    if [ "$w" = HEIC ]; then
        prepare_heic
        title="HEIC: ${wl_n[$w]} grid HEIC (floor: the same as JPEG) -> 1920x1080, --fit 25, BMP"
    else
        prepare_list "$w"
        title="$w: ${wl_n[$w]} photos -> ${wl_w[$w]}x${wl_h[$w]}, shrink ${wl_shrink[$w]}, BMP;"
        title="$title floor djpeg -scale $(dct_scale "${wl_shrink[$w]}"), 2 jobs"
    fi
    echo
    echo "== $title"
    echo "   load average at start: $(load)"
    : > "$tmp/results_$w"
    for ((r = 1; r <= rounds; r++)); do
        # The order turns each round: a run leaves the machine's memory and caches in a state
        # that favours or hinders the next, so each contender follows each other one in turn.
        for ((k = 0; k < ${#contenders[@]}; k++)); do
            timed "$w" "${contenders[(k + r - 1) % ${#contenders[@]}]}" "$r"
        done
    done
    echo "   load average at end:   $(load)"
    printf '   %-10s %9s %9s %9s %9s %9s\n' contender "median s" "min s" "max s" "cpu s" "peak MB"
    for c in "${contenders[@]}"; do
        awk -v c="$c" '$1 == c { n++; t[n] = $3; u[n] = $4; if ($5 > m) m = $5 }
            function median(a, n,   i, j, x) {
                for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
                    if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x }
                return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
            END { printf "   %-10s %9.3f", c, median(t, n); printf " %9.3f %9.3f", t[1], t[n]
                  printf " %9.3f %9.1f\n", median(u, n), m * 1024 / 1e6 }' "$tmp/results_$w"
    done
    # pair NUMERATOR DENOMINATOR FIELD LABEL: the median over rounds of NUMERATOR/DENOMINATOR.
    pair() {
        awk -v a="$1" -v b="$2" -v f="$3" -v label="$4" '
            $1 == a { x[$2] = $f } $1 == b { y[$2] = $f }
            END { for (r in x) if ((r in y) && x[r] > 0 && y[r] > 0) q[++n] = x[r] / y[r]
                  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
                      if (q[j] < q[i]) { t = q[i]; q[i] = q[j]; q[j] = t }
                  m = (n % 2) ? q[(n + 1) / 2] : (q[n / 2] + q[n / 2 + 1]) / 2
                  printf "   %-44s %7.2f   (pairs %d, min %.2f, max %.2f)\n", label, m, n, q[1], q[n] }' \
            "$tmp/results_$w"
    }
    echo "   median of the pairwise ratios:"
    if [ "$w" = HEIC ]; then
        pair new floor 4 "new: CPU time HEIC / JPEG"
        [ -n "$reference" ] && pair reference floor 4 "reference: CPU time HEIC / JPEG"
    else
        pair floor new 3 "new: x floor (floor wall / tilora wall)"
        [ -n "$reference" ] && pair floor reference 3 "reference: x floor"
    fi
    if [ -n "$reference" ]; then
        pair reference new 3 "speed-up, wall (reference / new)"
        pair reference new 4 "speed-up, CPU (reference / new)"
    fi
done
