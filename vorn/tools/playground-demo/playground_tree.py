#!/usr/bin/env python3
"""playground_tree.py TREE: one line saying what a --tree dump shows of the playground: open or
closed, the filled rows of the story list with their fills (the selection is the accent at 20%
while the list holds the keyboard, grey elsewhere), the filled variant buttons, whether the stage
ring is drawn, and the key of the focused element ("-" for none)."""
import json
import sys

elements = json.load(open(sys.argv[1]))["elements"]
keys = {e["key"] for e in elements if "key" in e}


def filled(*prefixes):
    rows = [e for e in elements if e.get("key", "").startswith(prefixes) and not e["fill"].endswith("00")]
    return ",".join(f'{e["key"]}:{e["fill"]}' for e in rows) or "-"


state = "open" if "playground" in keys else "closed" if "playground-closed" in keys else "neither"
focused = [e.get("key", e["path"]) for e in elements if e["focused"]]
print(state,
      "row=" + filled("playground-item-", "playground-group-"),
      "variant=" + filled("playground-variant-"),
      "ring=" + ("yes" if "playground-stage-ring" in keys else "no"),
      "focus=" + (",".join(focused) or "-"))
