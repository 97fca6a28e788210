#!/usr/bin/env bash
# The shipped data files are exactly what data/make_data.py makes: a change to
# the generator that is not followed by remade files, or the other way round,
# fails here.
set -u
python=$1 data=$2
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
"$python" "$data/make_data.py" "$made" || exit 1
status=0
for name in particleTGA.tga icon.bmp icon.png; do
  if ! cmp "$data/$name" "$made/$name"; then
    echo "$name: the shipped file differs from what make_data.py makes" >&2
    status=1
  fi
done
exit "$status"
