#!/usr/bin/env bash
# The structure rules of the source tree, run as a test:
#   - a core (every folder of src/ except src/ui and src/app) includes no Qt header and no
#     window code (ui/, app/);
#   - processEvents is called in one place only, in src/ui/shell;
#   - no source file exceeds 1,500 lines;
#   - every menu item a handler is wired to (Connect, ConnectStateItem) is in the menu tree,
#     and its handler is the item's name followed by _Click.
# Each failure is printed with its fix. New folders below src/ are cores unless they are
# one of the window folders above, so they are checked without an edit here.
#
# Usage: check_layout.sh SOURCE_DIR
set -uo pipefail

root=${1:?usage: check_layout.sh SOURCE_DIR}
cd "$root" || exit 2

readonly kMaxLines=1500
readonly kMenuTree=src/ui/shell/menu_tree.cpp
failures=0

fail() {  # where, what, fix
  printf 'FAIL %s: %s\n     fix: %s\n' "$1" "$2" "$3"
  failures=$((failures + 1))
}

source_files() {  # the C++ sources below the given folders
  find "$@" -type d -name 'build*' -prune -o -type f \
    \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) -print 2>/dev/null | sort
}

is_window_code() {
  case "$1" in
    src/ui/* | src/app/*) return 0 ;;
    *) return 1 ;;
  esac
}

# ---- Cores: no Qt, no window code ----
core_count=0
while IFS= read -r file; do
  is_window_code "$file" && continue
  core_count=$((core_count + 1))
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    fail "$file:${hit%%:*}" "a core includes a Qt header: ${hit#*:}" \
      "keep the core free of Qt: move the Qt part into src/ui and let the core take and return plain C++ types"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Qt[A-Za-z0-9_]*/|Q[A-Za-z0-9_]*[>"])' "$file")
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    fail "$file:${hit%%:*}" "a core includes window code: ${hit#*:}" \
      "a core never calls up into the windows: make the call between Form1 members in a src/ui file, or move the shared piece down into a core"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](ui|app)/' "$file")
done < <(source_files src)
if ((core_count == 0)); then
  fail src "found no core sources to check" "run the check with the source folder of the project as its argument"
fi

# ---- processEvents: one place, in the shell of the window layer ----
mapfile -t pumps < <(grep -rnE --include='*.cpp' --include='*.h' 'processEvents[[:space:]]*\(' src | sort)
shell_pumps=0
for hit in "${pumps[@]}"; do
  case "$hit" in src/ui/shell/*) shell_pumps=$((shell_pumps + 1)) ;; esac
done
for hit in "${pumps[@]}"; do
  where=${hit%%:*}:$(cut -d: -f2 <<<"$hit")
  case "$hit" in
    src/ui/shell/*) ((shell_pumps > 1)) || continue ;;
  esac
  fail "$where" "processEvents is called outside its one place" \
    "repaint during long work through Form1::LetPaintsThrough (the one place, user input excluded); any other event loop lets a command run inside another"
done

# ---- File length ----
while IFS= read -r file; do
  lines=$(wc -l <"$file")
  if ((lines > kMaxLines)); then
    fail "$file" "$lines lines, more than $kMaxLines" \
      "split it by subject: a window's handlers into one form1_<subsystem>.cpp per subsystem, a core into files of one subject each (tests likewise)"
  fi
done < <(source_files src tests tools bench)

# ---- Wired menu items against the menu tree ----
# The items (not sub-menus) of the tree: {parent, "name", "caption", "shortcut", false, ...}.
declare -A menu_items=()
if [ -f "$kMenuTree" ]; then
  while IFS= read -r name; do
    menu_items[$name]=1
  done < <(tr '\n' ' ' <"$kMenuTree" |
    grep -oE '\{[[:space:]]*(nullptr|"[A-Za-z0-9_]*")[[:space:]]*,[[:space:]]*"[A-Za-z0-9_]+"[[:space:]]*,[[:space:]]*"([^"\\]|\\.)*"[[:space:]]*,[[:space:]]*"[^"]*"[[:space:]]*,[[:space:]]*false' |
    sed -E 's/^\{[^,]*,[[:space:]]*"([A-Za-z0-9_]+)".*/\1/')
fi
if ((${#menu_items[@]} == 0)); then
  fail "$kMenuTree" "found no menu items" \
    "the menu tree moved or changed its form: point kMenuTree and its pattern in tests/layout/check_layout.sh at it"
fi

wired_count=0
while IFS= read -r file; do
  while IFS= read -r call; do
    [ -n "$call" ] || continue
    wired_count=$((wired_count + 1))
    name=$(sed -E 's/^[^"]*"([A-Za-z0-9_]+)".*/\1/' <<<"$call")
    handler=$(sed -E 's/.*::([A-Za-z0-9_]+)$/\1/' <<<"$call")
    line=$(grep -nF "\"$name\"" "$file" | head -n 1 | cut -d: -f1)
    if [ -z "${menu_items[$name]:-}" ]; then
      fail "$file:$line" "$handler is wired to \"$name\", which the menu tree has no item of" \
        "add the item to kMenuTree in $kMenuTree, or correct the name in the connect call"
    elif [ "$handler" != "${name}_Click" ]; then
      fail "$file:$line" "the item \"$name\" is wired to $handler" "wire it to ${name}_Click, its own handler"
    fi
  done < <(tr '\n' ' ' <"$file" |
    grep -oE '\bConnect[A-Za-z]*[[:space:]]*\([[:space:]]*"[A-Za-z0-9_]+"[[:space:]]*,[[:space:]]*&[A-Za-z0-9_]+::[A-Za-z0-9_]+')
done < <(source_files src)
if ((wired_count == 0)); then
  fail src "found no wired menu items" \
    "the wiring changed its form: update the Connect pattern in tests/layout/check_layout.sh"
fi

echo "layout: $core_count core files, ${#pumps[@]} processEvents call(s), $wired_count wired items checked"
if ((failures > 0)); then
  echo "layout: $failures failure(s)"
  exit 1
fi
echo "layout: all rules hold"
