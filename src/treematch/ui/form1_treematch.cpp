// The tree-top matching chain of the main window's "Image matching" menu.
#include <QLineEdit>
#include <QString>
#include <optional>

#include "shell/form1.h"
#include "treematch/parameters.h"
#include "treematch/state.h"

namespace quorv::shell {
namespace {

// Ties the main window to the plot-centre read and to the parameter text boxes. The read needs a
// valid 3D solution and passes its position, with the session's tree_match state, to
// ReadPlotCentre. ReadParameterBox turns the text of one box into a number.
constexpr const char* kNeedSolution = "Need a 3D solution!";

}  // namespace

void Form1::ConnectTreeMatchHandlers() {
  Connect("Read_plot_center_data", &Form1::Read_plot_center_data_Click);
}

std::optional<double> Form1::ReadParameterBox(treematch::Parameter parameter) {
  // Each enumerator needs its own case: there is no default, and box is dereferenced right after
  // the switch.
  QLineEdit* box = nullptr;
  switch (parameter) {
    case treematch::Parameter::r:
      box = Text4;
      break;
    case treematch::Parameter::Tw:
      box = Text5;
      break;
    case treematch::Parameter::Zd:
      box = Text6;
      break;
    case treematch::Parameter::EZA:
      box = Text7;
      break;
    case treematch::Parameter::fHDOM:
      box = Text8;
      break;
    case treematch::Parameter::Hlow:
      box = Text9;
      break;
    case treematch::Parameter::XYt:
      box = Text2;
      break;
    case treematch::Parameter::Rl:
      box = Text3;
      break;
    case treematch::Parameter::Mesh:
      box = Text10;
      break;
  }
  const treematch::ParameterValue read = treematch::ReadParameter(parameter, box->text().toStdString());
  // The refusal is shown here, so a caller that gets no value need only stop.
  if (!read.value) ui_.Message(read.message);
  return read.value;
}

void Form1::Read_plot_center_data_Click() {
  if (!session_.solution.SolutionValid) {
    ui_.Message(kNeedSolution);
    return;
  }
  treematch::ReadPlotCentre(session_.tree_match, session_.solution.SolutionXYZ);
}

}  // namespace quorv::shell
