#!/usr/bin/env bash
# Compares the wallpapers of two builds of tilora-cli over a table of settings and seeds: for
# checking that a change of the code leaves every output as it was. Files are compared byte for
# byte; when the bytes differ, their decoded pixels are (ImageMagick's compare), since an encoder
# may write the same pixels in other bytes (PNG and JPEG are encoded in bands on several threads).
#
#   bench/compare_outputs.sh OLD_CLI NEW_CLI PICTURES [BACKGROUND_DIR]
#
# PICTURES is a folder of pictures with at least one sub-folder; BACKGROUND_DIR holds back.*
# pictures for the cases that tile a background. Prints one line per case ("same": identical
# bytes, "pixels": identical pixels in other bytes) and exits non-zero when any case differs in
# its pixels.
set -euo pipefail
old=$1 new=$2 pictures=$3 backgrounds=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[config]\n' > "$work/empty.ini"
mkdir "$work/none"

cases=(
  "--seed 1 --format BMP"
  "--seed 2 --format JPEG"
  "--seed 3 --format PNG"
  "--seed 4 --format GIF"
  "--seed 5 --format PNG --tone grey"
  "--seed 6 --format PNG --tone sepia"
  "--seed 7 --format BMP --no-frame"
  "--seed 8 --format BMP --frame 50 --shadow 50"
  "--seed 9 --format BMP --no-shadow"
  "--seed 10 --format BMP --shadow 1 --frame 1"
  "--seed 11 --format PNG --no-shrink"
  "--seed 12 --format PNG --shrink 0.01"
  "--seed 13 --format PNG --shrink 1"
  "--seed 14 --format PNG --subfolders"
  "--seed 15 --format PNG --no-random"
  "--seed 16 --format PNG --no-centre-top"
  "--seed 17 --format PNG --limit 1"
  "--seed 18 --format PNG --limit 255 --subfolders --count 3"
  "--seed 19 --format JPEG --size 1921x1083 --tone sepia"
  "--seed 20 --format BMP --size 1x1"
  "--seed 21 --format GIF --size 333x777 --tone grey --no-frame"
  "--seed 22 --format PNG --count 2 --shrink 0.37 --frame 3 --shadow 7"
  "--seed 4294967295 --format BMP --size 1024x768 --subfolders --no-random --no-shrink"
  "--seed 0 --format JPEG --size 2560x1600 --limit 40"
)
# Whether the two folders hold files of the same names whose decoded pixels are all identical.
same_pixels() {
  command -v compare > /dev/null || { echo "compare (ImageMagick) is needed" >&2; return 1; }
  local old_names new_names name
  old_names=$(cd "$1" && ls | sed 's/^[0-9_]*_//' | sort)
  new_names=$(cd "$2" && ls | sed 's/^[0-9_]*_//' | sort)
  [ -n "$new_names" ] && [ "$old_names" = "$new_names" ] || return 1
  paste <(cd "$1" && ls | sort) <(cd "$2" && ls | sort) | while IFS=$'\t' read -r a b; do
    # The count of differing pixels goes to stderr; the status is 0 only when it is 0.
    compare -metric AE "$1/$a" "$2/$b" null: 2> /dev/null || { echo "$b"; return 1; }
  done > "$work/differing" && [ ! -s "$work/differing" ]
}

failures=0
for index in "${!cases[@]}"; do
  options=${cases[$index]}
  for with_background in no yes; do
    [ "$with_background" = yes ] && [ -z "$backgrounds" ] && continue
    background_option=(--background-dir "$work/none")
    [ "$with_background" = yes ] && background_option=(--background-dir "$backgrounds")
    for side in old new; do
      rm -rf "$work/$side" && mkdir "$work/$side"
      program=$old; [ "$side" = new ] && program=$new
      # shellcheck disable=SC2086
      "$program" --config "$work/empty.ini" --source "$pictures" --output "$work/$side" --quiet \
        "${background_option[@]}" $options > /dev/null
    done
    old_sums=$(cd "$work/old" && ls | sort | xargs -r sha256sum | awk '{print $1}')
    new_sums=$(cd "$work/new" && ls | sort | xargs -r sha256sum | awk '{print $1}')
    files=$(ls "$work/new" | wc -l)
    if [ -n "$old_sums" ] && [ "$old_sums" = "$new_sums" ]; then
      echo "same     ($files files) background=$with_background $options"
    elif same_pixels "$work/old" "$work/new"; then
      echo "pixels   ($files files) background=$with_background $options"
    else
      echo "DIFFERS  ($files files) background=$with_background $options"
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" -eq 0 ] && echo "all cases identical in pixels" || { echo "$failures cases differ"; exit 1; }
