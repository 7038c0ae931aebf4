/*
 * Draws the matching results as six square panels in a window of their own. "Show Results"
 * computes a layout from the inner area, places the panels, asks the source function for the
 * current tables, plot and height models, and passes each panel its drawing steps. A panel carries
 * the steps out on a stored picture, and painting only copies that picture to the screen. Resizing
 * the window therefore does not rearrange the panels until "Show Results" is chosen again.
 */
#include "ui/treematch/form6.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>
#include <span>
#include <utility>

#include "photogrammetry/matrix.h"
#include "ui/shell/window_menu.h"

namespace quorv::ui::treematch {

using shell::AddWindowMenuItem;
using shell::ApplyDrawOps;
using shell::CommandRunner;
using shell::DrawingSurface;

ResultPanel::ResultPanel(int index, QWidget* parent)
    : QWidget(parent),
      DrawingSurface(
          Positions::kAsGiven, {}, [this] { update(); }, QGuiApplication::font().family()) {
  setObjectName(QString("Picture1_%1").arg(index));
}

void ResultPanel::Draw(const overlay::DrawOps& ops) {
  QImage picture(size(), QImage::Format_RGB32);
  // A new QImage has undefined pixels, so it is filled before the steps are drawn.
  picture.fill(Qt::white);
  SetDrawing(std::move(picture));
  DrawingSurface* const self = this;
  // ApplyDrawOps takes a row of surfaces; this panel is passed as a row of one.
  ApplyDrawOps(ops, std::span(&self, 1));
}

void ResultPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.drawImage(0, 0, Picture());
  painter.setPen(Qt::black);
  // With a one-pixel pen drawRect reaches one pixel past the rectangle's width and height, so
  // without the adjustment the right and bottom edges would be cut off.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

Form6::Form6(CommandRunner& runner, common::UiServices& ui, std::function<ResultsSource()> source,
             QWidget* parent)
    : QMainWindow(parent, Qt::Window), runner_(runner), ui_(ui), source_(std::move(source)) {
  // Closing destroys the window, so a plain pointer kept to it would dangle afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("Form6");
  setWindowTitle(kResultsCaption);
  QMenu* menu = menuBar()->addMenu("Window");
  menu->setObjectName("Window");
  AddWindowMenuItem<Form6>(menu, runner_, *this,
                           {"Show_Results", "Show Results", &Form6::Show_Results_Click});
  AddWindowMenuItem<Form6>(menu, runner_, *this, {"Close", "Close", &Form6::Close_Click});

  auto* inner = new QWidget(this);
  inner->setObjectName("Inner");
  setCentralWidget(inner);
  // The panels' design places, until the first "Show Results".
  const int lefts[] = {91, 196, 301};
  for (int k = 0; k < 6; ++k) {
    Picture1[k] = new ResultPanel(k, inner);
    // k % 3 gives the column and k < 3 the row: panel 4 stands at left 196, top 168.
    Picture1[k]->setGeometry(lefts[k % 3], k < 3 ? 91 : 168, 71, 57);
  }
  // The layout's sizes describe the area below the menu bar, so the bar's height is added to both.
  const int menu_height = menuBar()->sizeHint().height();
  setMinimumSize(quorv::treematch::kResultsMinimumWidth,
                 quorv::treematch::kResultsMinimumHeight + menu_height);
  resize(quorv::treematch::kResultsInnerWidth, quorv::treematch::kResultsInnerHeight + menu_height);
}

void Form6::Show_Results_Click() {
  layout_ = quorv::treematch::ComputeResultsLayout(Inner()->width(), Inner()->height());
  for (int k = 0; k < 6; ++k) {
    const quorv::treematch::PanelPlace place = quorv::treematch::PanelPlacement(layout_, k);
    Picture1[k]->setGeometry(place.left, place.top, place.size, place.size);
  }
  // A missing source function or a null pointer falls back to the empty tables and models below,
  // so the drawing gets valid references.
  const ResultsSource source = source_ ? source_() : ResultsSource{};
  const quorv::treematch::MatchResults none;
  const quorv::heightmodels::RasterHeightModels no_models;
  const std::array<quorv::treematch::PanelDrawing, 6> panels =
      quorv::treematch::DrawResultPanels(layout_, source.plot, source.results ? *source.results : none,
                                         source.models ? *source.models : no_models);
  // The flag gathers the panels' refusals, so six refusals still give one message, after the
  // drawing.
  bool sqrt_refused = false;
  for (int k = 0; k < 6; ++k) {
    Picture1[k]->Draw(panels[static_cast<std::size_t>(k)].ops);
    sqrt_refused = sqrt_refused || panels[static_cast<std::size_t>(k)].sqrt_refused;
  }
  if (sqrt_refused) ui_.Message(quorv::photogrammetry::kNegativeSqrtMessage);
}

void Form6::Close_Click() { close(); }

}  // namespace quorv::ui::treematch
