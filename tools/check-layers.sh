#!/usr/bin/env bash
# Checks that the game's folders depend only downward. Every `#include "game/<folder>/..."` in
# src/game/<from>/ must name a folder at or below <from> in ORDER (siblings on one line may not
# include each other), every game folder must be in ORDER, and the platform layer must not
# include the game at all. Prints each offending file and line; exits 1 if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# From the bottom up; folders on one line share a level.
ORDER=(
  "core"
  "body"
  "health"
  "weapons"
  "ai"
  "ragdoll"
  "player"
  "modes"
  "lan touch"
  "shell"
)

declare -A LEVEL
for i in "${!ORDER[@]}"; do
  for folder in ${ORDER[$i]}; do LEVEL[$folder]=$i; done
done

bad=0
for dir in src/game/*/; do
  folder=$(basename "$dir")
  if [ -z "${LEVEL[$folder]:-}" ]; then
    echo "src/game/$folder: folder is not in the layer order (tools/check-layers.sh)"
    bad=1
  fi
done

while IFS=: read -r file line text; do
  from=$(echo "$file" | cut -d/ -f3)
  to=$(echo "$text" | sed -E 's#.*"game/([a-z_]+)/.*#\1#')
  [ "$from" = "$to" ] && continue
  [ -z "${LEVEL[$from]:-}" ] && continue
  if [ -z "${LEVEL[$to]:-}" ]; then
    echo "$file:$line: includes game/$to, a folder not in the layer order"
    bad=1
  elif [ "${LEVEL[$to]}" -ge "${LEVEL[$from]}" ]; then
    echo "$file:$line: $from includes game/$to, which is not below it"
    bad=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"game/' src/game || true)

while IFS=: read -r file line text; do
  echo "$file:$line: the platform layer includes the game"
  bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"game/' src/platform || true)

if [ "$bad" -ne 0 ]; then
  echo "check-layers: includes point up the layer order (see ARCHITECTURE.md, \"Game layers\")"
  exit 1
fi
echo "check-layers: every include points down"
