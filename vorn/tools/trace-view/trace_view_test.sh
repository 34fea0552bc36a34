#!/bin/sh
# trace_view_test.sh NODE SCRIPT: converts a two-frame trace and checks the events it becomes.
set -u
node=$1
script=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/t.jsonl" <<'TRACE'
{"type":"header","launch":"vorn","width":640.0,"height":400.0,"hz":60.0,"scale":2.0,"platform":"vorn","units":"pt","clock":"virtual"}
{"t":0.0,"n":1,"quality":{"cpu_ms":1.5,"scene_edges":0,"position_error_px":0.0,"retarget_lanes":0,"velocity_error_pt_s":0.0,"animating":false,"why":[]},"m":[{"id":1,"cls":"vorn","nm":"box","host":"vorn","role":"group"}],"e":[[1,10.0,20.0,100.0,50.0,1.0,0.0,0]]}
{"t":16.667,"n":1,"quality":{"cpu_ms":0.25,"scene_edges":0,"position_error_px":0.0,"retarget_lanes":0,"velocity_error_pt_s":0.0,"animating":true,"why":["tracks"]},"ev":["tap box"],"e":[[1,12.5,20.0,100.0,50.0,0.5,0.0,1]]}
TRACE
expected='{"traceEvents":[{"name":"process_name","ph":"M","pid":1,"tid":1,"args":{"name":"vorn virtual trace"}},{"name":"frame","ph":"X","ts":0,"dur":1500,"pid":1,"tid":1,"args":{"animating":false,"why":[]}},{"name":"box","ph":"C","ts":0,"pid":1,"args":{"x":10,"y":20,"w":100,"h":50,"opacity":1}},{"name":"frame","ph":"X","ts":16667,"dur":250,"pid":1,"tid":1,"args":{"animating":true,"why":["tracks"]}},{"name":"tap box","ph":"i","s":"g","ts":16667,"pid":1,"tid":1},{"name":"box","ph":"C","ts":16667,"pid":1,"args":{"x":12.5,"y":20,"w":100,"h":50,"opacity":0.5}}],"displayTimeUnit":"ms"}'
got=$("$node" "$script" "$tmp/t.jsonl") || { echo "FAIL: the conversion failed"; exit 1; }
[ "$got" = "$expected" ] || { echo "FAIL: got $got"; exit 1; }
"$node" "$script" "$tmp/missing.jsonl" 2>"$tmp/err" && { echo "FAIL: a missing trace converted"; exit 1; }
grep -q "missing.jsonl: " "$tmp/err" || { echo "FAIL: $(cat "$tmp/err")"; exit 1; }
echo ok
