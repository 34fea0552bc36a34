#!/bin/sh
# clipboard-probe's command lines and output lines, key for key. Without "x11": the sanitiser
# and a drop; with it: a copy served to xclip and read back by a paste, which needs an X display
# and xclip (CI runs it under xvfb-run).
#   check.sh PROBE [x11]
set -eu
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
same() {
  [ "$1" = "$2" ] || { printf 'expected: %s\ngot:      %s\n' "$2" "$1"; exit 1; }
}

if [ "${2:-}" != x11 ]; then
  same "$(printf '%s\n' '{"html":"<b onclick=\"go()\">hi</b><script>bad()</script>"}' | "$probe" sanitize)" \
    '{"out":"<b>hi</b>","bytes":9}'
  printf 'first' > "$tmp/a.png"
  printf 'second' > "$tmp/b.png"
  mkdir "$tmp/t"
  out=$(TMPDIR="$tmp/t" "$probe" drop --type image/png --url 'https://e.com/photos/cat.final.png?size=2' "$tmp/a.png" "$tmp/b.png")
  folder=$(ls -d "$tmp"/t/vorn-drops/*)
  same "$out" "{\"paths\":[\"$folder/cat.final.png\",\"$folder/cat.final 2.png\"]}"
  same "$(cat "$folder/cat.final 2.png")" second
  # Bad input: one line on standard error, status 2.
  # Named files are regular files only: a folder or a pipe is one line too, and never waited on.
  mkfifo "$tmp/pipe"
  for bad in "x11 copy --hold soon" "drop --type" "x11 paste --level most" "x11 copy --png $tmp/t" \
             "x11 copy --text-file $tmp/pipe" "drop --type text/plain $tmp/pipe"; do
    # shellcheck disable=SC2086
    if "$probe" $bad 2>"$tmp/err"; then echo "accepted: $bad"; exit 1; fi
    same "$(wc -l < "$tmp/err")" 1
  done
  echo "sanitize and drop print their lines"
  exit 0
fi

if [ -z "${DISPLAY:-}" ] || ! command -v xclip >/dev/null 2>&1; then
  echo "skipped: no X display or no xclip (run under xvfb-run)"
  exit 77
fi
text=$(printf 'h\303\251')
"$probe" x11 copy --text "$text" --html '<b>hi</b>' --file '/tmp/a b' --hold 20 > "$tmp/copy" &
copier=$!
trap 'kill $copier 2>/dev/null || true; rm -rf "$tmp"' EXIT
i=0
until [ -s "$tmp/copy" ] || [ $i -ge 100 ]; do sleep 0.1; i=$((i + 1)); done
case "$(cat "$tmp/copy")" in
  '{"change":'*',"targets":["text/plain;charset=utf-8","UTF8_STRING","text/html","text/uri-list"]}') ;;
  *) echo "copy printed: $(cat "$tmp/copy")"; exit 1 ;;
esac
same "$(xclip -selection clipboard -o)" "$text"
same "$(xclip -selection clipboard -o -t text/uri-list | tr -d '\r')" 'file:///tmp/a%20b'
out=$("$probe" x11 paste --level all)
case "$out" in
  "{\"text\":\"$text\",\"html\":\""'<b>hi</b>","rtf":null,"image":null,"files":["/tmp/a b"],"change":'*'}') ;;
  *) echo "paste printed: $out"; exit 1 ;;
esac
kill $copier
wait $copier 2>/dev/null || true
# Nobody holds the clipboard now: nothing to paste.
same "$("$probe" x11 paste --level plain)" null
echo "a copy served and pasted back"
