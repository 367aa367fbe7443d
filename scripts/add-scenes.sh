#!/usr/bin/env bash
# Adds the photographs of one labelled folder to another, so that tl-train
# sees both as one training folder: each photograph of FROM is copied into
# INTO as PREFIX-NAME, and its labels.csv rows are appended to INTO's with
# the new name. Used to add tl-synth's negative-only scenes
# (--scenes background) or another kind of scene to a training folder:
#
#   tl-synth --out training --seed 1 --count 1000 --width 1280 --height 960
#   tl-synth --out negatives --seed 101 --count 600 --width 1280 --height 960 --scenes background
#   scripts/add-scenes.sh training negatives background
#
#   scripts/add-scenes.sh INTO FROM PREFIX
# Nothing is written when a name would be taken twice.
set -euo pipefail
if [[ $# -ne 3 || -z $3 || $3 == */* ]]; then
  echo "usage: add-scenes.sh INTO FROM PREFIX (PREFIX without a slash)" >&2
  exit 2
fi
into=$1 from=$2 prefix=$3
for folder in "$into" "$from"; do
  [[ -f $folder/labels.csv ]] || { echo "add-scenes.sh: no labels.csv in $folder" >&2; exit 1; }
done
header=$(head -n 1 "$from/labels.csv")
[[ $header == "$(head -n 1 "$into/labels.csv")" ]] ||
  { echo "add-scenes.sh: $from/labels.csv and $into/labels.csv have different columns" >&2; exit 1; }

# The photographs FROM lists, each once, in the order of its rows.
mapfile -t names < <(tail -n +2 "$from/labels.csv" | cut -d, -f1 | awk '!seen[$0]++')
for name in "${names[@]}"; do
  [[ -f $from/$name ]] || { echo "add-scenes.sh: $from/labels.csv lists $name, which is missing" >&2; exit 1; }
  [[ ! -e $into/$prefix-$name ]] ||
    { echo "add-scenes.sh: $into/$prefix-$name exists already" >&2; exit 1; }
done
for name in "${names[@]}"; do cp "$from/$name" "$into/$prefix-$name"; done
tail -n +2 "$from/labels.csv" | sed "s|^|$prefix-|" >>"$into/labels.csv"
echo "add-scenes.sh: added ${#names[@]} photographs of $from to $into as $prefix-*" >&2
