#!/usr/bin/env bash
# Checks that includes point only downward between the rooms of the source tree, and prints every
# include that points up or sideways; exit status 1 when there is one.
#
#   suite/runtime < suite/dialogue < suite/store < suite/xtal, suite/plot < suite/editor < programs/velnor
#   launcher/form < launcher
#   uninstaller/support < uninstaller/window < uninstaller
#
# suite/xtal and suite/plot stand side by side: neither includes the other. The three groups
# (suite and velnor, the launcher, the uninstaller) include nothing of each other. A room may
# include its own headers. tests/ and bench/ may include anything and are not checked.
set -euo pipefail
cd "$(dirname "$0")/.."

# The room of a path inside the tree into the variable room, longest prefix first; empty when the
# path lies in no room.
room_of() {
  case $1 in
    suite/runtime/*) room=suite/runtime ;;
    suite/dialogue/*) room=suite/dialogue ;;
    suite/store/*) room=suite/store ;;
    suite/xtal/*) room=suite/xtal ;;
    suite/plot/*) room=suite/plot ;;
    suite/editor/*) room=suite/editor ;;
    programs/velnor/*) room=programs/velnor ;;
    launcher/form/*) room=launcher/form ;;
    launcher/*) room=launcher ;;
    uninstaller/support/*) room=uninstaller/support ;;
    uninstaller/window/*) room=uninstaller/window ;;
    uninstaller/*) room=uninstaller ;;
    *) room= ;;
  esac
}

# Group and level of a room: a room may include a room of its own group with a lower level.
declare -A group=(
  [suite/runtime]=suite [suite/dialogue]=suite [suite/store]=suite [suite/xtal]=suite
  [suite/plot]=suite [suite/editor]=suite [programs/velnor]=suite
  [launcher/form]=launcher [launcher]=launcher
  [uninstaller/support]=uninstaller [uninstaller/window]=uninstaller [uninstaller]=uninstaller
)
declare -A level=(
  [suite/runtime]=0 [suite/dialogue]=1 [suite/store]=2 [suite/xtal]=3 [suite/plot]=3
  [suite/editor]=4 [programs/velnor]=5
  [launcher/form]=0 [launcher]=1
  [uninstaller/support]=0 [uninstaller/window]=1 [uninstaller]=2
)

bad=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  [[ ${rest#*:} =~ \"([^\"]+)\" ]] && target=${BASH_REMATCH[1]}
  # A name of the including file's own folder is written without its path.
  [ -e "${file%/*}/$target" ] && target="${file%/*}/$target"
  room_of "$file"
  from=$room
  room_of "$target"
  to=$room
  [ -n "$to" ] || continue  # outside the rooms: system and library headers
  [ "$from" = "$to" ] && continue
  if [ "${group[$from]}" = "${group[$to]}" ] && ((level[$to] < level[$from])); then
    continue
  fi
  echo "$file:$line: $from includes $target ($to)" >&2
  bad=1
done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' --include='*.rc' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' suite programs launcher uninstaller)

if ((bad)); then
  echo "Includes must point down: see tools/check-includes.sh for the order of the rooms." >&2
  exit 1
fi
echo "Includes point down."
