#!/bin/sh
# a11y-probe against a small known tree served by the adapter (a11y-fixture) on a private
# accessibility bus: its dump is the tree's own accessibility dump in the bus's terms, its
# actions reach the window as requests, and its event listener sees one focus event per move.
#   fixture_probe.sh BIN_DIR
set -u
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
bus_tools=python3
. "$here/bus_session.sh"
tmp=$(mktemp -d)
fixture=""
fail() {
  echo "$1"
  [ -f "$tmp/fixture.out" ] && sed 's/^/  fixture: /' "$tmp/fixture.out" "$tmp/fixture.err"
  [ -n "$fixture" ] && kill "$fixture" 2>/dev/null
  rm -rf "$tmp"
  exit 1
}
probe() { "$bin/a11y-probe" "$@" 2>>"$tmp/probe.err" || fail "a11y-probe $*: $(tail -n 1 "$tmp/probe.err")"; }

"$bin/a11y-fixture" --dump >"$tmp/runtime.json" || fail "a11y-fixture --dump failed"
"$bin/a11y-fixture" --for 30 >"$tmp/fixture.out" 2>"$tmp/fixture.err" &
fixture=$!
probe roles >"$tmp/roles.json"
probe dump --app Fixture --wait 10 >"$tmp/bus.json"
same=$(python3 "$here/same_tree.py" "$tmp/roles.json" "$tmp/runtime.json" "$tmp/bus.json") ||
  fail "the tree over the bus is not the fixture's: $same"

# Refusals name what is wrong, in one line.
for bad in "dump" "dump --app Fixture --wait x" "do --app Fixture --key ok" "events --app Fixture" "paint"; do
  # shellcheck disable=SC2086
  if "$bin/a11y-probe" $bad >/dev/null 2>"$tmp/refused.err"; then fail "a11y-probe $bad was not refused"; fi
  [ "$(wc -l <"$tmp/refused.err")" = 1 ] && grep -q '^a11y-probe: ' "$tmp/refused.err" ||
    fail "a11y-probe $bad: not one line: $(cat "$tmp/refused.err")"
done
"$bin/a11y-probe" do --app Fixture --key nobody --action click 2>"$tmp/refused.err" && fail "an unknown key was done"
grep -q '^a11y-probe: no node with key nobody in Fixture$' "$tmp/refused.err" || fail "$(cat "$tmp/refused.err")"
"$bin/a11y-probe" do --app Fixture --key ok --action expand 2>"$tmp/refused.err" && fail "an action not offered was done"
grep -q '^a11y-probe: node ok offers no action expand (offers: click, focus)$' "$tmp/refused.err" ||
  fail "$(cat "$tmp/refused.err")"

# A click on the box checks it in the next dump.
probe do --app Fixture --key agree --action click
checked=""
for _ in $(seq 20); do
  probe dump --app Fixture >"$tmp/clicked.json"
  grep -q '"key":"agree","name":"I agree","states":\["checked"\]' "$tmp/clicked.json" && checked=1 && break
  sleep 0.1
done
[ -n "$checked" ] || fail "the click did not check the box: $(cat "$tmp/clicked.json")"

# One focus move, one focus event, on the node that took focus.
"$bin/a11y-probe" events --app Fixture --for 3 >"$tmp/events.jsonl" 2>>"$tmp/probe.err" &
listener=$!
sleep 1
probe do --app Fixture --key ok --action focus
wait "$listener" || fail "a11y-probe events: $(tail -n 1 "$tmp/probe.err")"
[ "$(grep -c '"type":"focus:' "$tmp/events.jsonl")" = 1 ] || fail "not one focus event: $(cat "$tmp/events.jsonl")"
grep '"type":"focus:' "$tmp/events.jsonl" | grep -q '"source":"ok"' || fail "the focus event is not on ok"

# Scrolling by the bus's action name reaches the window as that request.
probe do --app Fixture --key list --action "scroll down"
sleep 0.3
grep -q '^request ScrollDown on 40000$' "$tmp/fixture.out" || fail "no scroll request reached the window"
kill "$fixture"
wait "$fixture" 2>/dev/null
rm -rf "$tmp"
echo "a11y-probe reads, drives and listens to the fixture's tree over the bus"
