#!/usr/bin/env bash
# The structure rules of the source tree, run as a test:
#   - a core (every folder of src/ except src/ui and src/app) includes no Qt header and no
#     window code (ui/, app/);
#   - a core includes only the cores on the floors below its own (kFloors);
#   - processEvents is called in one place only, in src/ui/shell;
#   - core text becomes a QString in one place only, the text helper (kTextHelper);
#   - no source file exceeds 1,500 lines;
#   - files are written in one place, the writer of src/common (numlib's file kernels keep their
#     own, as the library's exported behaviour); a bitmap header ('B', 'M') is encoded only by
#     common's bitmap header (kBmpHeader);
#   - every menu item a handler is wired to (Connect, ConnectStateItem) is in the menu tree,
#     and its handler is the item's name followed by _Click;
#   - a window builds no progress hooks of its own: long commands run through the one helper
#     (kLongCommand), which shows their progress and their closing messages;
#   - menu items are wired in two places only: the main window's from the menu tree (kMainMenu),
#     a secondary window's through the one helper (kWindowMenu).
#   - a file of a window folder (src/ui/<folder>, all but the shell) declares its names in
#     quorv::ui::<folder>; it opens quorv::shell only to define Form1's members.
# Each failure is printed with its fix. Every rule reads the files in one pass (a few processes
# in all, none per file), so the check takes a moment however large the tree grows.
#
# Usage: check_layout.sh SOURCE_DIR
set -uo pipefail

root=${1:?usage: check_layout.sh SOURCE_DIR}
cd "$root" || exit 2

readonly kMaxLines=1500
readonly kMenuTree=src/ui/shell/menu_tree.cpp
readonly kTextHelper=src/ui/shell/ui_text.h
readonly kLongCommand=src/ui/shell/long_command.cpp
readonly kMainMenu=src/ui/shell/form1.cpp
readonly kWindowMenu=src/ui/shell/window_menu.h
readonly kBmpHeader=src/common/bmp.cpp
# The floors of the cores, lowest first: a core may include the cores on the floors below its
# own, never one on its own floor or above. (The loader stands on numlib, whose export list it
# binds; overlay on photogrammetry, whose records its tile records carry.) The window layer
# (src/ui) and the program (src/app) stand above them all.
readonly -a kFloors=(
  "common"
  "numlib"
  "calcclient"
  "photogrammetry"
  "overlay"
  "heightmodels viewer"
  "surfacematch treematch laser products"
  "session"
)
failures=0

fail() {  # where, what, fix
  printf 'FAIL %s: %s\n     fix: %s\n' "$1" "$2" "$3"
  failures=$((failures + 1))
}

declare -A floor_of=()
for ((level = 0; level < ${#kFloors[@]}; ++level)); do
  for core in ${kFloors[level]}; do floor_of[$core]=$level; done
done
floors_text=$(printf '%s; ' "${kFloors[@]}")
floors_text=${floors_text%; }

# The core an include names: its first folder (numlib's kernels and its public header count
# as numlib); empty when it names none.
included_core() {
  local path=$1
  case "$path" in
    kernels/* | quorvcalc.h | quorvcalc_exports.def) included=numlib ;;
    */*) included=${path%%/*} ;;
    *) included="" ;;
  esac
}

# ---- The files, found once ----
mapfile -t all_files < <(find src tests tools bench -type d -name 'build*' -prune -o -type f \
  \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) -print 2>/dev/null | sort)
src_files=()
core_files=()
for file in "${all_files[@]}"; do
  case "$file" in
    src/ui/* | src/app/*) src_files+=("$file") ;;
    src/*)
      src_files+=("$file")
      core_files+=("$file")
      ;;
  esac
done
if ((${#core_files[@]} == 0)); then
  fail src "found no core sources to check" "run the check with the source folder of the project as its argument"
fi

# ---- Cores: no Qt, no window code, only the cores below ----
declare -A unplaced=()
include_count=0
if ((${#core_files[@]} > 0)); then
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    text=${rest#*:}
    text=${text#"${text%%[![:space:]]*}"}
    [[ $text =~ [\<\"]([^\>\"]+)[\>\"] ]] || continue
    path=${BASH_REMATCH[1]}
    include_count=$((include_count + 1))
    if [[ $path =~ ^Qt[A-Za-z0-9_]*/ || $path =~ ^Q[A-Za-z0-9_]*$ ]]; then
      fail "$file:$line" "a core includes a Qt header: $text" \
        "keep the core free of Qt: move the Qt part into src/ui and let the core take and return plain C++ types"
      continue
    fi
    if [[ $path == ui/* || $path == app/* ]]; then
      fail "$file:$line" "a core includes window code: $text" \
        "a core never calls up into the windows: make the call between Form1 members in a src/ui file, or move the shared piece down into a core"
      continue
    fi
    own=${file#src/}
    own=${own%%/*}
    included_core "$path"
    [ -n "$included" ] && [ "$included" != "$own" ] && [ -n "${floor_of[$included]:-}" ] || continue
    if [ -z "${floor_of[$own]:-}" ]; then
      unplaced[$own]=1
    elif ((floor_of[$included] >= floor_of[$own])); then
      fail "$file:$line" "$own includes $included, which is not below it: $text" \
        "a core uses only the cores on the floors below its own ($floors_text): move the shared piece down into a lower core, or make the call between Form1 members in a src/ui file"
    fi
  done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${core_files[@]}")
fi
for file in "${core_files[@]}"; do
  own=${file#src/}
  own=${own%%/*}
  [ -n "${floor_of[$own]:-}" ] || unplaced[$own]=1
done
for own in $(printf '%s\n' "${!unplaced[@]}" | sort); do
  fail "src/$own" "the core $own stands on no floor" \
    "add it to kFloors in tests/layout/check_layout.sh, on the floor above the highest core it includes"
done

# ---- processEvents: one place, in the shell of the window layer ----
mapfile -t pumps < <(grep -rnE --include='*.cpp' --include='*.h' 'processEvents[[:space:]]*\(' src | sort)
shell_pumps=0
for hit in "${pumps[@]}"; do
  case "$hit" in src/ui/shell/*) shell_pumps=$((shell_pumps + 1)) ;; esac
done
for hit in "${pumps[@]}"; do
  rest=${hit#*:}
  where=${hit%%:*}:${rest%%:*}
  case "$hit" in
    src/ui/shell/*) ((shell_pumps > 1)) || continue ;;
  esac
  fail "$where" "processEvents is called outside its one place" \
    "repaint during long work through Form1::LetPaintsThrough (the one place, user input excluded); any other event loop lets a command run inside another"
done

# ---- Core text to QString: one place, the text helper ----
if ((${#src_files[@]} > 0)); then
  while IFS= read -r hit; do
    file=${hit%%:*}
    [ "$file" = "$kTextHelper" ] && continue
    rest=${hit#*:}
    fail "$file:${rest%%:*}" "QString::fromStdString outside the text helper" \
      "show core text through Text() of $kTextHelper, the one conversion of the windows"
  done < <(grep -nHF 'QString::fromStdString' "${src_files[@]}")
fi

# ---- Long commands: one window side ----
# A Progress declared (a variable, a function returning one) or a hook assigned by hand.
ui_files=()
for file in "${src_files[@]}"; do
  case "$file" in src/ui/*) ui_files+=("$file") ;; esac
done
if ((${#ui_files[@]} > 0)); then
  while IFS= read -r hit; do
    file=${hit%%:*}
    [ "$file" = "$kLongCommand" ] && continue
    rest=${hit#*:}
    fail "$file:${rest%%:*}" "a window builds progress hooks by hand" \
      "run the core's call through RunLongCommand of ${kLongCommand%.cpp}.h: it shows the progress (caption, status line, Label2) and the closing messages once the wait has ended"
  done < <(grep -nHE 'common::Progress[[:space:]]+[A-Za-z_]|[A-Za-z0-9_)]\.(advanced|status|let_events_through|stop_requested)[[:space:]]*=[^=]' "${ui_files[@]}")

  # ---- Menu items: wired in two places ----
  while IFS= read -r hit; do
    file=${hit%%:*}
    [ "$file" = "$kMainMenu" ] || [ "$file" = "$kWindowMenu" ] && continue
    rest=${hit#*:}
    fail "$file:${rest%%:*}" "a menu item is wired by hand" \
      "add a secondary window's items with AddWindowMenuItem of $kWindowMenu (its handler runs through the command runner); the main window's come from the menu tree (Form1::Connect)"
  done < <(grep -nHF 'QAction::triggered' "${ui_files[@]}")
fi

# ---- Namespaces of the window folders: each folder its own ----
# A file of src/ui/<folder> (all but the shell) declares its names in quorv::ui::<folder>, nested
# namespaces included. The one other block it may open is quorv::shell, and there only to define
# Form1's members (C++ wants them in a namespace around the class), with the using-declarations
# they need; a block of any other namespace, and the file's top level, only forward-declare.
# Each top-level declaration of such a block is read up to its first '{' or ';' outside
# parentheses (strings and comments left out) and sorted: a forward declaration, a
# using-declaration, a definition of a Form1 member (its declarator Form1::Name), or anything else.
ui_folder_files=()
for file in "${ui_files[@]}"; do
  case "$file" in src/ui/shell/*) ;; src/ui/*/*) ui_folder_files+=("$file") ;; esac
done
if ((${#ui_folder_files[@]} > 0)); then
  while IFS=$'\t' read -r where kind block own detail; do
    case "$kind" in
      foreign-ui)
        fail "$where" "namespace $block is opened outside its folder" \
          "a file of src/ui/${own##*::} declares its names in $own: move the file to src/ui/${block##*::}, or the names into $own" ;;
      top-anonymous)
        fail "$where" "an anonymous namespace outside $own" \
          "put the file's helpers in $own: namespace $own { namespace { ... } }; the Form1 members that use them name them with using-declarations" ;;
      shell-other)
        fail "$where" "the quorv::shell block holds more than Form1's members: $detail" \
          "move it into namespace $own; quorv::shell keeps only the definitions of Form1's members and the using-declarations they need" ;;
      shell-no-member)
        fail "$where" "the file opens quorv::shell but defines no member of Form1 there" \
          "declare the names in $own and take the quorv::shell block away" ;;
      other)
        [ "$block" = top-level ] && block="file's top level" || block="$block block"
        fail "$where" "the $block declares more than forward declarations: $detail" \
          "declare it in namespace $own; a file of src/ui/${own##*::} only forward-declares in other namespaces" ;;
    esac
  done < <(awk '
    function classify(head, closer) {
      gsub(/[[:space:]]+/, " ", head)
      sub(/^ /, "", head)
      sub(/ $/, "", head)
      if (closer == ";" && head ~ /^using /) return "using"
      if (closer == ";" && head ~ /^(template ?<[^>]*> ?)?(class|struct|union|enum( class| struct)?) [A-Za-z0-9_]+( ?: ?[A-Za-z0-9_:]+)?$/) return "forward"
      if (head ~ /(^|[[:space:]*:])Form1::~?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(\(|=|$)/) return "form1"
      return "other"
    }
    function report(kind, line, detail) {
      sub(/[[:space:]]+$/, "", detail)
      if (detail == "namespace") detail = "namespace { ... }"
      if (length(detail) > 60) detail = substr(detail, 1, 57) "..."
      printf "%s:%d\t%s\t%s\t%s\t%s\n", FILENAME, line, kind, (!in_block ? "top-level" : block == "" ? "anonymous" : block), own, detail
    }
    function block_ends() {
      if (block == "quorv::shell" && members == 0 && usings + others > 0) report("shell-no-member", block_line, "")
      block = ""; in_block = 0; skip = 0
    }
    FNR == 1 {
      split(FILENAME, part, "/")
      own = "quorv::ui::" part[3]
      depth = 0; in_block = 0; block = ""; head = ""; parens = 0; in_comment = 0; skip = 0
    }
    {
      text = $0
      if (in_comment) {
        if (!sub(/^.*\*\//, "", text)) next
        in_comment = 0
      }
      gsub(/\/\*([^*]|\*[^\/])*\*\//, " ", text)
      if (match(text, /\/\*/)) { text = substr(text, 1, RSTART - 1); in_comment = 1 }
      gsub(/\\\\/, "", text)
      gsub(/"([^"\\]|\\.)*"/, "\"\"", text)
      gsub(/'"'"'([^'"'"'\\]|\\.)+'"'"'/, "0", text)
      sub(/\/\/.*/, "", text)
      if (text ~ /^[[:space:]]*#/) next
      if (depth == 0 && match(text, /^[[:space:]]*namespace[[:space:]]*[A-Za-z0-9_:]*[[:space:]]*\{/)) {
        block = substr(text, RSTART, RLENGTH)
        sub(/^[[:space:]]*namespace[[:space:]]*/, "", block)
        sub(/[[:space:]]*\{$/, "", block)
        in_block = 1; block_line = FNR; members = 0; usings = 0; others = 0; skip = 0
        if (block == "") { report("top-anonymous", FNR, ""); skip = 1 }
        else if (block == own) skip = 1
        else if (block ~ /^quorv::ui(::|$)/) { report("foreign-ui", FNR, ""); skip = 1 }
        text = substr(text, RSTART + RLENGTH)
        depth = 1
      }
      item_depth = in_block ? 1 : 0
      for (k = 1; k <= length(text); ++k) {
        c = substr(text, k, 1)
        if (depth == item_depth && !skip) {
          if (c == "(") parens++
          else if (c == ")") parens--
          if (parens <= 0 && (c == "{" || c == ";")) {
            if (head != "") {
              kind = classify(head, c)
              if (kind == "form1") members++
              else if (kind == "using") usings++
              else if (kind != "forward") others++
              if (block == "quorv::shell" && kind == "other") report("shell-other", head_line, head)
              else if (!in_block && kind != "forward" && kind != "form1") report("other", head_line, head)
              else if (in_block && block != "quorv::shell" && kind != "forward") report("other", head_line, head)
            }
            head = ""
            parens = 0
          } else if (c != "}" && (head != "" || c !~ /[[:space:]]/)) {
            if (head == "") head_line = FNR
            head = head c
          }
        }
        if (c == "{") depth++
        else if (c == "}") {
          depth--
          if (depth == 0 && in_block) { block_ends(); head = "" }
        }
      }
      if (depth == item_depth && head != "") head = head " "
    }
  ' "${ui_folder_files[@]}")
fi

# ---- File length ----
if ((${#all_files[@]} > 0)); then
  while read -r lines file; do
    [ -n "$file" ] && [ -f "$file" ] || continue
    if ((lines > kMaxLines)); then
      fail "$file" "$lines lines, more than $kMaxLines" \
        "split it by subject: a window's handlers into one form1_<subsystem>.cpp per subsystem, a core into files of one subject each (tests likewise)"
    fi
  done < <(wc -l -- "${all_files[@]}")
fi

# ---- Files written in one place: the writer of src/common ----
# A stream, a C file or a descriptor opened for writing, or a picture saved to a named file,
# anywhere in src/ or tools/ but common and numlib's file kernels.
readonly kWriting='std::[a-z_]*ofstream|std::fstream|[^A-Za-z0-9_]f(d)?open[[:space:]]*\(|O_(WRONLY|RDWR|CREAT|APPEND|TRUNC)|[^A-Za-z0-9_]creat[[:space:]]*\(|QSaveFile|QFile[^D].*(WriteOnly|ReadWrite|Append)|\.save[[:space:]]*\([[:space:]]*[^&[:space:])]'
mapfile -t writer_files < <(printf '%s\n' "${all_files[@]}" | grep -E '^(src|tools)/' |
  grep -vE '^src/common/|^src/numlib/kernels/files\.cpp$')
if ((${#writer_files[@]} > 0)); then
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    text=${rest#*:}
    [[ $text =~ ^[[:space:]]*// ]] && continue
    fail "$file:${rest%%:*}" "a file is written outside the writer of src/common" \
      "write through src/common/file_writing.h (WriteFile, WriteProgramFile, TextFileWriter, Replacement), which refuses FIFOs and devices and never leaves a product half written"
  done < <(grep -nHE "$kWriting" "${writer_files[@]}")
fi

# ---- The bitmap header: encoded in one place ----
if ((${#all_files[@]} > 0)); then
  while IFS= read -r hit; do
    file=${hit%%:*}
    [ "$file" = "$kBmpHeader" ] && continue
    rest=${hit#*:}
    text=${rest#*:}
    [[ $text =~ ^[[:space:]]*// ]] && continue
    fail "$file:${rest%%:*}" "a bitmap header ('B', 'M') is encoded outside $kBmpHeader" \
      "take the header from Bmp24Header or GreyBmp8Header of src/common/bmp.h"
  done < <(printf '%s\n' "${all_files[@]}" | grep -E '^(src|tools)/' | tr '\n' '\0' |
    xargs -0 -r grep -nHE "'B'[^;]*;[^']*'M'|'B'[[:space:]]*,[[:space:]]*'M'|\"BM\"" 2>/dev/null)
fi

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

# The first line of the file's lines (in `file_lines`) that holds the text.
line_of() {
  local k
  for ((k = 0; k < ${#file_lines[@]}; ++k)); do
    if [[ ${file_lines[k]} == *"$1"* ]]; then
      echo $((k + 1))
      return
    fi
  done
}

readonly kWired='(^|[^A-Za-z0-9_])Connect[A-Za-z]*[[:space:]]*\([[:space:]]*"([A-Za-z0-9_]+)"[[:space:]]*,[[:space:]]*&[A-Za-z0-9_]+::([A-Za-z0-9_]+)'
wired_count=0
mapfile -t wiring_files < <(if ((${#src_files[@]} > 0)); then grep -lE 'Connect[A-Za-z]*[[:space:]]*\(' "${src_files[@]}"; fi)
for file in "${wiring_files[@]}"; do
  mapfile -t file_lines <"$file"
  text="${file_lines[*]}"
  while [[ $text =~ $kWired ]]; do
    text=${text#*"${BASH_REMATCH[0]}"}
    name=${BASH_REMATCH[2]}
    handler=${BASH_REMATCH[3]}
    wired_count=$((wired_count + 1))
    if [ -z "${menu_items[$name]:-}" ]; then
      fail "$file:$(line_of "\"$name\"")" "$handler is wired to \"$name\", which the menu tree has no item of" \
        "add the item to kMenuTree in $kMenuTree, or correct the name in the connect call"
    elif [ "$handler" != "${name}_Click" ]; then
      fail "$file:$(line_of "\"$name\"")" "the item \"$name\" is wired to $handler" \
        "wire it to ${name}_Click, its own handler"
    fi
  done
done
if ((wired_count == 0)); then
  fail src "found no wired menu items" \
    "the wiring changed its form: update the Connect pattern in tests/layout/check_layout.sh"
fi

echo "layout: ${#core_files[@]} core files ($include_count includes), ${#pumps[@]} processEvents call(s)," \
  "$wired_count wired items checked"
if ((failures > 0)); then
  echo "layout: $failures failure(s)"
  exit 1
fi
echo "layout: all rules hold"
