#!/usr/bin/env python3
"""trace_contract.py FRAMES TRACE TREE OTHER_TRACE PLAIN_TREE: checks a traced headless run.

TRACE and TREE come from one run of FRAMES frames at 60 fps with keycaps and ripples drawn,
OTHER_TRACE from the same run again, PLAIN_TREE from the run without the overlay. The trace's
header is the virtual-clock one, each frame line's "t" is its frame time, every element's last
row is where the tree says it ended, the two traces differ only in measured times and the order
of gone ids, and the overlay leaves the tree alone. Prints one line per fault; exits 1 on any.
"""
import json
import sys

HEADER = ('{"type":"header","launch":"vorn","width":640.0,"height":400.0,"hz":60.0,"scale":2.0,'
          '"platform":"vorn","units":"pt","clock":"virtual"}')

faults = []


def fault(text):
    faults.append(text)


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")


def comparable(line):
    """A frame line without what two runs may not share: measured time and gone-id order."""
    value = json.loads(line)
    value.get("quality", {}).pop("cpu_ms", None)
    if "g" in value:
        value["g"] = sorted(value["g"])
    return value


def main(frames, trace_path, tree_path, other_path, plain_tree_path):
    lines = read_lines(trace_path)
    if lines[-1] != "":
        fault("the trace does not end with a line feed")
    lines = lines[:-1]
    if lines[0] != HEADER:
        fault("header: " + lines[0])
    if len(lines) != frames + 1:
        fault("%d frame lines, not %d" % (len(lines) - 1, frames))

    names, last_rows = {}, {}
    for i, text in enumerate(lines[1:]):
        line = json.loads(text)
        want = round(1000 * i / 60, 3)
        if line["t"] != want:
            fault("frame %d: t %r, not %r" % (i, line["t"], want))
        for m in line.get("m", []):
            names[m["id"]] = m["nm"]
        for row in line.get("e", []):
            last_rows[row[0]] = row
        for gone in line.get("g", []):
            last_rows.pop(gone, None)

    with open(tree_path, encoding="utf-8") as f:
        tree = json.load(f)
    rects = {e["path"]: e["rect"] for e in tree["elements"]}
    for tid, row in sorted(last_rows.items()):
        path = names.get(tid)
        if path not in rects:
            fault("id %d (%s) is traced but not in the tree" % (tid, path))
            continue
        if any(abs(a - b) > 0.01 + 1e-9 for a, b in zip(row[1:5], rects[path])):
            fault("id %d (%s): last row %s, tree %s" % (tid, path, row[1:5], rects[path]))
    if not last_rows:
        fault("no element rows")

    other = read_lines(other_path)[:-1]
    if len(other) != len(lines) or other[0] != lines[0]:
        fault("the second run's trace has another length or header")
    else:
        for i, (a, b) in enumerate(zip(lines[1:], other[1:])):
            if comparable(a) != comparable(b):
                fault("frame %d differs between runs: %s / %s" % (i, a[:200], b[:200]))
                break

    with open(plain_tree_path, encoding="utf-8") as f:
        if f.read() != open(tree_path, encoding="utf-8").read():
            fault("the tree changes with the keycaps overlay")

    for text in faults:
        print(text)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), *sys.argv[2:6]))
