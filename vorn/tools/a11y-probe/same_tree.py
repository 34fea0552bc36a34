#!/usr/bin/env python3
"""Whether a window's tree read over the accessibility bus (a11y-probe dump) is the tree the
runtime dumps for the same scene and size (scene-probe --a11y).

  same_tree.py ROLES.json RUNTIME.json BUS.json

The runtime's dump is first put in the bus's terms: roles through the role table (a11y-probe
roles), states and actions only those the bus carries, no scroll positions (the bus has none).
Bounds may differ by the bus's rounding to whole points (half a point each way, plus the dump's
own rounding to 0.1). The first difference is printed with its path; exit status 1.
"""
import json
import sys

# States and actions the bus has words for; the others ("clips", live regions, interface-only
# actions such as set-value or scroll-into-view) do not travel over it.
BUS_STATES = ["focused", "disabled", "read-only", "invalid", "modal", "unchecked", "checked", "mixed",
              "expanded", "collapsed", "selected", "unselected"]
BUS_ACTIONS = ["click", "focus", "context-menu", "expand", "collapse", "increment", "decrement", "scroll-up",
               "scroll-down", "scroll-left"]
BOUNDS_SLACK = 0.55
COMPARED = ["role", "key", "name", "description", "level", "position", "setSize", "states", "actions"]


def as_bus(node, roles):
    out = {"role": roles.get(node["role"], node["role"])}
    for key in ("key", "name", "description", "level", "position", "setSize", "bounds"):
        if key in node:
            out[key] = node[key]
    states = [s for s in node.get("states", []) if s in BUS_STATES]
    if states:
        out["states"] = states
    actions = [a for a in node.get("actions", []) if a in BUS_ACTIONS]
    if actions:
        out["actions"] = actions
    out["children"] = [as_bus(c, roles) for c in node.get("children", [])]
    return out


def difference(want, got, path):
    """The first difference, as text, or None."""
    here = path + "/" + str(want.get("key") or want["role"])
    for key in COMPARED:
        if want.get(key) != got.get(key):
            return "%s: %s is %s over the bus, %s in the runtime's dump" % (
                here, key, json.dumps(got.get(key)), json.dumps(want.get(key)))
    wb, gb = want.get("bounds"), got.get("bounds")
    if (wb is None) != (gb is None):
        return "%s: bounds %s over the bus, %s in the runtime's dump" % (here, gb, wb)
    if wb is not None and any(w is None or abs(w - g) > BOUNDS_SLACK for w, g in zip(wb, gb)):
        return "%s: bounds %s over the bus, %s in the runtime's dump" % (here, gb, wb)
    wc, gc = want["children"], got.get("children", [])
    if len(wc) != len(gc):
        return "%s: %d children over the bus, %d in the runtime's dump" % (here, len(gc), len(wc))
    for w, g in zip(wc, gc):
        found = difference(w, g, here)
        if found:
            return found
    return None


def main():
    roles, runtime, bus = (json.load(open(p)) for p in sys.argv[1:4])
    found = difference(as_bus(runtime, roles), bus, "")
    if found:
        print(found)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
