#!/usr/bin/env bash
# The structure checks catch each kind of violation: a small tree that keeps every rule passes,
# and each planted violation makes the check fail with its own message.
# Usage: check_layout_test.sh PATH_TO_check_layout.sh
set -uo pipefail

check=$(realpath "${1:?usage: check_layout_test.sh PATH_TO_check_layout.sh}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src/ui/shell" "$work/tree/src/ui/viewer" "$work/tree/src/viewer" "$work/tree/src/laser" \
    "$work/tree/src/app" "$work/tree/tests"
  cd "$work/tree" || exit 2
  cat >src/ui/shell/menu_tree.cpp <<'EOF'
constexpr MenuEntry kMenuTree[] = {
    {nullptr, "File", "File", "", true, true, false},
    {"File", "Open_it", "Open, then close", "Ctrl+O", false, true, false},
    {"File", "Wrap_me",
     "Caption on its own line", "", false, true, true},
};
EOF
  cat >src/ui/shell/form1.cpp <<'EOF'
#include <QApplication>
void Form1::LetPaintsThrough() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
EOF
  cat >src/ui/shell/ui_text.h <<'EOF'
#include <QString>
inline QString Text(const std::string& text) { return QString::fromStdString(text); }
EOF
  cat >src/ui/viewer/form1_viewer.cpp <<'EOF'
#include <QAction>
#include "ui/shell/form1.h"
void Form1::ConnectViewerHandlers() {
  Connect("Open_it", &Form1::Open_it_Click);
  ConnectStateItem("Wrap_me",
                   &Form1::Wrap_me_Click);
}
EOF
  printf '#include <vector>\n#include "common/errors.h"\n' >src/viewer/core.h
  # Includes down the floors: the laser core on the viewer, and on numlib through its kernels.
  printf '#include "viewer/core.h"\n#include <kernels/triangulation.h>\n#include "laser/tiles.h"\n' >src/laser/tiles.cpp
  printf '#include <QApplication>\nint main() {}\n' >src/app/main.cpp
  printf 'add_library(viewer STATIC core.cpp)\n' >src/viewer/CMakeLists.txt
}

expect() {  # pass|fail, what the output must hold, case name
  local want=$1 text=$2 name=$3 output rc
  output=$(bash "$check" "$work/tree" 2>&1)
  rc=$?
  if [ "$want" = pass ] && ((rc != 0)); then
    printf 'FAILED %s: the check failed a tree that keeps the rules:\n%s\n' "$name" "$output"
    failures=$((failures + 1))
  elif [ "$want" = fail ] && { ((rc == 0)) || ! grep -qF -- "$text" <<<"$output"; }; then
    printf 'FAILED %s: expected a failure saying "%s", got (exit %d):\n%s\n' "$name" "$text" "$rc" "$output"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

make_tree
expect pass "" "a tree that keeps every rule"

make_tree
printf '#include <QString>\n' >>src/viewer/core.h
expect fail "src/viewer/core.h:3: a core includes a Qt header" "Qt header in a core"

make_tree
printf '#include <QtCore/QVector>\n' >>src/viewer/core.h
expect fail "a core includes a Qt header: #include <QtCore/QVector>" "Qt module header in a core"

make_tree
printf '#include "ui/viewer/form1_viewer.h"\n' >>src/viewer/core.h
expect fail "a core includes window code" "a core including ui code"

make_tree
printf '#include "ui/shell/form1.h"\n' >>src/viewer/core.h
expect fail "a core includes window code" "a core including shell code"

make_tree
printf '#include "laser/tiles.h"\n' >>src/viewer/core.h
expect fail "src/viewer/core.h:3: viewer includes laser, which is not below it" "a core including a core above it"

make_tree
printf '#include <heightmodels/raster_model.h>\n' >>src/viewer/core.h
expect fail "viewer includes heightmodels, which is not below it" "a core including a core on its own floor"

make_tree
mkdir -p src/common && printf '#include "kernels/triangulation.h"\n' >src/common/paths.h
expect fail "src/common/paths.h:1: common includes numlib, which is not below it" "numlib's kernels above common"

make_tree
mkdir -p src/stereo && printf '#include "common/errors.h"\n' >src/stereo/pair.h
expect fail "src/stereo: the core stereo stands on no floor" "a new core folder"

make_tree
printf 'void Show() { label->setText(QString::fromStdString(core_text)); }\n' >>src/ui/viewer/form1_viewer.cpp
expect fail "src/ui/viewer/form1_viewer.cpp:8: QString::fromStdString outside the text helper" \
  "core text converted outside the text helper"

make_tree
printf 'void F() { qApp->processEvents(); }\n' >>src/ui/viewer/form1_viewer.cpp
expect fail "src/ui/viewer/form1_viewer.cpp:8: processEvents is called outside its one place" \
  "processEvents in a ui file"

# The long-command helper builds the hooks; a window that builds its own is caught.
make_tree
printf 'common::Progress ProgressShownIn(Form1& form) {\n  common::Progress progress;\n  progress.status = Show;\n  return progress;\n}\n' \
  >src/ui/shell/long_command.cpp
printf 'namespace quorv::ui::viewer {\nvoid R() { RunLongCommand(form, LongCommandView().StatusIn(Shown::kLabel2), Work); }\n}\n' \
  >>src/ui/viewer/form1_viewer.cpp
expect pass "" "progress hooks built by the long-command helper"

make_tree
printf 'common::Progress StatusProgress(Form1& form);\n' >>src/ui/viewer/form1_viewer.cpp
expect fail "src/ui/viewer/form1_viewer.cpp:8: a window builds progress hooks by hand" "a window's own progress adapter"

make_tree
printf 'void P(common::Progress& p) {\n  p.let_events_through = [] {};\n}\n' >>src/ui/viewer/form1_viewer.cpp
expect fail "src/ui/viewer/form1_viewer.cpp:9: a window builds progress hooks by hand" "a progress hook set by a window"

# Menu items: the main window's from the tree, a secondary window's through the helper.
make_tree
printf 'connect(action, &QAction::triggered, this, [this] { Run(handler); });\n' >src/ui/shell/window_menu.h
printf 'connect(&ItemToWire(name), &QAction::triggered, this, [this] {});\n' >>src/ui/shell/form1.cpp
expect pass "" "menu items wired by the menu tree and the window-menu helper"

make_tree
mkdir -p src/ui/products
printf 'void F() {\n  connect(open, &QAction::triggered, this, [this] { Open_Click(); });\n}\n' >src/ui/products/form8.cpp
expect fail "src/ui/products/form8.cpp:2: a menu item is wired by hand" "a secondary window wiring its own item"

# Files are written through common's writer; numlib's file kernels keep their own.
make_tree
mkdir -p src/common src/numlib/kernels
printf 'int fd = ::open(name, O_WRONLY | O_CREAT, 0666);\n' >src/common/file_writing.cpp
printf 'int fd = ::open(name, O_RDWR | O_CREAT, 0644);\n' >src/numlib/kernels/files.cpp
printf '// std::ofstream is not used here\n' >>src/viewer/core.h
expect pass "" "files written by common and numlib's file kernels"

make_tree
printf 'void Save() { std::ofstream out(file); }\n' >>src/viewer/core.h
expect fail "src/viewer/core.h:3: a file is written outside the writer of src/common" "a stream written by a core"

make_tree
printf 'bool S(const QImage& i) { return i.save(name, "BMP"); }\n' >>src/ui/viewer/form1_viewer.cpp
expect fail "src/ui/viewer/form1_viewer.cpp:8: a file is written outside the writer of src/common" \
  "a picture saved to a file by a window"

make_tree
mkdir -p src/common
printf "header[0] = 'B';\nheader[1] = 'M';\n" >src/common/bmp.cpp
expect pass "" "the bitmap header in its one place"

make_tree
printf "const char kSignature[] = {'B', 'M'};\n" >>src/viewer/core.h
expect fail "src/viewer/core.h:3: a bitmap header ('B', 'M') is encoded outside" "a bitmap header of its own"

make_tree
printf 'void G() { QCoreApplication::processEvents(); }\n' >>src/ui/shell/form1.cpp
expect fail "processEvents is called outside its one place" "a second processEvents in the shell"

make_tree
seq 1501 >tests/long_test.cpp
expect fail "tests/long_test.cpp: 1501 lines, more than 1500" "a test file over 1,500 lines"

make_tree
seq 1500 >tests/long_test.cpp
expect pass "" "a file of exactly 1,500 lines"

make_tree
sed -i 's/Connect("Open_it"/Connect("Open_It"/' src/ui/viewer/form1_viewer.cpp
expect fail 'Open_it_Click is wired to "Open_It", which the menu tree has no item of' "a mistyped item name"

make_tree
sed -i 's/Connect("Open_it"/Connect("File"/' src/ui/viewer/form1_viewer.cpp
expect fail '"File", which the menu tree has no item of' "a sub-menu is no item"

make_tree
sed -i 's/&Form1::Wrap_me_Click/\&Form1::Open_it_Click/' src/ui/viewer/form1_viewer.cpp
expect fail 'the item "Wrap_me" is wired to Open_it_Click' "an item wired to another item's handler"

make_tree
rm src/ui/shell/menu_tree.cpp
expect fail "found no menu items" "no menu tree"

# The window folders' namespaces: each folder declares its names in quorv::ui::<folder>; its
# quorv::shell blocks only define Form1's members, other namespaces' blocks only forward-declare.
folder_tree() {
  make_tree
  mkdir -p src/ui/products
  cat >src/ui/products/form1_products.cpp <<'EOF'
namespace quorv::ui::products {
namespace {

struct PairRound {
  int round = 0;  // a { in a comment
};

}  // namespace
}  // namespace quorv::ui::products

namespace quorv::shell {

using ui::products::PairRound;

ui::products::Form8* Form1::MapWindow() const { return form8_; }

void Form1::Open_Map_Window_Click() {
  if (!form8_) form8_ = new ui::products::Form8(runner_, ui_, session_.map, this);
}

}  // namespace quorv::shell
EOF
  cat >src/ui/products/form8.h <<'EOF'
class QAction;
namespace quorv::shell {
class TileView;
}
namespace quorv::products {
struct MapWindow;
}

namespace quorv::ui::products {

inline constexpr const char* kMapCaption = "{ Quorvelt MAP window";
class Form8 : public QMainWindow {
  Q_OBJECT
};

}  // namespace quorv::ui::products
EOF
  printf 'namespace quorv::shell {\nstruct Seams {\n  int seam = 0;\n};\n}  // namespace quorv::shell\n' >src/ui/shell/seams.h
}

folder_tree
expect pass "" "window folders in namespaces of their own"

folder_tree
sed -i 's/^using ui::products::PairRound;$/struct PairRound {};/' src/ui/products/form1_products.cpp
expect fail "src/ui/products/form1_products.cpp:13: the quorv::shell block holds more than Form1's members: struct PairRound" \
  "a helper left in the quorv::shell block"

folder_tree
printf 'namespace quorv::shell {\nusing ui::products::Form8;\n}\n' >src/ui/products/ortho_prompts.h
expect fail "src/ui/products/ortho_prompts.h:1: the file opens quorv::shell but defines no member of Form1 there" \
  "a quorv::shell block without a Form1 member"

folder_tree
sed -i 's/^namespace quorv::ui::products {$/namespace quorv::ui::viewer {/' src/ui/products/form8.h
expect fail "src/ui/products/form8.h:9: namespace quorv::ui::viewer is opened outside its folder" \
  "another folder's namespace"

folder_tree
printf 'namespace {\nint Round() { return 1; }\n}  // namespace\n' >>src/ui/products/form1_products.cpp
expect fail "src/ui/products/form1_products.cpp:22: an anonymous namespace outside quorv::ui::products" \
  "helpers in an anonymous namespace of the top level"

folder_tree
printf 'namespace quorv::products {\ninline int Round() { return 1; }\n}\n' >>src/ui/products/form8.h
expect fail "src/ui/products/form8.h:18: the quorv::products block declares more than forward declarations: inline int Round()" \
  "a definition in a core's namespace"

folder_tree
printf 'int Round() { return 1; }\n' >>src/ui/products/form8.h
expect fail "src/ui/products/form8.h:17: the file's top level declares more than forward declarations: int Round()" \
  "a helper at the top level"

if ((failures > 0)); then
  echo "layout check test: $failures case(s) failed"
  exit 1
fi
echo "layout check test: all cases hold"
