#!/usr/bin/env bash
# The shipped data files are exactly what data/make_data.py makes: a change to
# the generator that is not followed by remade files, or the other way round,
# fails here, and so does a file it makes that is not shipped or one shipped
# that it no longer makes.
set -u
python=$1 data=$2
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
"$python" "$data/make_data.py" "$made" || exit 1
list() { (cd "$1" && find . -type f ! -name make_data.py ! -path '*/__pycache__/*' | LC_ALL=C sort); }
status=0
if ! diff <(list "$data") <(list "$made"); then
  echo "the shipped files (<) and the files make_data.py makes (>) differ" >&2
  status=1
fi
while read -r name; do
  if ! cmp "$data/$name" "$made/$name"; then
    echo "$name: the shipped file differs from what make_data.py makes" >&2
    status=1
  fi
done < <(list "$made")
exit "$status"
