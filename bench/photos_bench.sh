#!/usr/bin/env bash
# Times tilora-cli on folders of 100 phone-size photos (4032x3024) fitted to a quarter of a
# 1920x1080 wallpaper (--fit 25): the same picture as JPEG, as HEIC without a thumbnail, as HEIC
# with a 320-pixel thumbnail (as phones write), as HEIC with a 480-pixel one (which covers the
# fitted 360x270) and as lossy WebP. Prints the median of ROUNDS runs for each, and its ratio to
# the JPEG folder.
#
#   bench/photos_bench.sh [CLI [ROUNDS]]
#
# The picture is generated once (ImageMagick's plasma) and encoded with heif-enc, cwebp and
# ImageMagick into /tmp/tilora-photos-bench (kept between runs); each folder holds 100 copies.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/cli/tilora-cli}")
rounds=${2:-3}
cache=${TILORA_PHOTOS_CACHE:-/tmp/tilora-photos-bench}
mkdir -p "$cache"
cd "$cache"

[ -f src.png ] || convert -size 4032x3024 plasma:fractal -blur 0x2 src.png
[ -f photo.jpg ] || convert src.png -quality 90 photo.jpg
[ -f plain.heic ] || heif-enc -q 80 -o plain.heic src.png >/dev/null
[ -f thumb320.heic ] || heif-enc -q 80 -t 320 -o thumb320.heic src.png >/dev/null
[ -f thumb480.heic ] || heif-enc -q 80 -t 480 -o thumb480.heic src.png >/dev/null
[ -f photo.webp ] || cwebp -quiet -q 80 src.png -o photo.webp

folders=(jpeg:photo.jpg heic:plain.heic heic-thumb320:thumb320.heic
         heic-thumb480:thumb480.heic webp:photo.webp)
for entry in "${folders[@]}"; do
  name=${entry%%:*} file=${entry#*:}
  if [ ! -d "$name" ] || [ "$(ls "$name" | wc -l)" -ne 100 ]; then
    rm -rf "$name" && mkdir "$name"
    for i in $(seq -w 1 100); do cp "$file" "$name/p$i.${file##*.}"; done
  fi
done

printf '[config]\n' > empty.ini
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
jpeg_ms=
printf '%-15s %10s %8s\n' folder median_ms ratio
for entry in "${folders[@]}"; do
  name=${entry%%:*}
  times=()
  for _ in $(seq "$rounds"); do
    rm -rf out && mkdir out
    start=$(date +%s%N)
    "$cli" --config empty.ini --quiet --seed 7 --source "$name" --output out --size 1920x1080 \
      --fit 25 --format BMP --background-dir "$cache/out" >/dev/null
    times+=($(( ($(date +%s%N) - start) / 1000000 )))
  done
  ms=$(printf '%s\n' "${times[@]}" | median)
  [ -z "$jpeg_ms" ] && jpeg_ms=$ms
  printf '%-15s %10s %8s\n' "$name" "$ms" "$(awk -v a="$ms" -v b="$jpeg_ms" 'BEGIN {printf "%.2f", a / b}')"
done
