#!/usr/bin/env python3
"""Holds the source folders to the layer order written at the top of vorn/README.md.

Each item of the README's layer list is one layer, bottom up; the folders named on it (in
backticks) are its members. A source file belongs to the deepest folder listed that holds it. A
file may include files of its own folder and of folders on lower layers only: an include of a
folder on the same layer or above fails, as does a folder missing from the list. Inside a folder,
the libraries (the folders with a CMakeLists.txt) must not include each other in a cycle. A
library folder of vorn/src/ holds no other library, and a layer folder there holds only library
folders (and its README). Tests (every `tests/` folder) are left out: a test may use anything.

Prints each fault as `file:line: message` and exits 1; prints one summary line and exits 0 when
the code keeps the order.

    python3 scripts/check_layers.py [--root DIR]
"""
import argparse
import os
import re
import sys

# The folders whose code is checked, from the repository root.
TOP_FOLDERS = ["base", "sys", "vorn-motion", "vorn-layout", "vorn-staging", "vorn", "wrenly-app"]
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
SKIPPED_DIRS = {"tests", "node_modules", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LIST_HEADING = "## Layers"
LIST_ITEM = re.compile(r"^\s*(?:[-*]|\d+\.)\s+(.*)$")
FOLDER_NAME = re.compile(r"`([^`]+)/`")


def read_layers(readme):
    """The layer list: one list of folder paths per layer, bottom up, with the README line of each."""
    layers = []
    in_list = False
    with open(readme, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("## "):
                if in_list:
                    break
                in_list = line.strip() == LIST_HEADING
                continue
            item = LIST_ITEM.match(line) if in_list else None
            if not item:
                continue
            folders = [resolve_listed(name) for name in FOLDER_NAME.findall(item.group(1))]
            if folders:
                layers.append((number, folders))
    return layers


def resolve_listed(name):
    """A listed name as a path from the root: names that do not start with a top folder are under vorn/src/."""
    name = name.strip("/")
    if name.split("/")[0] in TOP_FOLDERS:
        return name
    return "vorn/src/" + name


def source_files(root):
    for top in TOP_FOLDERS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def in_tests(path):
    return "tests" in path.split("/")[:-1]


class Order:
    def __init__(self, layers):
        self.layer_of = {}
        self.line_of = {}
        for index, (line, folders) in enumerate(layers):
            for folder in folders:
                self.layer_of[folder] = index
                self.line_of[folder] = line

    def folder_of(self, path):
        """The deepest listed folder holding `path`, or None."""
        parts = path.split("/")[:-1]
        while parts:
            candidate = "/".join(parts)
            if candidate in self.layer_of:
                return candidate
            parts.pop()
        return None


def unlisted_folder(path):
    """The folder to name for a file no listed folder holds: its folder under vorn/src/ or vorn/, or its top folder."""
    parts = path.split("/")
    if parts[0] == "vorn" and parts[1] == "src" and len(parts) > 3:
        return "/".join(parts[:3])
    if parts[0] == "vorn" and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def resolve_include(root, source, target):
    """The included file as a path from the root, or None when it is not in the repository."""
    for candidate in (target, os.path.join(os.path.dirname(source), target)):
        normal = os.path.normpath(candidate)
        if not normal.startswith("..") and os.path.isfile(os.path.join(root, normal)):
            return normal
    return None


def library_of(root, path, listed):
    """The library that builds `path`: its nearest folder with a CMakeLists.txt inside the listed
    folder `listed`, or the listed folder itself (header-only folders belong to it)."""
    folder = os.path.dirname(path)
    while folder != listed and not os.path.isfile(os.path.join(root, folder, "CMakeLists.txt")):
        folder = os.path.dirname(folder)
    return folder


def find_cycles(edges):
    """Strongly connected groups of more than one node (Tarjan's algorithm, iterative)."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    return groups


def library_folders(root):
    """Every folder with a CMakeLists.txt under the checked top folders, tests left out."""
    for top in TOP_FOLDERS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("."))
            if "CMakeLists.txt" in files:
                yield os.path.relpath(folder, root)


def nesting_faults(root):
    """A library of vorn/src/ inside another library, and anything but library folders in a layer
    folder of vorn/src/: the tree is to show the layers, a folder a library."""
    faults = []
    libraries = {f for f in library_folders(root) if f.startswith("vorn/src/")}
    for library in sorted(libraries):
        parent = os.path.dirname(library)
        while parent:
            if parent in libraries:
                faults.append(f"{library}/CMakeLists.txt:1: a library inside the library {parent}/; "
                              "give it a folder of its own in its layer")
                break
            parent = os.path.dirname(parent)
    src = os.path.join(root, "vorn", "src")
    for layer in sorted(os.listdir(src)) if os.path.isdir(src) else []:
        layer_dir = os.path.join(src, layer)
        if not os.path.isdir(layer_dir):
            faults.append(f"vorn/src/{layer}:1: vorn/src/ holds only layer folders")
            continue
        for entry in sorted(os.listdir(layer_dir)):
            path = f"vorn/src/{layer}/{entry}"
            if entry == "README.md":
                continue
            # A folder without a CMakeLists.txt is a header-only library.
            if not os.path.isdir(os.path.join(root, path)):
                faults.append(f"{path}:1: a layer folder holds only library folders and its README")
    return faults


def check(root):
    readme = os.path.join(root, "vorn", "README.md")
    layers = read_layers(readme)
    faults = []
    if not layers:
        return [f"vorn/README.md: no layer list under '{LIST_HEADING}'"], ""
    order = Order(layers)
    for folder, line in sorted(order.line_of.items()):
        if not os.path.isdir(os.path.join(root, folder)):
            faults.append(f"vorn/README.md:{line}: {folder}/ is listed but does not exist")

    faults += nesting_faults(root)

    unlisted = set()
    library_edges = {}
    includes = 0
    for source in source_files(root):
        folder = order.folder_of(source)
        if folder is None:
            top = unlisted_folder(source)
            if top not in unlisted:
                unlisted.add(top)
                faults.append(f"{source}:1: its folder {top}/ is not in the layer list of vorn/README.md")
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            for number, text in enumerate(f, 1):
                match = INCLUDE.match(text)
                if not match:
                    continue
                target = resolve_include(root, source, match.group(1))
                if target is None or in_tests(target):
                    continue
                includes += 1
                used = order.folder_of(target)
                if used is None:
                    faults.append(f"{source}:{number}: includes {target}, whose folder is not in the layer list")
                    continue
                if used != folder:
                    mine, theirs = order.layer_of[folder], order.layer_of[used]
                    if theirs >= mine:
                        where = "on the same layer as" if theirs == mine else "on a layer above"
                        faults.append(f"{source}:{number}: includes {target}: {used}/ is {where} {folder}/ "
                                      f"(vorn/README.md lines {order.line_of[used]} and {order.line_of[folder]})")
                    continue
                # Within one listed folder only its libraries' cycles remain to be found.
                mine_lib, theirs_lib = library_of(root, source, folder), library_of(root, target, folder)
                if mine_lib != theirs_lib:
                    library_edges.setdefault((mine_lib, theirs_lib), f"{source}:{number}")

    for group in find_cycles(library_edges):
        members = set(group)
        links = [f"{where} ({a}/ -> {b}/)" for (a, b), where in sorted(library_edges.items())
                 if a in members and b in members]
        faults.append(f"{links[0].split(' ')[0]}: libraries include each other in a cycle: "
                      + ", ".join(m + "/" for m in group) + "; through " + "; ".join(links))

    folders = sum(len(f) for _, f in layers)
    summary = f"layers: {includes} includes of {folders} folders in {len(layers)} layers keep the order"
    return faults, summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    root = os.path.abspath(parser.parse_args().root)
    faults, summary = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} faults against the order in vorn/README.md")
        return 1
    print(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
