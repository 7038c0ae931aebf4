#pragma once

#include <QImage>
#include <QMainWindow>
#include <QWidget>
#include <functional>

#include "common/ui_services.h"
#include "heightmodels/raster_model.h"
#include "treematch/results.h"
#include "ui/shell/control_array.h"
#include "ui/shell/drawing_surface.h"
#include "ui/shell/run_command.h"

namespace quorv::ui::treematch {

inline constexpr const char* kResultsCaption = "Matching results";

// One panel of the results window: a picture the window draws on.
class ResultPanel : public QWidget, public shell::DrawingSurface {
  Q_OBJECT
 public:
  explicit ResultPanel(int index, QWidget* parent);
  // A white picture of the panel's size with the steps carried out on it.
  void Draw(const overlay::DrawOps& ops);
  const QImage& Picture() const { return Drawing(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// What the results window shows: the tables, the plot and the raster DEM, read at each "Show
// Results".
struct ResultsSource {
  const quorv::treematch::MatchResults* results = nullptr;
  quorv::treematch::PlotCircle plot;
  const quorv::heightmodels::RasterHeightModels* models = nullptr;
};

// The matching-results window: six panels comparing the plot's trees with the tree tops found.
class Form6 : public QMainWindow {
  Q_OBJECT
 public:
  Form6(shell::CommandRunner& runner, common::UiServices& ui, std::function<ResultsSource()> source,
        QWidget* parent);

  // Lays the panels out for the window's inner size and draws all six.
  void Show_Results_Click();
  void Close_Click();

  // The inner area the layout is computed from (below the menu bar).
  QWidget* Inner() const { return centralWidget(); }
  quorv::treematch::ResultsLayout Layout() const { return layout_; }

  shell::ControlArray<ResultPanel*, 6> Picture1{};

 private:
  shell::CommandRunner& runner_;
  common::UiServices& ui_;
  std::function<ResultsSource()> source_;
  quorv::treematch::ResultsLayout layout_;
};

}  // namespace quorv::ui::treematch
