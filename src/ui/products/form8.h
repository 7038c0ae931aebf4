#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QRadioButton>
#include <QWidget>

#include "common/ui_services.h"
#include "products/map_view.h"
#include "ui/shell/run_command.h"

namespace quorv::shell {
class TileView;
}

namespace quorv::ui::products {

inline constexpr const char* kMapCaption = "Quorvelt MAP window";
inline constexpr const char* kMapCursorFile = "c:\\data\\CROSS03.CUR";

// The map window: a georeferenced colour raster map browsed at a zoom that Ctrl halves and
// Shift doubles on a click, with the ground position under the pointer. The open map and its view
// live in the session (`map`), so they outlast the window.
class Form8 : public QMainWindow {
  Q_OBJECT
 public:
  Form8(shell::CommandRunner& runner, common::UiServices& ui, quorv::products::MapWindow& map,
        QWidget* parent);

  void Form_Load();
  void Form_Resize();
  void Open_a_Map_Click();
  void Exit_Map_Window_Click();
  // Positions are picture pixels, shift the program's code (1 Shift, 2 Ctrl, 4 Alt).
  void Picture1_MouseDown(int button, int shift, double x, double y);
  void Picture1_MouseMove(int button, int shift, double x, double y);

  // The inner area the picture is fitted to (below the menu bar, above the labels).
  QWidget* Inner() const { return centralWidget(); }

  shell::TileView* Picture1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QRadioButton* Option1 = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Renders the view into the bitmap file and shows that file; a message when it cannot.
  void ShowView();

  shell::CommandRunner& runner_;
  common::UiServices& ui_;
  quorv::products::MapWindow& map_;
};

}  // namespace quorv::ui::products
