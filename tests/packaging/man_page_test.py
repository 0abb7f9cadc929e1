#!/usr/bin/env python3
"""zvteam(8) names every command and every option that zvteam's own help lists.

    man_page_test.py ZVTEAM PAGE.scd
"""
import re
import subprocess
import sys


def help_of(zvteam, *words):
    return subprocess.run([zvteam, *words, "--help"], capture_output=True, text=True, check=True).stdout


def main():
    zvteam, page = sys.argv[1], sys.argv[2]
    with open(page, encoding="utf-8") as f:
        text = f.read()
    program = help_of(zvteam)
    commands_part, globals_part = program.split("Commands:")[1].split("Global options")
    commands = re.findall(r"^  ([a-z][a-z-]+)  ", commands_part, re.M)
    missing = []
    for command in commands:
        # A command's entry starts a line of the COMMANDS section, in bold.
        if not re.search(r"^\*%s\*" % re.escape(command), text, re.M):
            missing.append(command)
        for line in help_of(zvteam, command).splitlines():
            option = re.match(r"^  (--[a-z0-9-]+)", line)
            # Options that apply passes to its own watcher are not the reader's.
            if option and option.group(1) != "--help" and "used by apply itself" not in line:
                if "*%s*" % option.group(1) not in text:
                    missing.append("%s %s" % (command, option.group(1)))
    for line in globals_part.splitlines():
        option = re.match(r"^  (--?[a-z0-9-]+)", line)
        if option and "*%s*" % option.group(1) not in text:
            missing.append(option.group(1))
    if len(commands) < 20:
        print("man_page_test: zvteam --help lists only %d commands" % len(commands), file=sys.stderr)
        return 1
    if missing:
        print("man_page_test: %s does not describe: %s" % (page, ", ".join(missing)), file=sys.stderr)
        return 1
    print("man_page_test: %d commands and their options are in the page" % len(commands))
    return 0


if __name__ == "__main__":
    sys.exit(main())
