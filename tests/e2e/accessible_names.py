#!/usr/bin/python3
"""Reads the sheet through the accessibility bus, as a screen reader does.

accessible_names.py APP NAME FILE [NAME FILE ...]: waits until the application APP shows an object
named NAME, then makes FILE (the host's script goes on when it exists), for each pair in turn.
Exits 1, with the names it saw, when one does not show within 20 seconds.
"""
import sys
import time

import pyatspi


def names(obj, out, depth=0):
    if obj is None or depth > 40:
        return
    try:
        out.append(f"{obj.getRoleName()}: {obj.name}")
        count = obj.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = obj.getChildAtIndex(i)
        except Exception:
            continue
        names(child, out, depth + 1)


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def main(argv):
    app_name, pairs = argv[1], argv[2:]
    for expected, signal in zip(pairs[0::2], pairs[1::2]):
        seen = []
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            seen = []
            names(application(app_name), seen)
            if any(line.split(": ", 1)[-1] == expected for line in seen):
                break
            time.sleep(0.1)
        else:
            print(f"no object named {expected!r}; seen:\n" + "\n".join(seen))
            return 1
        print("\n".join(seen))
        open(signal, "w").close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
