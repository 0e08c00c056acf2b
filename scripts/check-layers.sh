#!/usr/bin/env bash
# Fails when a folder of the library includes a folder above it in the layer order (the
# README's Layout section): every upward include is forbidden; a lower layer reaches up
# through a virtual or an interface that the higher layer implements.
#
# Beside that, three counts of how much the folders still reach past their place, each
# held to a ceiling in scripts/layer-ceilings.txt that only goes down (see the counts
# below): the entries of the hook tables, the forward declarations of a higher folder's
# classes in a lower folder, and the pairs of folders on one floor that include each
# other. A count above its ceiling fails, and so does one below it (lower the ceiling) and
# a ceiling above main's.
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

failed=0
for folder in "${!layer[@]}"; do
    [ -d "$folder" ] || continue
    while IFS=: read -r file _ included; do
        target=${included%%/*}
        [ -n "${layer[$target]:-}" ] || continue
        if (( layer[$target] > layer[$folder] )); then
            echo "layer check: $file includes $included ($target sits above $folder)"
            failed=1
        fi
    done < <(grep -rnoE '^#include "[a-z]+/[^"]+"' --include='*.h' --include='*.cpp' "$folder" |
             sed -E 's/#include "([^"]+)"/\1/')
done

# --- the three counts ---
# Library sources: headers and sources of the layered folders, tests and benchmarks aside.
mapfile -t sources < <(for folder in "${!layer[@]}"; do
    [ -d "$folder" ] && find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \)
done | sort)

# Hook-table entries: a hook table is a struct whose name ends in "Hooks", opened at the
# start of a line ("struct NameHooks {") and closed by the first "};" at the start of a
# line; an entry is a member declared as a function pointer, counted once by its "(*name)("
# however many lines its declaration takes.
hookEntries=$(awk '
    /^struct [A-Za-z_][A-Za-z0-9_]*Hooks( final)? *\{/ { inTable = 1; next }
    inTable && /^\};/ { inTable = 0; next }
    inTable && /\(\*[A-Za-z_][A-Za-z0-9_]*\) *\(/ { ++entries }
    END { print entries + 0 }' "${sources[@]}")

# Upward forward declarations: "class Name;" or "struct Name;" at the start of a line (a
# namespace-level declaration) in a folder below the folder where Name is defined. A
# definition is a line that starts with "class Name" or "struct Name" (after an optional
# one-line template head) and goes on with anything but ";" ("{", ":", "final", a template
# argument list or the end of the line); a name's folder is that of its definition. Names
# defined nowhere in the library count for no folder.
declare -A home=()
while IFS=$'\t' read -r name file; do
    home[$name]=${file%%/*}
done < <(grep -HE '^(template *<[^>]*> *)?(class|struct) [A-Za-z_][A-Za-z0-9_]*([ {:<]|$)' "${sources[@]}" |
         sed -E 's/^([^:]+):(template *<[^>]*> *)?(class|struct) ([A-Za-z_][A-Za-z0-9_]*).*/\4\t\1/')
upwardDeclarations=0
while IFS=$'\t' read -r name file; do
    folder=${file%%/*}
    definedIn=${home[$name]:-}
    if [ -n "$definedIn" ] && (( layer[$definedIn] > layer[$folder] )); then
        upwardDeclarations=$((upwardDeclarations + 1))
    fi
done < <(grep -HE '^(class|struct) [A-Za-z_][A-Za-z0-9_]*;' "${sources[@]}" |
         sed -E 's/^([^:]+):(class|struct) ([A-Za-z_][A-Za-z0-9_]*);.*/\3\t\1/')

# Pairs of folders on one floor that include each other: what both use belongs below them
# (a building's shared parts in entities/parts/), not in one of the two.
declare -A includes=()
for folder in "${!layer[@]}"; do
    [ -d "$folder" ] || continue
    while read -r target; do
        includes[$folder/$target]=1
    done < <(grep -rhoE '^#include "[a-z]+/' --include='*.h' --include='*.cpp' "$folder" |
             sed -E 's/#include "([a-z]+)\//\1/' | sort -u)
done
samefloorPairs=0
for pair in "${!includes[@]}"; do
    a=${pair%%/*}
    b=${pair#*/}
    if [[ "$a" < "$b" ]] && [ -n "${layer[$b]:-}" ] && (( layer[$a] == layer[$b] )) && [ -n "${includes[$b/$a]:-}" ]; then
        samefloorPairs=$((samefloorPairs + 1))
    fi
done

ceilings=scripts/layer-ceilings.txt
mainCeilings=$(git show main:"$ceilings" 2>/dev/null || true)
checkCeiling() {
    local key=$1 count=$2 what=$3 ceiling mainCeiling
    ceiling=$(awk -v key="$key" '$1 == key { print $2 }' "$ceilings")
    if [ -z "$ceiling" ]; then
        echo "layer check: $ceilings has no ceiling for $key"
        failed=1
        return
    fi
    if (( count > ceiling )); then
        echo "layer check: $count $what, above the ceiling of $ceiling in $ceilings: reach up through a virtual or an interface instead"
        failed=1
    elif (( count < ceiling )); then
        echo "layer check: $count $what, below the ceiling of $ceiling: lower $key in $ceilings to $count"
        failed=1
    fi
    mainCeiling=$(awk -v key="$key" '$1 == key { print $2 }' <<<"$mainCeilings")
    if [ -n "$mainCeiling" ] && (( ceiling > mainCeiling )); then
        echo "layer check: the ceiling of $key ($ceiling) is above main's ($mainCeiling): it only goes down"
        failed=1
    fi
}
checkCeiling hook-entries "$hookEntries" "entries in hook tables"
checkCeiling upward-forward-declarations "$upwardDeclarations" "forward declarations of a higher folder's classes"
checkCeiling same-floor-pairs "$samefloorPairs" "pairs of folders on one floor that include each other"

if [ $failed -ne 0 ]; then
    echo "layer check failed: the order of the layers is in README.md (Layout)"
    exit 1
fi
echo "layer check: no folder includes a folder above it; $hookEntries hook-table entries," \
     "$upwardDeclarations upward forward declarations and $samefloorPairs same-floor pairs, at their ceilings"
