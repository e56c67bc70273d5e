#!/bin/bash
# The rooms under app/ include one way: app/text, then app/followup, then app/control. A file that includes a room
# above its own fails here, with the lines that do.
set -u
root="${1:?usage: include-direction-test.sh <source root>}"
failed=0
check() {
    local room="$1" above="$2"
    local found
    found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]${above}/" "$root/$room" --include='*.h' --include='*.cpp')
    if [ -n "$found" ]; then
        echo "$room includes $above:"
        echo "$found"
        failed=1
    fi
}
for room in app/text app/followup; do
    [ -d "$root/$room" ] || { echo "no $room under $root"; exit 1; }
done
check app/text app/followup
check app/text app/control
check app/followup app/control
exit $failed
