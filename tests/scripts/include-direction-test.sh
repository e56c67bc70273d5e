#!/bin/bash
# The rooms under app/ include one way, each only rooms before it in ROOMS: a file that includes a room after its
# own fails here, with the lines that do. An include is resolved as the compiler would (from the file's folder,
# then from the source root), so a relative path counts as the room it reaches.
set -u
root="${1:?usage: include-direction-test.sh <source root>}"
exec python3 - "$root" <<'PYTHON'
import os
import re
import sys

root = os.path.realpath(sys.argv[1])
# In order: a room may include those before it, never those after.
ROOMS = ["app/text", "app/control/gate", "app/followup", "app/control/common", "app/control/document",
         "app/control/sending", "app/control/incoming", "app/control", "app/application"]
include = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')


def room_of(path):
    """The room a path under the root belongs to: the longest room folder that holds it."""
    relative = os.path.relpath(path, root)
    best = None
    for index, room in enumerate(ROOMS):
        if relative == room or relative.startswith(room + "/"):
            if best is None or len(room) > len(ROOMS[best]):
                best = index
    return best


for room in ROOMS:
    if not os.path.isdir(os.path.join(root, room)):
        print("no %s under %s" % (room, root))
        sys.exit(1)

failed = False
for folder, _, files in os.walk(os.path.join(root, "app")):
    for name in files:
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(folder, name)
        own = room_of(path)
        if own is None:
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                found = include.match(line)
                if not found:
                    continue
                target = found.group(1)
                candidates = [os.path.join(folder, target), os.path.join(root, target)]
                resolved = next((os.path.realpath(c) for c in candidates if os.path.exists(c)), None)
                if resolved is None:
                    continue
                theirs = room_of(resolved)
                if theirs is not None and theirs > own:
                    print("%s includes %s (%s, after %s):\n%s:%d: %s" %
                          (ROOMS[own], ROOMS[theirs], target, ROOMS[own], os.path.relpath(path, root), number,
                           line.strip()))
                    failed = True
sys.exit(1 if failed else 0)
PYTHON
