// Drives the real main window to the picture in the README: the sample scene's (made first,
// the full one, or the small one when QUORV_SHOT_SMALL is set) first five images centred on a
// tree top that all of them see, the tree top clicked in three views (each click draws the
// epipolar line in the other views) and intersected (its mark in every view). Dialogs are
// answered from a script, so nothing waits for a user. When the window is ready it writes
// "ready" to the file named by its first argument and stays open until it is killed or its
// second argument (seconds) ends. A developer tool for scripts/screenshot, not part of the
// program.
#include <QAction>
#include <QApplication>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "common/file_writing.h"
#include "common/paths.h"
#include "common/ui_services.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"
#include "scene/scene.h"
#include "ui/shell/application.h"
#include "ui/shell/form1.h"

namespace {

using quorv::common::MessageAnswer;
using quorv::common::MessageButtons;

// Answers every dialog from the script; a message is printed and taken as OK.
class ScriptedUi : public quorv::common::UiServices {
 public:
  std::deque<std::filesystem::path> files;
  std::deque<std::string> inputs;

  MessageAnswer Message(std::string_view text, std::string_view title, MessageButtons /*buttons*/) override {
    std::fprintf(stderr, "message (%.*s): %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    return MessageAnswer::Ok;
  }
  std::optional<std::string> Input(std::string_view /*prompt*/, std::string_view /*title*/,
                                   std::string_view default_text) override {
    if (inputs.empty()) return std::string(default_text);
    std::string answer = inputs.front();
    inputs.pop_front();
    return answer;
  }
  std::optional<std::filesystem::path> OpenFile(std::string_view /*title*/, std::string_view /*filter*/,
                                                const std::filesystem::path& /*start_folder*/) override {
    if (files.empty()) return std::nullopt;
    std::filesystem::path chosen = files.front();
    files.pop_front();
    return chosen;
  }
  std::optional<std::filesystem::path> SaveFile(std::string_view title, std::string_view filter,
                                                const std::filesystem::path& start_folder) override {
    return OpenFile(title, filter, start_folder);
  }
  void Beep(int /*frequency_hz*/, int /*duration_ms*/) override {}
  void SetWaitCursor(bool /*waiting*/) override {}
  void SetClipboardText(std::string_view /*text*/) override {}
};

constexpr int kViews = 5;

// Tile position of a ground point in view i.
quorv::photogrammetry::XyRecord TilePosition(quorv::shell::Application& app, int i,
                                             const quorv::scene::TruthPoint& point) {
  const auto slot = static_cast<std::size_t>(i);
  const quorv::session::Session& s = app.session();
  const auto pixel = quorv::photogrammetry::ProjectToPixel(
      s.images.ImageRecords[slot], s.images.RotationMatrices[slot], point.X, point.Y, point.Z);
  if (!pixel) return {-1e9, -1e9};
  return quorv::overlay::TilePositionOfPixel(s.view.TileRecords[slot], s.images.ImageRecords[slot], pixel->X,
                                             pixel->Y);
}

// How far inside view i the point lies (negative outside).
double Inside(quorv::shell::Application& app, int i, const quorv::scene::TruthPoint& point) {
  const quorv::photogrammetry::XyRecord at = TilePosition(app, i, point);
  const double edge = app.session().view.TileSize - 1.0;
  return std::min({at.X, at.Y, edge - at.X, edge - at.Y});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s READY_FILE [SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string ready_file = argv[1];
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
  QApplication qt(argc, argv);

  // The scene below the data root: made when it is not there yet.
  quorv::scene::SceneOptions options;
  options.small = std::getenv("QUORV_SHOT_SMALL") != nullptr;
  options.root = quorv::common::DataRoot();
  const quorv::scene::SceneTruth truth = quorv::scene::MakeScene(options);

  auto scripted = std::make_unique<ScriptedUi>();
  ScriptedUi& ui = *scripted;
  quorv::shell::Application app(std::move(scripted));
  app.Main();
  quorv::shell::Form1& form = app.MainWindow();

  QTimer::singleShot(1500, &form, [&] {
    for (int k = 0; k < kViews && k < static_cast<int>(truth.header_files.size()); ++k) {
      ui.files.push_back(truth.header_files[static_cast<std::size_t>(k)]);
      form.MenuAction("Add_images_to_set")->trigger();
    }
    ui.files.push_back(truth.dem_header);
    ui.inputs.push_back("0");
    form.MenuAction("Add_height_Model")->trigger();
    form.MenuAction("Reset_Point_Solution")->trigger();
    form.MenuAction("Center_to_xyz_click")->trigger();
  });
  QTimer::singleShot(4000, &form, [&] {
    // The tree top that lies deepest inside the view that sees it least, typed in as the
    // solution and every view centred on it.
    const auto least = [&](const quorv::scene::TruthPoint& tree) {
      double margin = 1e9;
      for (int i = 0; i < app.session().images.ImageCount; ++i) {
        margin = std::min(margin, Inside(app, i, tree));
      }
      return margin;
    };
    if (truth.tree_tops.empty()) return;
    const quorv::scene::TruthPoint* tree = &truth.tree_tops.front();
    for (const quorv::scene::TruthPoint& candidate : truth.tree_tops) {
      if (least(candidate) > least(*tree)) tree = &candidate;
    }
    for (const double value : {tree->X, tree->Y, tree->Z}) {
      ui.inputs.push_back(QString::number(value, 'f', 3).toStdString());
    }
    form.MenuAction("Set_3D_solution")->trigger();
    form.MenuAction("Center_to_xyz_click")->trigger();
    // Clicked in three views: each click draws its epipolar line in the other views; the
    // intersection marks the point in all of them.
    for (int i = 0; i < std::min<int>(3, app.session().images.ImageCount); ++i) {
      const quorv::photogrammetry::XyRecord at = TilePosition(app, i, *tree);
      form.Picture1_MouseDown(i, 1, 0, at.X, at.Y);
    }
    form.MenuAction("Point_Intersection")->trigger();
  });
  QTimer::singleShot(6000, &form, [&] { quorv::common::WriteFile(ready_file, std::string_view("ready\n")); });
  QTimer::singleShot(6000 + 1000 * seconds, &qt, &QApplication::quit);
  return QApplication::exec();
}
