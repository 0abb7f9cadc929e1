#!/usr/bin/python3
"""Reads the sheet through the accessibility bus, as a screen reader does, against the host's dumps.

accessible_items.py APP sheet DUMP SIGNAL
    when the dump DUMP exists: every node of both trees is reached from its tree (found by role and
    name) by role and name, with its level and expanded state, a connected and an unplugged
    adapter say so, each status pane is a label, and no object is named by another's label; then
    makes SIGNAL.
accessible_items.py APP check DUMP ROW SIGNAL
    when DUMP exists (Create Team open): every adapter row of the list is a checkable list item
    named as the row, none checked; ROW is toggled through its action and reads checked; no object
    is named by another's label; then makes SIGNAL.
Exits 1 with what it saw when a check fails (each waits at most 20 seconds).
"""
import json
import sys
import time

import pyatspi


def wait(what, test):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit(f"timed out waiting for {what}")


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def find(obj, role, name, depth=0):
    """The first object under obj of that role and name."""
    if obj is None or depth > 40:
        return None
    try:
        if obj.getRoleName() == role and obj.name == name:
            return obj
        for i in range(obj.childCount):
            found = find(obj.getChildAtIndex(i), role, name, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def children(obj, role):
    return [c for c in (obj.getChildAtIndex(i) for i in range(obj.childCount)) if c.getRoleName() == role]


def states(obj):
    return {pyatspi.stateToString(s) for s in obj.getState().getStates()}


def level(obj):
    for attribute in obj.getAttributes():
        key, _, value = attribute.partition(":")
        if key == "level":
            return int(value)
    return None


STATES = {0: "connected", 12: "not connected", 13: "not bound", 1: "not usable"}


def wrong_labels(obj, problems, depth=0):
    """Objects a label names that is not their own caption (a group box named by the one before)."""
    if obj is None or depth > 40:
        return
    try:
        relations = obj.getRelationSet()
    except Exception:
        relations = []  # the application object has none
    for relation in relations:
        if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
            continue
        for i in range(relation.getNTargets()):
            label = relation.getTarget(i).name.replace("_", "").rstrip(":")
            if label != obj.name:
                problems.append(f"{obj.getRoleName()} {obj.name!r} labelled by {label!r}")
    try:
        kids = [obj.getChildAtIndex(i) for i in range(obj.childCount)]
    except Exception:
        return
    for kid in kids:
        wrong_labels(kid, problems, depth + 1)


def check_tree(tree, nodes, depth, problems, describe):
    items = children(tree, "tree item")
    names = [i.name for i in items]
    wanted = [n["text"] for n in nodes]
    if names != wanted:
        problems.append(f"under {tree.name!r}: items {names}, wanted {wanted}")
        return
    for item, node in zip(items, nodes):
        if level(item) != depth:
            problems.append(f"{item.name!r}: level {level(item)}, wanted {depth}")
        s = states(item)
        if node["children"] and ("expanded" in s) != node["expanded"]:
            problems.append(f"{item.name!r}: expanded {'expanded' in s}, wanted {node['expanded']}")
        if ("selected" in s) != node["selected"]:
            problems.append(f"{item.name!r}: selected {'selected' in s}, wanted {node['selected']}")
        if describe and node["image"] in STATES and item.description != STATES[node["image"]]:
            problems.append(f"{item.name!r}: says {item.description!r}, its icon {STATES[node['image']]!r}")
        check_tree(item, node["children"], depth + 1, problems, describe)


def sheet(app_name, dump):
    app = wait("the application", lambda: application(app_name))
    problems = []
    for name, nodes, describe in (("Teams and Adapters", dump["teams"], True),
                                  (dump["teamData"]["caption"], dump["teamData"]["items"], False)):
        tree = wait(f"the tree {name!r}", lambda: find(app, "tree", name))
        check_tree(tree, nodes, 1, problems, describe)
    bar = wait("the status bar", lambda: find(app, "status bar", ""))
    panes = [p.name for p in children(bar, "label")]
    if panes != dump["status"]["panes"]:
        problems.append(f"status panes {panes}, wanted {dump['status']['panes']}")
    if not children(bar, "progress bar"):
        problems.append("no progress bar in the status bar")
    wrong_labels(app, problems)
    return problems


def check(app_name, dump, row):
    app = wait("the application", lambda: application(app_name))
    wanted = next(c for c in dump["dialog"]["controls"] if c["id"] == 1002)["items"]
    rows = wait("the adapter list", lambda: find(app, "list", "Select Adapters To Add"))
    items = children(rows, "list item")
    problems = []
    if [i.name for i in items] != wanted:
        return [f"rows {[i.name for i in items]}, wanted {wanted}"]
    for item in items:
        if "checkable" not in states(item) or "checked" in states(item):
            problems.append(f"{item.name!r}: states {sorted(states(item))}")
    target = next(i for i in items if i.name == row)
    action = target.queryAction()
    if action.nActions != 1 or action.getName(0) != "toggle" or not action.doAction(0):
        return problems + [f"{row!r} cannot be toggled"]
    wait(f"{row!r} checked", lambda: "checked" in states(target))
    wrong_labels(app, problems)
    return problems


def main(argv):
    app_name, mode = argv[1], argv[2]
    dump_file = argv[3]
    def load():
        try:
            with open(dump_file) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None  # not there, or not written whole yet

    dump = wait(dump_file, load)
    problems = sheet(app_name, dump) if mode == "sheet" else check(app_name, dump, argv[4])
    if problems:
        print("\n".join(problems))
        return 1
    open(argv[-1], "w").close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
