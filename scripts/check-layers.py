#!/usr/bin/env python3
"""Checks the includes of the tree against its layers.

Two rules:
  1. A folder includes only its own files and those of the folders below it (LAYERS); a
     window-free file includes neither wx nor a window folder.
  2. No circle between files: a header and its source count as one file, and following the
     includes from any file never leads back to it.

Exits non-zero and lists every offence. Tests and benchmarks may include anything, but count
for the circles like every other file.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each folder and the folders it may include besides itself.
BASE = {"platform"}
LAYERS = {
    "platform": set(),
    "options": set(),  # the programs' option parser
    # The machine core: the notify object fills the library's records.
    "core": BASE | {"tvvtapi", "options"},
    # The two kinds of hardware under it: neither knows the other.
    "sim": BASE | {"core", "tvvtapi"},
    "kernel": BASE | {"core", "tvvtapi"},
    # The one place that chooses a machine, and the control tool of the simulated one.
    "machines": BASE | {"core", "sim", "kernel", "tvvtapi", "options"},
    "zvsim": BASE | {"core", "sim", "machines", "options", "tvvtapi"},
    "tvvtapi": BASE,
    "forms": BASE | {"tvvtapi"},
    "toolkit": BASE,
    "resources": BASE | {"toolkit"},
    "views": BASE | {"tvvtapi", "forms", "resources", "toolkit"},
    "dialogs": BASE | {"tvvtapi", "forms", "resources", "toolkit", "views"},
    "commands": BASE | {"tvvtapi", "forms", "resources", "toolkit", "views", "dialogs"},
    "page": BASE | {"tvvtapi", "forms", "resources", "toolkit", "views", "dialogs", "commands"},
    "coinstaller": BASE | {"tvvtapi", "resources", "toolkit", "page"},
    # The front ends reach a machine through the chooser and the core's interface, never
    # through the simulated or the kernel's hardware.
    "host": BASE | {"core", "machines", "options", "tvvtapi", "resources", "toolkit"},
    "cli": BASE | {"core", "machines", "options", "tvvtapi", "forms", "views"},
}
# Programs that live in a lower folder but sit on top of it, and what more they may include.
PROGRAMS = {}
# Code that runs without a window system: no wx, no window folder.
WINDOW_FOLDERS = {"toolkit", "resources", "dialogs", "commands", "page", "coinstaller", "host"}
WINDOW_FREE_FOLDERS = {"platform", "options", "core", "sim", "kernel", "machines", "zvsim", "tvvtapi", "forms", "cli"}
# The window classes of views/; its other files are window-free (zvteam links them).
VIEWS_WINDOW_FILES = {"views/teams_tree", "views/team_data_tree"}
UNCHECKED = {"tests", "bench"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
SOURCE = re.compile(r"\.(h|hpp|cpp|cc)$")


def sources():
    for folder in sorted(set(LAYERS) | UNCHECKED):
        top = os.path.join(ROOT, folder)
        for dirpath, _, names in os.walk(top):
            for name in sorted(names):
                if SOURCE.search(name):
                    yield os.path.relpath(os.path.join(dirpath, name), ROOT)


def unit(path):
    """A header and its source are one file."""
    return SOURCE.sub("", path)


def window_free(path):
    folder = path.split("/")[0]
    if folder == "views":
        return unit(path) not in VIEWS_WINDOW_FILES
    return folder in WINDOW_FREE_FOLDERS


def main():
    problems = []
    edges = {}
    files = set(sources())
    for path in files:
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        folder = path.split("/")[0]
        for kind, target in INCLUDE.findall(text):
            if kind == "<":
                if target.startswith("wx/") and folder not in UNCHECKED and window_free(path):
                    problems.append(f"{path}: window-free file includes <{target}>")
                continue
            if target not in files:
                continue
            if unit(target) != unit(path):
                edges.setdefault(unit(path), set()).add(unit(target))
            if folder in UNCHECKED:
                continue
            to = target.split("/")[0]
            if to != folder and to not in LAYERS[folder] and to not in PROGRAMS.get(path, ()):
                problems.append(f"{path}: {folder}/ may not include {target}")
            elif window_free(path) and not window_free(target):
                problems.append(f"{path}: window-free file includes the window file {target}")

    # Circles: strongly connected components of more than one file (Tarjan, iterative).
    index, low, on_stack, stack, counter = {}, {}, set(), [], [0]
    circles = []
    nodes = sorted(set(edges) | {t for ts in edges.values() for t in ts})
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    circles.append(sorted(component))
    for component in sorted(circles):
        problems.append("include circle: " + " <-> ".join(component))

    for problem in sorted(problems):
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-layers: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
