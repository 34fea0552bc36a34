#!/usr/bin/env node
// Turns a motion trace (--trace FILE, JSON Lines) into trace-event JSON, which Perfetto UI and
// chrome://tracing open: a counter track per traced element (x, y, w, h, opacity), an instant
// event per "ev" text and a complete event per frame lasting the frame's CPU time.
//
//   node to-trace-events.mjs TRACE.jsonl [OUT.json]     (without OUT, to standard output)
import { readFileSync, writeFileSync } from "node:fs";

function fail(message) {
  process.stderr.write(message + "\n");
  process.exit(2);
}

const [input, output] = process.argv.slice(2);
if (!input || process.argv.length > 4) fail("usage: node to-trace-events.mjs TRACE.jsonl [OUT.json]");

let text;
try {
  text = readFileSync(input, "utf8");
} catch (e) {
  fail(`${input}: ${e.message}`);
}

const names = new Map(); // trace id -> element name
const events = [];
const pid = 1, tid = 1;
const lines = text.split("\n").filter((l) => l.trim() !== "");
lines.forEach((line, index) => {
  let record;
  try {
    record = JSON.parse(line);
  } catch (e) {
    fail(`${input}:${index + 1}: not JSON: ${e.message}`);
  }
  if (record.type === "header") {
    events.push({ name: "process_name", ph: "M", pid, tid, args: { name: `vorn ${record.clock ?? ""} trace`.trim() } });
    return;
  }
  if (typeof record.t !== "number") return;
  const ts = Math.round(record.t * 1000); // milliseconds to microseconds
  for (const m of record.m ?? []) names.set(m.id, m.nm);
  const quality = record.quality ?? {};
  events.push({
    name: "frame",
    ph: "X",
    ts,
    dur: Math.max(0, Math.round((quality.cpu_ms ?? 0) * 1000)),
    pid,
    tid,
    args: { animating: quality.animating ?? false, why: quality.why ?? [] },
  });
  for (const ev of record.ev ?? []) events.push({ name: String(ev), ph: "i", s: "g", ts, pid, tid });
  for (const row of record.e ?? []) {
    const [id, x, y, w, h, opacity] = row;
    events.push({ name: names.get(id) ?? `#${id}`, ph: "C", ts, pid, args: { x, y, w, h, opacity } });
  }
});

const json = JSON.stringify({ traceEvents: events, displayTimeUnit: "ms" });
if (output) {
  try {
    writeFileSync(output, json + "\n");
  } catch (e) {
    fail(`${output}: ${e.message}`);
  }
} else {
  process.stdout.write(json + "\n");
}
