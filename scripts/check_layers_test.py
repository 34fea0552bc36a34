#!/usr/bin/env python3
"""The layer check on a small tree of its own: it keeps a sound tree and names each kind of fault.

    python3 scripts/check_layers_test.py
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

README = """# Vorn

## Layers

- `base/`: ground
- `core/`: values
- `engine/`: the runtime
"""


def write(root, path, text=""):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class LayerCheck(unittest.TestCase):
    def tree(self, extra):
        root = tempfile.mkdtemp()
        write(root, "vorn/README.md", README)
        write(root, "base/src/fatal.h")
        write(root, "vorn/src/core/color/CMakeLists.txt")
        write(root, "vorn/src/core/color/color.h", '#include "base/src/fatal.h"\n')
        write(root, "vorn/src/core/span/CMakeLists.txt")
        write(root, "vorn/src/core/span/span.h", '#include "vorn/src/core/color/color.h"\n')
        write(root, "vorn/src/engine/runtime/CMakeLists.txt")
        write(root, "vorn/src/engine/runtime/runtime.h", '#include "vorn/src/core/span/span.h"\n')
        write(root, "vorn/tests/core/color/color_test.cpp", '#include "vorn/src/engine/runtime/runtime.h"\n')
        for path, text in extra.items():
            write(root, path, text)
        return check_layers.check(root)[0]

    def test_a_sound_tree_passes(self):
        self.assertEqual(self.tree({}), [])

    def test_each_fault_is_named(self):
        cases = [
            ("an include from a lower layer",
             {"vorn/src/core/color/color.h": '#include "vorn/src/engine/runtime/runtime.h"\n'},
             "vorn/src/core/color/color.h:1: includes vorn/src/engine/runtime/runtime.h: vorn/src/engine/ is on a layer above"),
            ("a cycle inside a layer",
             {"vorn/src/core/color/color.h": '#include "vorn/src/core/span/span.h"\n'},
             "libraries include each other in a cycle: vorn/src/core/color/, vorn/src/core/span/"),
            ("a library inside a library",
             {"vorn/src/core/color/dark/CMakeLists.txt": ""},
             "vorn/src/core/color/dark/CMakeLists.txt:1: a library inside the library vorn/src/core/color/"),
            ("a file loose in a layer folder",
             {"vorn/src/core/loose.h": ""},
             "vorn/src/core/loose.h:1: a layer folder holds only library folders"),
            ("a layer folder not in the list",
             {"vorn/src/extra/thing/thing.h": ""},
             "its folder vorn/src/extra/ is not in the layer list"),
        ]
        for name, extra, wanted in cases:
            with self.subTest(name):
                faults = self.tree(extra)
                self.assertTrue(any(wanted in f for f in faults), f"{wanted!r} not in {faults}")


if __name__ == "__main__":
    unittest.main()
