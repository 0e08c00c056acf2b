#!/usr/bin/env bash
# Fails when a folder of the library includes a folder above it in the layer order (the
# README's Layout section), unless scripts/layer-allow-list.txt names that include. An
# entry that is no longer needed fails too, and so does one that main's list does not
# have: the list only shrinks.
set -euo pipefail
cd "$(dirname "$0")/.."

# A folder may include its own layer and the layers below it.
declare -A layer=(
    [foundation]=0
    [templates]=1
    [items]=2 [world]=2
    [entities]=3
    [buildings]=4
    [belts]=5 [production]=5 [power]=5 [fluids]=5 [logistics]=5 [transport]=5 [progression]=5 [savegame]=5
    [tools]=5
    [simulation]=6
    [exports]=7
)
allowList=scripts/layer-allow-list.txt

declare -A allowed=()
while read -r file header _; do
    [[ -z "$file" || "$file" == \#* ]] && continue
    allowed["$file $header"]=unused
done <"$allowList"

failed=0
for folder in "${!layer[@]}"; do
    [ -d "$folder" ] || continue
    while IFS=: read -r file _ included; do
        target=${included%%/*}
        [ -n "${layer[$target]:-}" ] || continue
        if (( layer[$target] > layer[$folder] )); then
            if [ -n "${allowed["$file $included"]:-}" ]; then
                allowed["$file $included"]=used
            else
                echo "layer check: $file includes $included ($target sits above $folder)"
                failed=1
            fi
        fi
    done < <(grep -rnoE '^#include "[a-z]+/[^"]+"' --include='*.h' --include='*.cpp' "$folder" |
             sed -E 's/#include "([^"]+)"/\1/')
done

for entry in "${!allowed[@]}"; do
    if [ "${allowed[$entry]}" = unused ]; then
        echo "layer check: '$entry' is on $allowList but no longer included: remove the entry"
        failed=1
    fi
done

# Entries may go, never come: compare with main's list where there is one.
if mainList=$(git show main:"$allowList" 2>/dev/null); then
    while read -r file header _; do
        [[ -z "$file" || "$file" == \#* ]] && continue
        if ! grep -qE "^$file $header( |$)" <<<"$mainList"; then
            echo "layer check: '$file $header' is not on main's $allowList: the list only shrinks"
            failed=1
        fi
    done <"$allowList"
fi

if [ $failed -ne 0 ]; then
    echo "layer check failed: the order and what removes each allowed include are in README.md (Layout)"
    exit 1
fi
echo "layer check: no folder includes a folder above it"
