#!/bin/sh
# prefs-probe against a fresh folder: every command's line, the file byte for byte after each
# run, the standard folders without HOME, and the refusals of a bad command line.
# check.sh PROBE GOLDENS
set -u
probe=$1
goldens=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0

fail() {
  echo "prefs_probe: $1" >&2
  status=1
}

# run NAME ARGS...: the probe under VORN_PREFS_DIR, its lines with the folder written as DIR.
run() {
  name=$1
  shift
  env -u VORN_DIRS_ROOT VORN_PREFS_DIR="$dir/prefs" "$probe" "$@" | sed "s|$dir|DIR|g" >"$dir/$name.jsonl" ||
    fail "$name: the probe failed"
}

same_file() {
  cmp -s "$1" "$2" || fail "$1 differs from $2"
}

file="$dir/prefs/my_app/prefs.json"
run first " my:app. " path get playground_side_w set playground_side_w 300 get playground_side_w
same_file "$file" "$goldens/side300.json"
run widths my:app save-widths 236.4 264 get playground_sidebar_w get playground_side_w
same_file "$file" "$goldens/sidebar236.json"
run removals my:app set x nan get x remove x remove x remove playground_sidebar_w
same_file "$file" "$goldens/empty.json"
printf '{"playground_side_w": "300", "playground_sidebar_w": 300}' >"$file"
run kinds my:app get playground_side_w get playground_sidebar_w
cat "$dir/first.jsonl" "$dir/widths.jsonl" "$dir/removals.jsonl" "$dir/kinds.jsonl" >"$dir/all.jsonl"
same_file "$dir/all.jsonl" "$goldens/commands.jsonl"

# The standard folders: a root without HOME.
line=$(env -u HOME -u VORN_PREFS_DIR VORN_DIRS_ROOT="$dir/dirs-root" "$probe" x path set k 1 | tail -n 1)
[ -f "$dir/dirs-root/config/x/prefs.json" ] || fail "no file under the root's config folder"
case $line in
  *"\"path\":\"$dir/dirs-root/config/x/prefs.json\"}") ;;
  *) fail "rooted path line: $line" ;;
esac

# A bad command line writes nothing and exits 2.
for args in "x set k abc" "x frob" "x get" "x"; do
  # shellcheck disable=SC2086
  VORN_PREFS_DIR="$dir/refused" "$probe" $args >/dev/null 2>"$dir/err"
  code=$?
  [ "$code" -eq 2 ] || fail "'$args' exited $code"
  [ "$(wc -l <"$dir/err")" -eq 1 ] || fail "'$args' did not print one line"
  [ -e "$dir/refused" ] && fail "'$args' wrote something"
done
exit $status
