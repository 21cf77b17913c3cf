#!/usr/bin/env bash
# Times tilora-cli on folders of 100 phone-size photos (4032x3024) fitted to a quarter of a
# 1920x1080 wallpaper (--fit 25): the same picture as JPEG; as HEIC laid out as phones write it
# (8-bit 4:2:0, a grid of 512x512 HEVC tiles) without a thumbnail, with a 320-pixel thumbnail
# (as phones write) and with a 480-pixel one (which covers the fitted 360x270); and as lossy WebP.
# Prints the median wall time and the median CPU time (user + sys) of ROUNDS runs for each, their
# ratios to the JPEG folder's, and the load average before and after (the CPU time is the figure
# to trust on a shared machine).
#
#   bench/photos_bench.sh [CLI [ROUNDS]]
#
# The picture is generated once (ImageMagick's plasma) and encoded with make_grid_heic.py
# (heif-enc), cwebp and ImageMagick into /tmp/tilora-photos-bench (kept between runs); each folder
# holds 100 copies.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/cli/tilora-cli}")
rounds=${2:-3}
cache=${TILORA_PHOTOS_CACHE:-/tmp/tilora-photos-bench}
mkdir -p "$cache"
cd "$cache"

[ -f src.png ] || convert -size 4032x3024 plasma:fractal -blur 0x2 src.png
[ -f photo.jpg ] || convert src.png -quality 90 photo.jpg
[ -f grid.heic ] || "$root/bench/make_grid_heic.py" --quality 80 src.png grid.heic
[ -f grid-thumb320.heic ] || "$root/bench/make_grid_heic.py" --quality 80 --thumb 320 src.png grid-thumb320.heic
[ -f grid-thumb480.heic ] || "$root/bench/make_grid_heic.py" --quality 80 --thumb 480 src.png grid-thumb480.heic
[ -f photo.webp ] || cwebp -quiet -q 80 src.png -o photo.webp

folders=(jpeg:photo.jpg heic-grid:grid.heic heic-grid-thumb320:grid-thumb320.heic
         heic-grid-thumb480:grid-thumb480.heic webp:photo.webp)
for entry in "${folders[@]}"; do
  name=${entry%%:*} file=${entry#*:}
  if [ ! -d "$name" ] || [ "$(ls "$name" | wc -l)" -ne 100 ]; then
    rm -rf "$name" && mkdir "$name"
    for i in $(seq -w 1 100); do cp "$file" "$name/p$i.${file##*.}"; done
  fi
done

printf '[config]\n' > empty.ini
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
jpeg_wall= jpeg_cpu=
printf '%-19s %10s %10s %10s %10s\n' folder wall_ms cpu_ms wall_ratio cpu_ratio
TIMEFORMAT='%R %U %S'
for entry in "${folders[@]}"; do
  name=${entry%%:*}
  walls=() cpus=()
  for _ in $(seq "$rounds"); do
    rm -rf out && mkdir out
    times=$( { time "$cli" --config empty.ini --quiet --seed 7 --source "$name" --output out \
      --size 1920x1080 --fit 25 --format BMP --background-dir "$cache/out" >/dev/null 2>&1; } 2>&1 )
    read -r real user sys <<<"$times"
    walls+=($(awk -v r="$real" 'BEGIN {printf "%d", r * 1000}'))
    cpus+=($(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%d", (u + s) * 1000}'))
  done
  wall=$(printf '%s\n' "${walls[@]}" | median)
  cpu=$(printf '%s\n' "${cpus[@]}" | median)
  [ -z "$jpeg_wall" ] && jpeg_wall=$wall jpeg_cpu=$cpu
  printf '%-19s %10s %10s %10s %10s\n' "$name" "$wall" "$cpu" "$(ratio "$wall" "$jpeg_wall")" \
    "$(ratio "$cpu" "$jpeg_cpu")"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
