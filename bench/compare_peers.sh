#!/usr/bin/env bash
# compare_peers.sh - times tilora-cli beside the decode floor, ImageMagick and libvips making the
# same collage from the same pictures, alternately in one invocation, and prints the medians, the
# peak memory and the speed ratios.
#
# Usage: bash bench/compare_peers.sh [options] [PHOTO_DIR [ROUNDS]]
#   PHOTO_DIR           folder of JPEG photos (default /tmp/corpus/jpeg, made by the shared
#                       make_corpus.sh)
#   ROUNDS, -r N, --rounds N
#                       rounds (default 3); each round runs every contender once, the starting
#                       contender moving on by one each round
#   --only LIST         contenders, comma separated, out of tilora,floor,imagemagick,vips
#                       (default all of them; "im" stands for imagemagick)
#   --workloads LIST    W1,W2 (default both); --no-w2 is short for --workloads W1
#   --cli PATH          tilora-cli to time (default build/cli/tilora-cli, made by scripts/build)
#   --peers DIR         the shared bench scripts (default ../shared/bench beside the checkout,
#                       or $TILORA_PEER_SCRIPTS)
#   --seed N            seed of the picture list (default 1)
#
# Workloads (shrink 0.5, white frame 10, shadow 10, one JPEG wallpaper):
#   W1  100 pictures -> 1920 x 1080
#   W2  255 pictures -> 9600 x 9600   (ImageMagick takes minutes here)
# Contenders, all fed the list bench_list makes from PHOTO_DIR (58 photos cycle to 100 or 255):
#   tilora       tilora-cli with list order (--no-random) over a folder of symbolic links named
#                0000_name.jpg, 0001_... in the list's order (a picture listed twice gets two
#                links), an empty settings file and an empty background folder
#   floor        limit_decode.sh 1/2 2: djpeg decoding every picture at half scale, two at a time
#   imagemagick  peer_imagemagick.sh (one convert process); the env IM_SHRINK_ON_LOAD and
#                IM_OPEN_LIMITS pass through
#   vips         peer_vips.sh (one vips composite process); libvips-tools is installed with
#                apt-get when missing (a benchmark-only tool, not a dependency of Tilora)
# Wall time is measured around each run; peak memory is the maximum resident set size that
# /usr/bin/time -v reports for the run's process tree: the largest single process in it (for the
# floor, one djpeg; for the peers, the convert or vips process). The 1-minute load average at
# the start of every run is printed beside it: the machine may be shared.
set -euo pipefail

die() { echo "compare_peers: $*" >&2; exit 2; }
warn() { echo "compare_peers: $*" >&2; }

root=$(cd "$(dirname "$0")/.." && pwd)
photos=/tmp/corpus/jpeg
rounds=3
only=tilora,floor,imagemagick,vips
workloads=W1,W2
cli=$root/build/cli/tilora-cli
peers=${TILORA_PEER_SCRIPTS:-$root/../shared/bench}
seed=1

positional=()
while [ $# -gt 0 ]; do
    case $1 in
        -r | --rounds) [ $# -ge 2 ] || die "$1 needs a number"; rounds=$2; shift 2 ;;
        --rounds=*) rounds=${1#*=}; shift ;;
        --only) [ $# -ge 2 ] || die "--only needs a list"; only=$2; shift 2 ;;
        --only=*) only=${1#*=}; shift ;;
        --workloads) [ $# -ge 2 ] || die "--workloads needs a list"; workloads=$2; shift 2 ;;
        --workloads=*) workloads=${1#*=}; shift ;;
        --no-w2) workloads=W1; shift ;;
        --cli) [ $# -ge 2 ] || die "--cli needs a path"; cli=$2; shift 2 ;;
        --cli=*) cli=${1#*=}; shift ;;
        --peers) [ $# -ge 2 ] || die "--peers needs a folder"; peers=$2; shift 2 ;;
        --peers=*) peers=${1#*=}; shift ;;
        --seed) [ $# -ge 2 ] || die "--seed needs a number"; seed=$2; shift 2 ;;
        --seed=*) seed=${1#*=}; shift ;;
        -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) die "unknown option $1 (see --help)" ;;
        *) positional+=("$1"); shift ;;
    esac
done
[ ${#positional[@]} -le 2 ] || die "too many arguments (see --help)"
[ ${#positional[@]} -ge 1 ] && photos=${positional[0]}
[ ${#positional[@]} -ge 2 ] && rounds=${positional[1]}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "rounds must be a whole number from 1: '$rounds'"
[[ $seed =~ ^[0-9]+$ ]] || die "seed must be a whole number: '$seed'"
[ -d "$photos" ] || die "no photo folder $photos (make one with $peers/make_corpus.sh)"
photos=$(cd "$photos" && pwd -P)  # the links must hold absolute paths
[ -f "$peers/common.sh" ] || die "no bench scripts in $peers (use --peers DIR)"
peers=$(cd "$peers" && pwd -P)
# shellcheck source=/dev/null
. "$peers/common.sh"
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (Debian package time)"

# --- contenders -------------------------------------------------------------------------------
contenders=()
IFS=',' read -r -a wanted <<< "$only"
for c in "${wanted[@]}"; do
    case $c in
        tilora | floor | imagemagick | vips) ;;
        im) c=imagemagick ;;
        *) die "unknown contender '$c' (tilora, floor, imagemagick, vips)" ;;
    esac
    case " ${contenders[*]} " in *" $c "*) ;; *) contenders+=("$c") ;; esac
done
[ ${#contenders[@]} -gt 0 ] || die "no contender chosen"
has() { case " ${contenders[*]} " in *" $1 "*) return 0 ;; esac; return 1; }
drop() { # drop CONTENDER REASON
    warn "leaving out $1: $2"
    local kept=() c
    for c in "${contenders[@]}"; do [ "$c" = "$1" ] || kept+=("$c"); done
    contenders=("${kept[@]}")
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/compare_peers.XXXXXX")
cleanup() { rm -rf "$tmp"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

if has tilora; then
    [ -x "$cli" ] || die "no tilora-cli at $cli (build it with scripts/build, or use --cli)"
    cli=$(cd "$(dirname "$cli")" && pwd -P)/$(basename "$cli")
fi
if has floor && ! command -v djpeg > /dev/null; then
    drop floor "djpeg is missing (Debian package libjpeg-turbo-progs)"
fi
if has imagemagick; then
    if ! command -v identify > /dev/null; then
        drop imagemagick "ImageMagick is missing (the shared make_corpus.sh installs it)"
    elif [ -x /usr/bin/convert-im6.q16 ]; then
        # The peer script calls a bare `convert`: make that ImageMagick's own program, whatever
        # else stands first on PATH.
        mkdir -p "$tmp/imbin"
        ln -s /usr/bin/convert-im6.q16 "$tmp/imbin/convert"
    fi
fi
if has vips && ! { command -v vips > /dev/null && command -v vipsheader > /dev/null; }; then
    warn "installing libvips-tools for the vips peer"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends libvips-tools > "$tmp/apt.log" 2>&1 ||
        { apt-get update -q >> "$tmp/apt.log" 2>&1 &&
            apt-get install -y -q --no-install-recommends libvips-tools >> "$tmp/apt.log" 2>&1; } ||
        true
    if ! { command -v vips > /dev/null && command -v vipsheader > /dev/null; }; then
        drop vips "libvips-tools could not be installed ($(tail -n 1 "$tmp/apt.log"))"
    fi
fi
[ ${#contenders[@]} -gt 0 ] || die "no contender left to run"

# --- workloads --------------------------------------------------------------------------------
# name width height pictures
declare -A wl_w=([W1]=1920 [W2]=9600) wl_h=([W1]=1080 [W2]=9600) wl_n=([W1]=100 [W2]=255)
runs=()
IFS=',' read -r -a wanted <<< "$workloads"
for w in "${wanted[@]}"; do
    w=${w^^}
    [ -n "${wl_n[$w]:-}" ] || die "unknown workload '$w' (W1, W2)"
    case " ${runs[*]} " in *" $w "*) ;; *) runs+=("$w") ;; esac
done
[ ${#runs[@]} -gt 0 ] || die "no workload chosen"
readonly SHRINK=0.5 FRAME=10 SHADOW=10

# --- one timed run ----------------------------------------------------------------------------
load1() { cut -d' ' -f1 /proc/loadavg; }
now_ns() { date +%s%N; }

# timed CONTENDER WORKLOAD ROUND -- COMMAND...: runs COMMAND under /usr/bin/time -v, appends
# "workload contender round seconds rss_kb load1 status" to $tmp/results and prints the row.
timed() {
    local contender=$1 workload=$2 round=$3; shift 4
    local load t0 t1 rc=0 rss secs
    load=$(load1)
    t0=$(now_ns)
    /usr/bin/time -v -o "$tmp/time.txt" "$@" > "$tmp/run.out" 2> "$tmp/run.err" || rc=$?
    t1=$(now_ns)
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/time.txt")
    [ -n "$rss" ] || rss=0
    local status=ok
    if [ "$rc" -ne 0 ]; then
        status="exit$rc"
    elif ! check_output "$contender"; then
        status=nooutput
    fi
    echo "$workload $contender $round $secs $rss $load $status" >> "$tmp/results"
    printf '  round %-3s %-12s %9s s %9s MB   load %s%s\n' "$round" "$contender" "$secs" \
        "$(awk -v k="$rss" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }')" "$load" \
        "$([ "$status" = ok ] || echo "   FAILED ($status)")"
    if [ "$status" != ok ]; then
        sed 's/^/      | /' "$tmp/run.err" | tail -n 8 >&2
    fi
    rm -rf "$tmp/out"
    mkdir -p "$tmp/out"
}

# check_output CONTENDER: true when the run left the wallpaper it should have (a JPEG file).
check_output() {
    local files
    case $1 in
        floor) return 0 ;;
        tilora) files=("$tmp"/out/*.jpg) ;;
        imagemagick) files=("$tmp/out/im.jpg") ;;
        vips) files=("$tmp/out/vips.jpg") ;;
    esac
    [ ${#files[@]} -eq 1 ] && [ -s "${files[0]}" ] &&
        [ "$(head -c 2 "${files[0]}" | od -An -tx1 | tr -d ' \n')" = ffd8 ]
}

run_contender() { # run_contender CONTENDER WORKLOAD ROUND
    local c=$1 w=$2 r=$3 W=${wl_w[$2]} H=${wl_h[$2]} N=${wl_n[$2]}
    case $c in
        tilora)
            timed "$c" "$w" "$r" -- "$cli" --config "$tmp/empty.ini" --seed 1 \
                --background-dir "$tmp/nobackground" --source "$tmp/src_$w" --output "$tmp/out" \
                --count 1 --size "${W}x${H}" --limit "$N" --no-random --no-subfolders \
                --shrink "$SHRINK" --frame "$FRAME" --shadow "$SHADOW" --tone none --centre-top \
                --format JPEG --quiet ;;
        floor)
            timed "$c" "$w" "$r" -- bash "$peers/limit_decode.sh" 1/2 2 "$photos" "$N" "$seed" ;;
        imagemagick)
            timed "$c" "$w" "$r" -- env PATH="$tmp/imbin:$PATH" bash "$peers/peer_imagemagick.sh" \
                "$photos" "$tmp/out/im.jpg" "$W" "$H" "$N" "$SHRINK" "$FRAME" "$SHADOW" "$seed" ;;
        vips)
            timed "$c" "$w" "$r" -- bash "$peers/peer_vips.sh" \
                "$photos" "$tmp/out/vips.jpg" "$W" "$H" "$N" "$FRAME" "$SHADOW" "$seed" ;;
    esac
}

# --- the runs ---------------------------------------------------------------------------------
: > "$tmp/empty.ini"
mkdir -p "$tmp/nobackground" "$tmp/out"
: > "$tmp/results"

echo "compare_peers: $(date '+%Y-%m-%d %H:%M:%S'), $(nproc) cores, photos $photos"
if has tilora; then
    where="outside this checkout"
    case $cli in "$(cd "$root" && pwd -P)"/*)
        where="checkout at $(git -C "$root" log -1 --format=%h 2> /dev/null || echo '?')"
        git -C "$root" diff --quiet HEAD 2> /dev/null || where="$where, with uncommitted changes" ;;
    esac
    echo "  tilora-cli $cli (built $(date -r "$cli" '+%Y-%m-%d %H:%M:%S'), $where)"
fi
echo "  contenders: ${contenders[*]}; rounds: $rounds; list seed: $seed"

for w in "${runs[@]}"; do
    W=${wl_w[$w]} H=${wl_h[$w]} N=${wl_n[$w]}
    bench_list "$photos" "$N" "$seed" > "$tmp/list_$w"
    [ "$(wc -l < "$tmp/list_$w")" -eq "$N" ] || die "the picture list of $w is short"
    if has tilora; then
        mkdir -p "$tmp/src_$w"
        i=0
        while IFS= read -r path; do
            ln -s "$path" "$tmp/src_$w/$(printf '%04d' "$i")_$(basename "$path")"
            i=$((i + 1))
        done < "$tmp/list_$w"
    fi
    # Every contender starts from a warm page cache.
    xargs -d '\n' cat < "$tmp/list_$w" > /dev/null

    echo
    echo "== $w: $N pictures -> ${W}x${H}, shrink $SHRINK, frame $FRAME, shadow $SHADOW, JPEG"
    echo "   uptime at start: $(uptime)"
    n=${#contenders[@]}
    for ((r = 1; r <= rounds; r++)); do
        for ((k = 0; k < n; k++)); do
            run_contender "${contenders[$(((r - 1 + k) % n))]}" "$w" "$r"
        done
    done
    echo "   uptime at end:   $(uptime)"

    # Per contender: successful runs, median / min / max wall time, peak memory, load range.
    echo
    : > "$tmp/summary_$w"
    printf '   %-12s %5s %10s %9s %9s %10s   %s\n' contender runs "median s" "min s" "max s" \
        "peak MB" "load (1 min) at start"
    for c in "${contenders[@]}"; do
        awk -v w="$w" -v c="$c" -v out="$tmp/summary_$w" '
            $1 == w && $2 == c { total++; load = load (load == "" ? "" : " ") $6
                                 if ($7 == "ok") { t[++ok] = $4; if ($5 > rss) rss = $5 } }
            END {
                if (ok == 0) { printf "   %-12s %2d/%-2d %10s %9s %9s %10s   %s\n", c, 0, total, "-", "-", "-", "-", load; exit }
                for (i = 1; i <= ok; i++) for (j = i + 1; j <= ok; j++) if (t[j] < t[i]) { x = t[i]; t[i] = t[j]; t[j] = x }
                med = (ok % 2) ? t[(ok + 1) / 2] : (t[ok / 2] + t[ok / 2 + 1]) / 2
                printf "   %-12s %2d/%-2d %10.3f %9.3f %9.3f %10.1f   %s\n", c, ok, total, med, t[1], t[ok], rss * 1024 / 1e6, load
                print c, med, rss * 1024 / 1e6 >> out
            }' "$tmp/results"
    done

    # Ratios of the medians (above 1: tilora is that many times faster) and the goals.
    med() { awk -v c="$1" '$1 == c { print $2 }' "$tmp/summary_$w"; }
    mem() { awk -v c="$1" '$1 == c { print $3 }' "$tmp/summary_$w"; }
    if has tilora && [ -n "$(med tilora)" ]; then
        t=$(med tilora)
        if [ "$w" = W1 ]; then
            goal_floor=5; goal_im=30; goal_vips=""; mem_goal=200
        else
            goal_floor=$(awk 'BEGIN { printf "%.2f", 1 / 1.3 }'); goal_im=4; goal_vips=2.5
            mem_goal=$(awk -v W="$W" -v H="$H" 'BEGIN { printf "%.1f", 5 * W * H / 1e6 + 300 }')
        fi
        echo
        echo "   ratios of the medians (above 1: tilora is that many times faster):"
        for pair in "floor:$goal_floor" "imagemagick:$goal_im" "vips:$goal_vips"; do
            c=${pair%%:*}; goal=${pair#*:}
            if ! has "$c" || [ -z "$(med "$c")" ]; then continue; fi
            awk -v c="$c" -v p="$(med "$c")" -v t="$t" -v g="$goal" 'BEGIN {
                r = p / t
                printf "     %-20s %8.2f", c "/tilora", r
                if (g != "") printf "   goal >= %s: %s", g, (r >= g ? "met" : "NOT met")
                printf "\n" }'
        done
        awk -v m="$(mem tilora)" -v g="$mem_goal" 'BEGIN {
            printf "     %-20s %8.1f MB   goal < %s MB: %s\n", "tilora peak memory", m, g, (m < g ? "met" : "NOT met") }'
    fi
done

if grep -qv ' ok$' "$tmp/results"; then
    warn "some runs failed (marked FAILED above); their times are left out"
    exit 1
fi
