#!/bin/sh
# playground_cli.sh BIN_DIR: the playground's command-line options on the real binary: the stage
# snapshot and the whole window, the story and variant refusals and their exit codes. Pictures
# are compared by the digest of their decoded pixels against playground_goldens.txt beside this
# script; with VORN_UPDATE_GOLDENS=1 the run rewrites that file instead (look at the pictures
# first).
set -u
bin=$(cd "$1" && pwd)
goldens=$(cd "$(dirname "$0")" && pwd)/playground_goldens.txt
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
export HOME="$tmp"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run CODE ARGS...: runs playground-demo, keeping standard output and error; checks the exit code.
run() {
  code=$1
  shift
  "$bin/playground-demo" "$@" >out 2>err
  got=$?
  [ "$got" = "$code" ] || fail "playground-demo $* exited $got, not $code: $(cat err)"
}

# size_is FILE WxH: the PNG's pixel size.
size_is() {
  got=$("$bin/png-digest" "$1" | cut -d' ' -f1)
  [ "$got" = "$2" ] || fail "$1 is $got, not $2"
}

# picture NAME FILE: records FILE's size and pixel digest under NAME for the golden comparison.
picture() {
  if [ -s "$2" ]; then
    echo "$1 $("$bin/png-digest" "$2")" >>digests
  else
    fail "$1: no picture $2"
  fi
}

# says LINE: standard error is exactly LINE.
says() {
  [ "$(cat err)" = "$1" ] || fail "stderr is \"$(cat err)\", not \"$1\""
}

run 0 --snap closed.png --size 1200x800 --scale 1
run 0 --playground --snap stage.png --size 1200x800 --scale 1
size_is stage.png 734x800
run 0 --playground --snap whole.png --size 1200x800 --scale 1 --whole-window
size_is whole.png 1200x800
run 0 --playground counter --variant 2 --snap large.png --size 1200x800 --scale 1
picture closed-app closed.png
picture stage-about stage.png
picture whole-about whole.png
picture stage-counter-large large.png
run 0 --playground counter --variant 2 --snap large-whole.png --size 1200x800 --scale 1 --whole-window
picture whole-counter-large large-whole.png
run 0 --playground cards/shadow --snap shadow.png --size 1200x800 --scale 1 --whole-window --theme dark
picture whole-shadow-dark shadow.png
run 0 --playground lists/long --snap long.png --size 1200x800 --scale 1 --whole-window --theme light
picture whole-long-light long.png

run 2 --playground nosuch --snap x.png
says 'no story "nosuch" in the playground; it has: about, counter, cards/plain, cards/shadow, lists/long, home'
run 2 --playground counter --variant 0 --snap x.png
says 'no variant "0" of "counter"; it has: Small, Large'
run 2 --variant 1 --snap x.png
says '--variant needs --playground'

if [ "${VORN_UPDATE_GOLDENS:-}" = 1 ]; then
  cp digests "$goldens"
  echo "wrote $goldens"
elif ! diff "$goldens" digests >digest-diff; then
  fail "pictures differ from their goldens (golden <, this run >):
$(cat digest-diff)"
fi

[ "$failures" = 0 ] || exit 1
echo "playground_cli: all passed"
