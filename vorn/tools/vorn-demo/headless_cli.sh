#!/bin/sh
# headless_cli.sh BIN_DIR: the headless runner's command-line contract, on the real binaries:
# the files a run writes, the lines it prints and its exit codes. Pictures are compared by the
# digest of their decoded pixels against headless_goldens.txt beside this script; with
# VORN_UPDATE_GOLDENS=1 the run rewrites that file instead (look at the pictures first).
set -u
bin=$(cd "$1" && pwd)
goldens=$(cd "$(dirname "$0")" && pwd)/headless_goldens.txt
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
export HOME="$tmp"
# The application picks its language from these; the goldens are the English screens.
unset LANGUAGE LC_MESSAGES
export LC_ALL=C LANG=C
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run CODE PROGRAM ARGS...: runs it, keeping standard output and error; checks the exit code.
run() {
  code=$1
  shift
  "$bin/$@" >out 2>err
  got=$?
  [ "$got" = "$code" ] || fail "$* exited $got, not $code: $(cat err)"
}

# has FILE LINE: FILE holds LINE exactly.
has() {
  grep -qxF -- "$2" "$1" || fail "$1 lacks \"$2\": $(cat "$1")"
}

# picture NAME FILE: records FILE's size and pixel digest under NAME for the golden comparison.
picture() {
  if [ -s "$2" ]; then
    echo "$1 $("$bin/png-digest" "$2")" >>digests
  else
    fail "$1: no picture $2"
  fi
}

# digest_of NAME: the digest recorded under NAME.
digest_of() {
  grep "^$1 " digests | cut -d' ' -f3
}

number='[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?'

# --- vorn-demo: one snapshot and its report lines ---
run 0 vorn-demo --snap a.png
picture demo-snap a.png
grep -qE '^vorn: 1 frames at 60 fps, gpu init [0-9]+\.[0-9] ms, first frame [0-9]+\.[0-9]{2} ms, frame cpu mean [0-9]+\.[0-9]{3} ms p50 [0-9]+\.[0-9]{3} p95 [0-9]+\.[0-9]{3} max [0-9]+\.[0-9]{3}, [1-9][0-9]* instances$' err ||
  fail "summary line: $(cat err)"
grep -qE '^vorn: animating frames 0 \(cpu p50 0\.000 p95 0\.000 ms\), at-rest frames 0 \(the window draws none; forced cpu p50 0\.000 p95 0\.000 ms\), layout nodes [1-9][0-9]*, glyphs [1-9][0-9]*$' err ||
  fail "frame kinds line: $(cat err)"
grep -q 'frames in' err && fail "a run without a frame range reports its wall time: $(cat err)"

# Frames 10 to 12 of a 10 fps run, numbered from the range start; the first is the picture a
# snapshot at 1.0 s of the same run takes. The folder must exist: runs never create folders.
mkdir d
run 0 vorn-demo --frames 3 --start 1 --fps 10 --out d
[ "$(ls d | tr '\n' ' ')" = "frame_0000.png frame_0001.png frame_0002.png " ] || fail "frames: $(ls d)"
grep -qE '^vorn: 13 frames in [0-9]+\.[0-9]{2} s wall \([0-9]+\.[0-9] frames/s\)$' err || fail "wall line: $(cat err)"
grep -qE '^vorn: 13 frames at 10 fps, ' err || fail "rate line: $(cat err)"
for n in 0 1 2; do picture "demo-frame-$n" "d/frame_000$n.png"; done
run 0 vorn-demo --fps 10 --at 1.0 --snap at1.png
picture demo-at-1.0 at1.png
[ "$(digest_of demo-at-1.0)" = "$(digest_of demo-frame-0)" ] || fail "frame_0000 is not the frame at 1.0 s"

# A strip of two regions from frames 0, 2 and 4: three tiles in a row.
run 0 vorn-demo --strip s.png --crop 0,0,100,50 --crop 10,10,60,40 --every 2 --frames 5
picture demo-strip s.png

# Losing focus at 0.2 s dims the heading by 0.3 s; the card alone through its key.
printf '[{"t":0.2,"focus":false}]' >blur.json
run 0 vorn-demo --at 0.3 --snap focused.png
picture demo-focused-0.3 focused.png
run 0 vorn-demo --script blur.json --at 0.3 --snap blurred.png
picture demo-blurred-0.3 blurred.png
[ "$(digest_of demo-focused-0.3)" != "$(digest_of demo-blurred-0.3)" ] || fail "losing focus changed nothing"
run 0 vorn-demo --crop demo-card --snap card.png
picture demo-card card.png
for scene in moved dark; do
  run 0 vorn-demo --scene "$scene" --snap "$scene.png"
  picture "demo-scene-$scene" "$scene.png"
done

run 0 vorn-demo --first-pixels
grep -qE "^vorn-first-pixels \{\"headless_ms\":$number,\"state_ms\":$number,\"runtime_ms\":$number,\"gpu_init_ms\":$number,\"frame_cpu_ms\":$number,\"readback_ms\":$number,\"pixel_bytes\":4096000\}$" out ||
  fail "first pixels: $(cat out)"

printf '[{"t":2.0,"focus":false}]' >end.json
if command -v ffmpeg >/dev/null; then
  for ext in mp4 webm mov; do
    run 0 vorn-demo --script end.json --video "v.$ext" --size 64x40
    has err "vorn: wrote v.$ext (181 frames at 60 fps)"
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "v.$ext")
    [ "$frames" = 181 ] || fail "ffprobe counts $frames frames in v.$ext"
  done
fi

# --- scripted input of every kind: keys, pastes, file drags and global shortcuts reach the
# window (a chord nobody declared is reported); the kinds whose runtime entries are still to come
# say so once each ---
cat >every.json <<'EOF_SCRIPT'
[{"t":0.05,"type":"move","at":[10,10]},{"t":0.06,"type":"tap","at":[10,10]},
 {"t":0.07,"type":"secondary-click","at":[10,10]},{"t":0.08,"type":"click","button":"middle","at":[10,10]},
 {"t":0.1,"type":"key","name":"a"},{"t":0.11,"type":"key","name":"b","code":"b"},{"t":0.12,"type":"key-up","name":"a"},
 {"t":0.13,"physical":"cmd+k"},{"t":0.14,"type":"type","text":"hi"},
 {"t":0.2,"type":"wheel","dy":-40,"at":[10,10]},{"t":0.21,"type":"scroll","dy":-80,"at":[10,10]},
 {"t":0.22,"type":"magnify","delta":0.1,"at":[10,10]},{"t":0.23,"type":"rotate","degrees":5,"at":[10,10]},
 {"t":0.24,"type":"smart-magnify","at":[10,10]},{"t":0.25,"type":"fling","v":-500,"at":[10,10]},
 {"t":0.3,"paste":"pasted"},{"t":0.31,"paste":{"text":"rich","html":"<b>rich</b>"}},
 {"t":0.4,"drag_files":true,"paths":["a.txt"],"at":[10,10]},{"t":0.41,"drag_files":"leave"},
 {"t":0.42,"drop_files":true,"paths":["a.txt","b.png"],"at":[10,10]}]
EOF_SCRIPT
for program in vorn-demo wrenly-app; do
  run 0 $program --script every.json --snap every.png --size 160x120 --scale 1
  grep 'not delivered yet' err | sed 's/^vorn: script: \(.*\) not delivered yet$/\1/' | sort | tr '\n' ' ' >kinds
  [ "$(cat kinds)" = "" ] ||
    fail "$program: kinds not delivered: $(cat kinds) ($(cat err))"
done

# --- a scripted shortcut nobody declared stops the run, as an unknown menu item does ---
printf '[{"t":0.1,"shortcut":"ctrl+alt+j"}]' >undeclared.json
for program in vorn-demo wrenly-app; do
  run 2 $program --script undeclared.json --snap undeclared.png --size 160x120 --scale 1
  has err "script shortcut: unknown shortcut registration"
  [ -e undeclared.png ] && fail "$program: a stopped run wrote its snapshot"
done

# --- a scripted wheel scrolls the demo list; a delta that is not finite is dropped ---
printf '[{"t":0.1,"type":"scroll","dy":-40,"x":80,"y":240}]' >scroll.json
printf '[{"t":0.1,"type":"scroll","dy":1e39,"x":80,"y":240}]' >scroll-inf.json
run 0 vorn-demo --script scroll.json --snap scrolled.png
grep -q 'not delivered yet' err && fail "scroll: $(cat err)"
picture demo-scrolled scrolled.png
run 0 vorn-demo --script scroll-inf.json --snap unscrolled.png
picture demo-scroll-not-finite unscrolled.png
[ "$(digest_of demo-scrolled)" != "$(digest_of demo-scroll-not-finite)" ] || fail "1e39 scrolled as -40 did"

# --- a fling over the list coasts for a few seconds and comes to rest ---
mkdir fling
run 0 vorn-demo --script "$(dirname "$goldens")/scripts/fling.json" --frames 6 --start 0.5 --fps 1 --out fling
for n in 0 1 2 3 4 5; do picture "demo-fling-$n" "fling/frame_000$n.png"; done
[ "$(digest_of demo-fling-0)" != "$(digest_of demo-fling-1)" ] && [ "$(digest_of demo-fling-1)" != "$(digest_of demo-fling-2)" ] ||
  fail "the list does not coast after the fling"
[ "$(digest_of demo-fling-4)" = "$(digest_of demo-fling-5)" ] || fail "the list is not at rest 4.5 s after the fling"

# --- the trace and the tree: a header and a line per frame on the virtual clock; the tree at the end ---
run 0 vorn-demo --frames 3 --trace t.jsonl --tree t.json
[ "$(wc -l <t.jsonl)" = 4 ] || fail "trace lines: $(wc -l <t.jsonl)"
has t.jsonl '{"type":"header","launch":"vorn","width":640.0,"height":400.0,"hz":60.0,"scale":2.0,"platform":"vorn","units":"pt","clock":"virtual"}'
[ "$(sed -n 3p t.jsonl | cut -c1-22)" = '{"t":16.667,"n":1,"qua' ] || fail "second frame: $(sed -n 3p t.jsonl | cut -c1-40)"
grep -q '^  "elements": \[' t.json || fail "the tree lists no elements: $(head -c 300 t.json)"

# --- a traced run with keycaps and ripples, twice and once without the overlay: the header, one
# line per frame at its virtual time, each element's last row where the tree puts it, equal
# traces but for measured times and the order of gone ids, the same tree without the overlay ---
cat >keys.json <<'EOF_SCRIPT'
[{"t":0.2,"type":"key","name":"a"},{"t":0.3,"physical":"cmd+k"},{"t":0.5,"type":"tap","at":[100,100]},
 {"t":0.9,"type":"key","name":"Escape"},{"t":1.2,"type":"scroll","dy":-40,"x":80,"y":240}]
EOF_SCRIPT
mkdir k1 k2 k3
run 0 vorn-demo --script keys.json --frames 120 --out k1 --trace t.jsonl --tree t.json --keys top-right --pointer
run 0 vorn-demo --script keys.json --frames 120 --out k2 --trace t2.jsonl --tree t2.json --keys top-right --pointer
run 0 vorn-demo --script keys.json --frames 120 --out k3 --trace t3.jsonl --tree t3.json
python3 "$(dirname "$goldens")/trace_contract.py" 120 t.jsonl t.json t2.jsonl t3.json >contract || fail "$(cat contract)"
[ "$(ls k1 | wc -l)" = 120 ] || fail "keycap frames: $(ls k1 | wc -l)"
cmp -s k1/frame_0000.png k3/frame_0000.png || fail "the overlay drew before the first key"
cmp -s k1/frame_0030.png k3/frame_0030.png && fail "no keycap drawn after the first key"

# --- the motion gate: every frame sampled, the findings file written whole (empty when nothing
# is wrong), evidence beside it when asked; the demo's findings are committed beside this script ---
export VORN_MOTION_GATE=still.txt
run 0 vorn-demo --frames 20
[ -f still.txt ] && [ ! -s still.txt ] || fail "a still run's findings: $(cat still.txt 2>&1)"
export VORN_MOTION_GATE=gate.txt MOTION_GATE_DUMP='||0|10' MOTION_GATE_SHEET='|30' MOTION_GATE_RECORDING=gate.json
run 0 vorn-demo --frames 60
unset MOTION_GATE_DUMP MOTION_GATE_SHEET MOTION_GATE_RECORDING
cmp -s gate.txt "$(dirname "$goldens")/gate_findings.txt" || fail "the demo's findings: $(cat gate.txt)"
# The run's recording, checked again by the probe, gives the run's findings.
"$bin/motion-gate-probe" <gate.json >probe.txt 2>err || fail "motion-gate-probe on the run's recording: $(cat err)"
cmp -s probe.txt gate.txt || fail "the probe's findings from the run's recording: $(cat probe.txt)"
[ "$(grep -c '^     [0-9]' gate.txt.dump)" -gt 0 ] && ! grep -q '^    10 ' gate.txt.dump || fail "dump: $(head -c 300 gate.txt.dump)"
[ "$("$bin/png-digest" gate.txt.sheet.png | cut -d' ' -f1)" = 1494x104 ] || fail "sheet: $("$bin/png-digest" gate.txt.sheet.png)"
export VORN_MOTION_GATE=/proc/no-such/gate.txt
run 2 vorn-demo --frames 3
grep -q "^/proc/no-such/gate.txt: " err || fail "an unwritable findings file: $(cat err)"
unset VORN_MOTION_GATE

# --- refusals: exit status 2 and one line ---
run 2 vorn-demo --script end.json --video v.mkv
has err "--video v.mkv: use a .mp4, .mov or .webm file"
printf '[{"t":0.1,"key":"nope","type":"tap"}]' >nope.json
run 2 vorn-demo --script nope.json --snap n.png
has err 'script: no element with key "nope"'
run 2 vorn-demo --window quick --snap q.png
has err "no such window; this app has only 'main'"
run 2 vorn-demo --frames 10000001
has err "the run would be 10000001 frames; at most 10000000"
run 2 vorn-demo --frames 3 --trace /proc/no-such/t.jsonl
grep -q '^vorn: cannot write "/proc/no-such/t.jsonl": the folder ' err || fail "an unopenable trace: $(cat err)"
run 2 vorn-demo --frames 3 --trace /dev/full
has err 'vorn: "/dev/full" exists and is not a regular file'
# The tree and the trace never write through a link, nor create folders.
printf 'kept' >victim
ln -sf victim link.json
run 2 vorn-demo --frames 3 --tree link.json
has err 'vorn: "link.json" exists and is not a regular file'
[ "$(cat victim)" = kept ] || fail "the tree was written through a link"
run 2 vorn-demo --frames 3 --trace new-folder/t.jsonl
[ ! -e new-folder ] || fail "the trace created its folder"
run 2 vorn-demo --crop nope --snap n.png
has err "--crop nope: no element has that key or path"
run 0 vorn-demo --list-scenes
[ "$(cat out | tr '\n' ' ')" = "start moved dark " ] || fail "scenes: $(cat out)"
run 0 vorn-demo --list-windows
[ "$(cat out)" = main ] || fail "windows: $(cat out)"

# --- the ready marker: made at the first frame in a folder made for it, gone once the run ends ---
for program in vorn-demo wrenly-app; do
  export VORN_READY_DIR="$tmp/ready-$program/inner"
  run 0 $program --snap ready.png --size 64x48 --scale 1
  unset VORN_READY_DIR
  [ -d "$tmp/ready-$program/inner" ] || fail "$program made no ready folder"
  [ -z "$(ls -A "$tmp/ready-$program/inner" 2>/dev/null)" ] || fail "$program left its ready marker behind"
done

# --- wrenly-app: its windows, every scene, the title-bar check ---
run 0 wrenly-app --list-windows
[ "$(cat out | tr '\n' ' ')" = "main quick " ] || fail "wrenly windows: $(cat out)"
run 2 wrenly-app --window Quick --snap q.png
has err 'no window "Quick"; use --list-windows'
run 0 wrenly-app --chrome --snap c.png --size 640x400 --scale 1
# Only the page's full-width frames reach under the buttons: the root, the home page and its
# title bar; the bar's own content starts after the room the buttons keep.
has err "vorn: chrome: root/home/bar overlaps the traffic lights at [0.0, 0.0, 640.0, 58.0]"
has err "vorn: chrome: traffic lights at [18.0, 19.0, 14.0, 14.0], 3 overlapping elements"
picture wrenly-window-chrome c.png
# The Quick card's window is transparent: straight alpha, clear around its text.
run 0 wrenly-app --window quick --snap quick.png --scale 1
picture wrenly-window-quick quick.png
run 0 wrenly-app --list-scenes
cp out scenes
[ "$(wc -l <scenes)" = 45 ] || fail "wrenly scenes: $(wc -l <scenes)"
# Every scene's picture and element lines are scene-probe's test (one run per scene gives both);
# here the application itself draws one scene at its window's own size, which must be the
# picture recorded there.
scene_digests="$(dirname "$goldens")/../../../wrenly-app/tools/scene-probe/goldens/scenes.digests"
run 0 wrenly-app --scene check --snap scene-check.png
[ "$("$bin/png-digest" scene-check.png)" = "$(grep '^check ' "$scene_digests" | cut -d' ' -f2-)" ] ||
  fail "wrenly-app --scene check draws another picture than $scene_digests records"

# --- wrenly-app on a virtual desktop: both windows composited over a PNG and a JPEG backdrop ---
# One display; the Quick shortcut at 0.3 s places its card; a press on the bare backdrop at 1.2 s
# leaves the application inactive: the card hides as it loses focus, and no window has the
# focused shadow in the last frame.
here=$(dirname "$goldens")
printf '{"displays":[{"frame":[0,0,1440,900],"scale":1}],"events":[{"t":0.3,"type":"shortcut","chord":"alt+shift+k"},{"t":1.2,"x":5,"y":595}]}' >desk.json
for backdrop in png jpg; do
  mkdir "desk-$backdrop"
  run 0 wrenly-app --desktop "$here/desktop_backdrop.$backdrop" --script desk.json --size 800x600 --scale 1 \
    --out "desk-$backdrop" --tree "desk-$backdrop.json" --first-pixels
  grep -qE "^vorn-first-pixels \{\"headless_ms\":$number,\"gpu_init_ms\":$number,\"frame_cpu_ms\":$number,\"pixel_bytes\":1920000\}\$" out ||
    fail "desktop first pixels: $(cat out)"
  has out 'vorn-placed {"t":0.3,"window":"quick","display":1,"frame":[450.0,120.0,540.0,460.0]}'
  tail -n 1 err | grep -qE "^vorn: desktop of 2 windows, [0-9]+ frames in $number s wall, gpu init [0-9]+\.[0-9] ms, frame cpu mean [0-9]+\.[0-9]{3} ms\$" ||
    fail "desktop summary: $(cat err)"
  tr -d ' \n' <"desk-$backdrop.json" | grep -qE '"windows":\[\{"key":"main","frame":\[[^]]*\],"visible":true,"focused":false\},\{"key":"quick","frame":\[450\.0,120\.0,540\.0,460\.0\],"visible":false,"focused":false\}\]' ||
    fail "desktop tree windows: $(grep -A30 '"windows"' "desk-$backdrop.json")"
  picture "wrenly-desktop-$backdrop-first" "desk-$backdrop/frame_0000.png"
  picture "wrenly-desktop-$backdrop-last" "desk-$backdrop/$(ls "desk-$backdrop" | tail -n 1)"
done
# The same desktop traced, with keycaps and ripples: a header and a line per frame, and the
# shortcut's keycaps over the composited frame that had none.
mkdir desk-keys
run 0 wrenly-app --desktop "$here/desktop_backdrop.png" --script desk.json --size 800x600 --scale 1 --frames 60 \
  --out desk-keys --keys top-right --pointer --trace desk.jsonl
[ "$(wc -l <desk.jsonl)" = 61 ] || fail "desktop trace lines: $(wc -l <desk.jsonl)"
cmp -s desk-keys/frame_0000.png desk-png/frame_0000.png || fail "keycaps drawn before any key"
cmp -s desk-keys/frame_0030.png desk-png/frame_0030.png && fail "no keycap drawn over the desktop after the shortcut"
run 2 wrenly-app --desktop "$here/desktop_backdrop.png" --list-scenes
has err "--list-scenes lists one window's scenes; drop --desktop"
run 2 wrenly-app --desktop "$here/desktop_backdrop.png" --size 100000x10 --scale 2
has err "--desktop: the output, 100000x10 points at --scale 2, must be 1 to 8192 pixels a side"
run 2 wrenly-app --desktop headless_cli.gif --size 80x60
has err "headless_cli.gif: not a PNG or JPEG file"
# A backdrop cut short does not decode whole: refused with one line naming it, PNG and JPEG alike.
for backdrop in png jpg; do
  head -c $(($(wc -c <"$here/desktop_backdrop.$backdrop") / 2)) "$here/desktop_backdrop.$backdrop" >"cut.$backdrop"
  run 2 wrenly-app --desktop "cut.$backdrop" --size 80x60
  [ "$(wc -l <err)" = 1 ] && grep -q "^cut\.$backdrop: " err || fail "cut.$backdrop: $(cat err)"
done

# --- vorn-demo: the static page of two widths, against the committed page ---
run 0 vorn-demo --html p.html --html-widths 360,640 --theme light
grep -qxE 'vorn: wrote p\.html \([1-9][0-9]* elements, widths \[360\.0, 640\.0\]\)' err || fail "page line: $(cat err)"
if [ "${VORN_UPDATE_GOLDENS:-}" = 1 ]; then
  cp p.html "$here/demo_page.html"
elif ! cmp -s p.html "$here/demo_page.html"; then
  fail "the demo's page differs from demo_page.html"
fi
run 2 vorn-demo --html q.html --html-template no-such-template.html
grep -qE '^--html-template no-such-template\.html: ' err || fail "missing template: $(cat err)"
run 2 vorn-demo --html q.html --html-widths 1,2,3,4,5,6,7
has err "--html-widths: at most 6 widths, got 7"
[ -e q.html ] && fail "a refused page run wrote q.html"

# --- the pictures against their goldens ---
if [ "${VORN_UPDATE_GOLDENS:-}" = 1 ]; then
  cp digests "$goldens"
  echo "wrote $goldens"
elif ! diff "$goldens" digests >digest-diff; then
  fail "pictures differ from their goldens (golden <, this run >):
$(cat digest-diff)"
fi

[ "$failures" = 0 ] && echo "headless command line: all cases pass"
exit "$failures"
