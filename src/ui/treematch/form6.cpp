#include "ui/treematch/form6.h"

#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "photogrammetry/matrix.h"
#include "ui/shell/ui_text.h"

namespace quorv::shell {

namespace {

QColor PanelColour(const photogrammetry::RgbColour& colour) {
  return QColor(colour.red, colour.green, colour.blue);
}

// A whole pixel of a panel position; positions far outside the panel are kept within reach of
// the painter's integers (nothing of them shows).
double PanelPixel(double value) { return std::clamp(value, -1e6, 1e6); }

}  // namespace

ResultPanel::ResultPanel(int index, QWidget* parent) : QWidget(parent) {
  setObjectName(QString("Picture1_%1").arg(index));
}

void ResultPanel::Draw(const treematch::PanelDrawing& drawing) {
  picture_ = QImage(size(), QImage::Format_RGB32);
  picture_.fill(Qt::white);
  QPainter painter(&picture_);
  const double reach = 4.0 * std::max(width(), height());
  for (const treematch::PanelStep& step : drawing.steps) {
    const QColor colour = PanelColour(step.colour);
    const double x = PanelPixel(step.x), y = PanelPixel(step.y);
    switch (step.kind) {
      case treematch::PanelStep::Kind::Line: {
        if (step.x == step.x2 && step.y == step.y2) break;  // no length, nothing to see
        QPen pen(colour);
        pen.setWidth(step.width);
        painter.setPen(pen);
        painter.drawLine(QPointF(x, y), QPointF(PanelPixel(step.x2), PanelPixel(step.y2)));
        break;
      }
      case treematch::PanelStep::Kind::Dot: {
        const int half = (step.width - 1) / 2;
        const QPoint at(static_cast<int>(std::floor(x + 0.5)), static_cast<int>(std::floor(y + 0.5)));
        painter.fillRect(at.x() - half, at.y() - half, step.width, step.width, colour);
        break;
      }
      case treematch::PanelStep::Kind::Circle: {
        const double radius = std::min(step.radius, reach);
        painter.setPen(QPen(colour, 1));
        painter.setBrush(step.filled ? QBrush(colour) : QBrush(Qt::NoBrush));
        painter.drawEllipse(QPointF(x, y), radius, radius);
        painter.setBrush(Qt::NoBrush);
        break;
      }
      case treematch::PanelStep::Kind::Text: {
        QFont font = painter.font();
        font.setPointSize(step.font_size);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(x, y, 4000.0, 400.0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                         Text(step.text));
        break;
      }
    }
  }
  update();
}

void ResultPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.drawImage(0, 0, picture_);
  painter.setPen(Qt::black);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

Form6::Form6(CommandRunner& runner, common::UiServices& ui, std::function<ResultsSource()> source,
             QWidget* parent)
    : QMainWindow(parent, Qt::Window), runner_(runner), ui_(ui), source_(std::move(source)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("Form6");
  setWindowTitle(kResultsCaption);
  QMenu* menu = menuBar()->addMenu("Window");
  menu->setObjectName("Window");
  QAction* show_results = menu->addAction("Show Results");
  show_results->setObjectName("Show_Results");
  QAction* close_item = menu->addAction("Close");
  close_item->setObjectName("Close");
  connect(show_results, &QAction::triggered, this, [this] { runner_.Run([this] { Show_Results_Click(); }); });
  connect(close_item, &QAction::triggered, this, [this] { runner_.Run([this] { Close_Click(); }); });

  auto* inner = new QWidget(this);
  inner->setObjectName("Inner");
  setCentralWidget(inner);
  // The panels' design places, until the first "Show Results".
  const int lefts[] = {91, 196, 301};
  for (int k = 0; k < 6; ++k) {
    Picture1[k] = new ResultPanel(k, inner);
    Picture1[k]->setGeometry(lefts[k % 3], k < 3 ? 91 : 168, 71, 57);
  }
  const int menu_height = menuBar()->sizeHint().height();
  setMinimumSize(treematch::kResultsMinimumWidth, treematch::kResultsMinimumHeight + menu_height);
  resize(treematch::kResultsInnerWidth, treematch::kResultsInnerHeight + menu_height);
}

void Form6::Show_Results_Click() {
  layout_ = treematch::ComputeResultsLayout(Inner()->width(), Inner()->height());
  for (int k = 0; k < 6; ++k) {
    const treematch::PanelPlace place = treematch::PanelPlacement(layout_, k);
    Picture1[k]->setGeometry(place.left, place.top, place.size, place.size);
  }
  const ResultsSource source = source_ ? source_() : ResultsSource{};
  const treematch::MatchResults none;
  const heightmodels::RasterHeightModels no_models;
  const std::array<treematch::PanelDrawing, 6> panels =
      treematch::DrawResultPanels(layout_, source.plot, source.results ? *source.results : none,
                                  source.models ? *source.models : no_models);
  bool sqrt_refused = false;
  for (int k = 0; k < 6; ++k) {
    Picture1[k]->Draw(panels[static_cast<std::size_t>(k)]);
    sqrt_refused = sqrt_refused || panels[static_cast<std::size_t>(k)].sqrt_refused;
  }
  if (sqrt_refused) ui_.Message(photogrammetry::kNegativeSqrtMessage);
}

void Form6::Close_Click() { close(); }

}  // namespace quorv::shell
