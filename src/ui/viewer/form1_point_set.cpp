// The point-set plot: the points of the point-data file dotted into every tile.
#include <QLabel>
#include <optional>
#include <string>

#include "common/file_writing.h"
#include "common/text_items.h"
#include "heightmodels/raster_model.h"
#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"
#include "viewer/point_set_plot.h"

namespace quorv::shell {
void Form1::Plot_Point_Set_Click() { PlotPointSetFile(); }

// Draws the points and writes a trace of the plotting. Trouble with single lines or with the trace
// does not stop the drawing; it is gathered into one status text at the end.
void Form1::PlotPointSetFile() {
  const std::string path = session_.options.PointDataPath;
  const common::ProgramFileText file = common::ReadProgramFile(path);
  if (!file.content) {
    Label10->setText(Text("Cannot plot the point set: cannot read " + path + ": " + file.problem));
    return;
  }
  // Unreadable lines are counted by the parser and not treated as an error, so the other points
  // still reach the tiles.
  const viewer::PointSet set = viewer::ParsePointSet(*file.content);
  const auto ground = [this](double x, double y) {
    return heightmodels::GetRasterDemZ(session_.height_models, x, y);
  };
  const viewer::PointSetPlot plot = viewer::PlotPointSet(
      set, ground, session_.images, session_.view.TileRecords, session_.options.IncludeTreeNumbers);
  // No returned value means that the trace was written.
  const bool traced = !common::WriteProgramLines(viewer::kPointSetTraceFile, plot.trace_lines);
  DrawOnTiles(plot.ops);

  std::string status;
  if (set.unreadable_lines > 0) {
    status = common::SkippedLinesMessage(set.unreadable_lines, path, set.first_unreadable_line);
  }
  if (!traced) {
    // The separator is added only after an earlier part. With skipped lines and a failed trace the
    // label reads as two parts joined by "; ", and with a failed trace alone it starts at "cannot
    // write".
    if (!status.empty()) status += "; ";
    status += "cannot write " + std::string(viewer::kPointSetTraceFile);
  }
  if (!status.empty()) Label10->setText(Text(status));
}

}  // namespace quorv::shell
