// The tree-top matching chain of the main window's "Image matching" menu.
#include <QImage>
#include <QLineEdit>
#include <QString>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/number_format.h"
#include "common/progress.h"
#include "common/refusal.h"
#include "common/text_items.h"
#include "heightmodels/raster_model.h"
#include "treematch/click_match.h"
#include "treematch/correlation_images.h"
#include "treematch/scaled_templates.h"
#include "treematch/templates.h"
#include "ui/shell/tile_view.h"
#include "viewer/image_store.h"

#include "session/session.h"
#include "treematch/parameters.h"
#include "treematch/state.h"
#include "ui/shell/form1.h"
#include "ui/shell/long_command.h"
#include "ui/shell/ui_text.h"
#include "ui/treematch/form6.h"
#include "ui/treematch/tree_top_matching.h"

namespace quorv::ui::treematch {

using quorv::photogrammetry::kMaxViews;
using shell::CommandRunner;
using shell::Form1;
using shell::Text;

namespace {

constexpr const char* kNeedSolution = "Need a 3D solution!";

// "0, 3 and 5" of image indices.
std::string ImageList(const std::vector<int>& images) {
  std::string text;
  for (std::size_t k = 0; k < images.size(); ++k) {
    // The separator goes in front of an item: for {0, 3, 5}, k = 1 adds ", " and k = 2, the last,
    // adds " and ". A pair gives "0 and 3", a single image just its number, and an empty list an
    // empty text.
    if (k > 0) text += k + 1 == images.size() ? " and " : ", ";
    text += std::to_string(images[k]);
  }
  return text;
}

// The problems, each on a line of its own.
std::string Lines(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) text += problem + "\n";
  return text;
}

// Ticks the boxes of views 0 .. count - 1 and shows at zoom 1 those whose observation boxes hold
// numbers; the others, returned, stay centred on the 3D solution.
std::vector<int> TickAndZoomViews(Form1& form, int count) {
  std::vector<int> no_observation;
  // Text1 holds two boxes for each view, x at 2 * i and y at 2 * i + 1, so view 3 owns boxes 6 and
  // 7. The view is ticked even if one of them holds no number. The caller keeps count within the
  // views that exist.
  for (int i = 0; i < count; ++i) {
    form.Check1[i]->setChecked(true);
    if (!common::ParseNumber(form.Text1[2 * i]->text().toStdString()) ||
        !common::ParseNumber(form.Text1[2 * i + 1]->text().toStdString())) {
      no_observation.push_back(i);
    } else {
      form.aZoom(i, 1.0, 1.0);
    }
  }
  return no_observation;
}

// The views left on the 3D solution, named; "" for none.
std::string NoObservationText(const std::vector<int>& no_observation) {
  if (no_observation.empty()) return "";
  return "Image(s) " + ImageList(no_observation) +
         " have no observation: their views were left centred on the 3D solution.";
}

// What went wrong in a template capture, each on a line, and the images without a template; ""
// for nothing.
std::string CaptureProblemText(const quorv::treematch::TemplateCaptureReport& report) {
  if (report.problems.empty()) return "";
  std::string text = Lines(report.problems);
  if (report.failed.empty()) {
    // Lines ends each problem with a newline, and no sentence follows here to need the last one.
    // The early return for no problems ensures that there is a character to remove.
    text.pop_back();  // only a file of the run could not be written
  } else {
    text += "No template for image(s) " + ImageList(report.failed) + ": untick them before the next steps.";
  }
  return text;
}

// Image i's correlation image computed, timed in the status line, its files written and its view
// made a correlation view showing it; a refusal is told and changes nothing. Whether some window
// under its template was flat.
bool ShowCorrelationImage(Form1& form, int i, const quorv::viewer::ImageStore& store) {
  session::Session& session = form.session();
  quorv::treematch::State& state = session.tree_match;
  const auto start = std::chrono::steady_clock::now();
  const common::OrRefusal<quorv::treematch::CorrelationImage> outcome =
      quorv::treematch::ComputeCorrelationImage(i, session.images, store, state.PlotCentre, state.PatchExtent,
                                                form.calc());
  if (!outcome) {
    form.ui().Message(outcome.reason());
    return false;
  }
  const quorv::treematch::CorrelationImage& image = *outcome;
  // Taken before the files are written, so the time shown covers the computation and not the disk.
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  form.Label10->setText(Text(common::FormatPattern(elapsed.count(), "#.00") +
                             " Seconds cross-corr for image: " + std::to_string(i)));
  form.runner().LetPaintsThrough();
  if (image.window_too_large) form.ui().Message("Pan window is too large");
  // The view becomes a correlation view only with its files: nothing changes without them.
  if (const std::optional<common::Refusal> refusal = quorv::treematch::WriteCorrelationFiles(image)) {
    form.ui().Message(refusal->reason);
    return false;
  }
  // From here on the tile counts as a correlation view, and the click and hover handlers convert
  // its positions through the saved tile and image records.
  quorv::treematch::EnterCorrelationView(state, session.view,
                                         session.images.ImageRecords[static_cast<std::size_t>(i)], image);
  QImage picture(image.width, image.height, QImage::Format_Grayscale8);
  // The rows are copied one at a time because QImage aligns each scan line to 4 bytes while
  // image.bytes is packed: a picture 101 wide has lines of 104 bytes, but its row 2 starts at byte
  // 202 of the source. The cast widens y before the multiplication, so the offset is not computed
  // in int.
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(image.bytes.begin() + static_cast<std::ptrdiff_t>(y) * image.width, image.width,
                picture.scanLine(y));
  }
  form.Picture1[i]->SetPicture(picture);
  // The refusals above return false as well, so false does not prove that a correlation image was
  // made.
  return image.flat;
}

}  // namespace

// Finds the main window's box for the parameter and leaves the range check to ReadParameter. The
// refusal is shown here, so callers simply return when they get no value. A new Parameter needs a
// case of its own, since box starts null and is used right after the switch.
std::optional<double> ReadParameterBox(Form1& form, quorv::treematch::Parameter parameter) {
  QLineEdit* box = nullptr;
  switch (parameter) {
    case quorv::treematch::Parameter::r:
      box = form.Text4;
      break;
    case quorv::treematch::Parameter::Tw:
      box = form.Text5;
      break;
    case quorv::treematch::Parameter::Zd:
      box = form.Text6;
      break;
    case quorv::treematch::Parameter::EZA:
      box = form.Text7;
      break;
    case quorv::treematch::Parameter::fHDOM:
      box = form.Text8;
      break;
    case quorv::treematch::Parameter::Hlow:
      box = form.Text9;
      break;
    case quorv::treematch::Parameter::XYt:
      box = form.Text2;
      break;
    case quorv::treematch::Parameter::Rl:
      box = form.Text3;
      break;
    case quorv::treematch::Parameter::Mesh:
      box = form.Text10;
      break;
  }
  const common::OrRefusal<double> read =
      quorv::treematch::ReadParameter(parameter, box->text().toStdString());
  if (!read) {
    form.ui().Message(read.reason());
    return std::nullopt;
  }
  return *read;
}

// Looks for a tree top along the ray of the observation in view Index. CandidatesOnRay supplies
// the points, MatchCandidates picks one with the scaled templates of the ticked images, and only
// then is the session's solution replaced; each earlier return leaves the solution as it was.
void MatchTreeTopAtClick(Form1& form, int Index) {
  session::Session& session = form.session();
  if (!session.solution.SolutionValid) {
    form.ui().Message(kNeedSolution);
    return;
  }
  const quorv::photogrammetry::ImageSet& images = session.images;
  const int count = std::min<int>(images.ImageCount, kMaxViews);
  if (Index < 0 || Index >= count) return;
  // A successful match writes its point back to SolutionXYZ, so the next click starts from the
  // height of the tree top found last.
  const double Z0 = session.solution.SolutionXYZ.Z;
  const std::optional<double> x = common::ParseNumber(form.Text1[2 * Index]->text().toStdString());
  const std::optional<double> y = common::ParseNumber(form.Text1[2 * Index + 1]->text().toStdString());
  // Boxes without numbers end the match without a message. ObservationClick fills them just before
  // it calls this.
  if (!x || !y) return;
  // Every selected image needs all its scaled templates before anything is matched.
  std::vector<quorv::treematch::MatchImage> selected;
  for (int i = 0; i < count; ++i) {
    if (form.Check1[i]->checkState() != Qt::Checked) continue;
    common::OrRefusal<std::vector<quorv::treematch::TemplateRaster>> read =
        quorv::treematch::ReadScaledTemplates(i);
    if (!read) {
      form.ui().Message("Image " + std::to_string(i) +
                        " has no scaled templates (run Resize_templates): " + read.reason());
      return;
    }
    // The image index is stored with the templates because unticked images are skipped: with
    // images 0 and 2 ticked, selected[1] is image 2.
    selected.push_back({i, std::move(read).value()});
  }
  const std::optional<std::vector<quorv::photogrammetry::XyzRecord>> candidates =
      quorv::treematch::CandidatesOnRay(images, Index, Z0, *x, *y);
  std::optional<quorv::treematch::ClickMatch> match;
  // With no candidates match stays empty, so that case ends in the same text as a search without a
  // hit. The long work and the image store last only as long as the matching.
  if (candidates) {
    CommandRunner::LongWork work(form.runner(), true);
    const quorv::viewer::ImageStore store(
        std::span(images.ImageRecords.data(), static_cast<std::size_t>(count)));
    match = quorv::treematch::MatchCandidates(images, store, selected, *candidates);
  }
  if (!match) {
    form.Label10->setText(Text(quorv::treematch::kNoMatchFound));
    return;
  }
  const quorv::photogrammetry::XyzRecord C = match->point;
  MatchScaledTemplatesInImage(form, 0, C);
  const double dem = quorv::heightmodels::GetRasterDemZ(session.height_models, C.X, C.Y);
  session.solution.SolutionXYZ = C;
  form.ShowSolutionLabels({common::FormatPattern(C.X, "0.00"), common::FormatPattern(C.Y, "0.00"),
                           common::FormatPattern(C.Z, "0.00")});
  std::string species;
  // The loop runs over the whole image count, not just the views shown. The species stays an empty
  // text unless some record has exactly two auxiliary entries, the second with code 3.
  for (int i = 0; i < images.ImageCount; ++i) {
    const quorv::photogrammetry::ImageRecord& record = images.ImageRecords[static_cast<std::size_t>(i)];
    if (record.AuxCount == 2 && record.AuxCode[1] == 3)
      species = std::to_string(form.GetSpeciesFromCheckBoxes());
  }
  form.Label10->setText(Text(quorv::treematch::MatchStatus(species, C.Z - dem, match->r)));
  // Reached only after a match; the returns above leave the flag as it was.
  session.modes.trees.MultiSizeMatchDone = true;
}

void MatchScaledTemplatesInImage(Form1& form, int i, const quorv::photogrammetry::XyzRecord& P) {
  // Without the header files nothing is drawn and nothing is said. The index i matters to this
  // check alone, as the marks are worked out from P with the whole image set and view.
  if (!quorv::treematch::ScaledTemplateHeadersExist(i)) return;
  form.DrawOnTiles(quorv::treematch::MatchMarkOps(form.session().images, form.session().view, P));
}

}  // namespace quorv::ui::treematch

namespace quorv::shell {

using ui::treematch::CaptureProblemText;
using ui::treematch::Form6;
using ui::treematch::ImageList;
using ui::treematch::kNeedSolution;
using ui::treematch::Lines;
using ui::treematch::NoObservationText;
using ui::treematch::ReadParameterBox;
using ui::treematch::ResultsSource;
using ui::treematch::ShowCorrelationImage;
using ui::treematch::TickAndZoomViews;

// Ties the menu commands by name to their handlers, listed in working order. Later steps use what
// earlier ones left in session_.tree_match or in the template files: the mesh needs the plot
// centre, the back-projections need the correlation images and the mesh, and the clusters need the
// scores.
void Form1::ConnectTreeMatchHandlers() {
  Connect("Read_plot_center_data", &Form1::Read_plot_center_data_Click);
  Connect("Capture_templates", &Form1::Capture_templates_Click);
  Connect("Resize_templates", &Form1::Resize_templates_Click);
  Connect("Compute_Correlation_Images", &Form1::Compute_Correlation_Images_Click);
  Connect("Create_XYZ_Point_Set", &Form1::Create_XYZ_Point_Set_Click);
  Connect("Compute_Back_Projections", &Form1::Compute_Back_Projections_Click);
  Connect("Find_clusters", &Form1::Find_clusters_Click);
  Connect("Show_Results_Window", &Form1::Show_Results_Window_Click);
}

Form6* Form1::ResultsWindow() const { return form6_; }

// Creates the results window on first demand; while it exists, a further call only brings it to
// the front. The window draws nothing new here, since the tables are read when its own "Show
// Results" is chosen.
void Form1::Show_Results_Window_Click() {
  if (!form6_) {
    form6_ = new Form6(
        runner_, ui_,
        [this] {
          // Called at each "Show Results", so the window gets the plot and the tables of that
          // moment. The results and height models are handed over as pointers into the session,
          // which therefore has to outlive the window's use of them.
          const treematch::State& tm = session_.tree_match;
          return ResultsSource{
              &tm.search.results, {tm.PlotCentre.X, tm.PlotCentre.Y, tm.PlotRadius}, &session_.height_models};
        },
        this);
  }
  form6_->show();
  form6_->raise();
  form6_->activateWindow();
  form6_->setFocus();
}

// Passes the present 3D solution to ReadPlotCentre as the plot centre. A later solution, such as
// one from MatchTreeTopAtClick, does not move the centre by itself; this command has to be run
// again for that.
void Form1::Read_plot_center_data_Click() {
  if (!session_.solution.SolutionValid) {
    ui_.Message(kNeedSolution);
    return;
  }
  treematch::ReadPlotCentre(session_.tree_match, session_.solution.SolutionXYZ);
}

// Captures the tree top's templates at the 3D solution. The steps run in a fixed order: boxes,
// centring, geometries, zooming, capture. What went wrong is returned as texts from the long
// command instead of being shown in the middle of it.
void Form1::Capture_templates_Click() {
  if (!session_.solution.SolutionValid) {
    ui_.Message(kNeedSolution);
    return;
  }
  // Every box is read before anything changes.
  const std::optional<double> tw = ReadParameterBox(*this, treematch::Parameter::Tw);
  if (!tw) return;
  const std::optional<double> zd = ReadParameterBox(*this, treematch::Parameter::Zd);
  if (!zd) return;
  const std::optional<double> eza = ReadParameterBox(*this, treematch::Parameter::EZA);
  if (!eza) return;

  // The views are centred on the solution first, and TickAndZoomViews then moves those that have
  // an observation. In the reverse order the centring would undo that zoom.
  Center_to_xyz_Click();
  RunLongCommand(*this, [&](const common::Progress& progress) {
    const photogrammetry::ImageSet& images = session_.images;
    const int count = std::min<int>(images.ImageCount, kMaxViews);
    // A copy, so the recorded run and the geometries rest on one point even if the session's
    // solution changes meanwhile.
    const photogrammetry::XyzRecord top = session_.solution.SolutionXYZ;
    const treematch::TemplateParameters parameters =
        treematch::RecordTemplateRun(session_.tree_match, top, *tw, *zd, *eza);
    const std::vector<std::optional<treematch::TemplateGeometry>> geometries =
        treematch::TemplateGeometries(session_.tree_match, images, count, top, parameters,
                                      [this](double y, double x) { return calc_.Atan2(y, x); });
    // Done before CaptureTemplates is given the tile records, so that the capture starts from the
    // zoomed views.
    const std::vector<int> no_observation = TickAndZoomViews(*this, count);
    const treematch::TemplateCaptureReport report = treematch::CaptureTemplates(
        geometries, images, session_.view.TileRecords,
        [this](const overlay::DrawOps& ops) { DrawOnTiles(ops); }, progress);
    Label10->setText(Text(treematch::kTemplatesCapturedStatus));
    return std::vector<std::string>{NoObservationText(no_observation), CaptureProblemText(report)};
  });
}

// Computes and shows a correlation image for each ticked view. The radius and the values derived
// from it are recorded before the solution is asked for, so a new radius is in force even when the
// command ends with that message.
void Form1::Compute_Correlation_Images_Click() {
  const std::optional<double> r = ReadParameterBox(*this, treematch::Parameter::r);
  if (!r) return;
  treematch::State& state = session_.tree_match;
  state.PlotRadius = *r;
  state.MatchRun.r = *r;
  // A radius of 10 gives an extent of 35. The same extent later sets the width of the search mesh,
  // so the correlation images and the mesh follow one radius.
  state.PatchExtent = 3.5 * *r;
  if (!session_.solution.SolutionValid) {
    ui_.Message(treematch::kNoSolutionForCorrelation);
    return;
  }
  std::vector<int> flat;
  RunLongCommand(*this, [&](const common::Progress&) {
    const photogrammetry::ImageSet& images = session_.images;
    const int count = std::min<int>(images.ImageCount, kMaxViews);
    const viewer::ImageStore store(std::span(images.ImageRecords.data(), static_cast<std::size_t>(count)));
    for (int i = 0; i < count; ++i) {
      // The order of the two conditions matters: && stops at an unticked view, so its correlation
      // image is neither computed nor written.
      if (Check1[i]->checkState() == Qt::Checked && ShowCorrelationImage(*this, i, store)) flat.push_back(i);
    }
    return ClosingMessages();
  });
  if (!flat.empty()) {
    // Added after the loop because ShowCorrelationImage overwrites the label with each image's
    // timing. The line therefore shows the last timing followed by the list, for example "image(s)
    // 1 and 4" when flat is {1, 4}.
    Label10->setText(Label10->text() + Text("; flat windows (correlation 0) in image(s) " + ImageList(flat)));
  }
}

// Turns the captured template of each ticked image into the scaled set that MatchTreeTopAtClick
// reads. A failure concerns only its own image: the reason is collected, the loop goes on, and one
// message at the end lists them together.
void Form1::Resize_templates_Click() {
  LongWork work(runner_, true);
  const int count = std::min<int>(session_.images.ImageCount, kMaxViews);
  std::vector<std::string> problems;
  for (int i = 0; i < count; ++i) {
    if (Check1[i]->checkState() != Qt::Checked) continue;
    // The old set goes first. An image that fails below then has no scaled templates, and the
    // click match refuses it instead of using a set from an earlier capture.
    treematch::RemoveScaledTemplates(i);
    const common::OrRefusal<treematch::TemplateRaster> source =
        treematch::ReadTemplate(treematch::TemplateHeaderPath(i), treematch::TemplateRasterPath(i));
    if (!source) {
      problems.push_back("Image " + std::to_string(i) + " has no template: " + source.reason());
      continue;
    }
    const common::OrRefusal<std::vector<treematch::TemplateRaster>> scaled =
        treematch::ScaleTemplate(i, *source);
    if (!scaled) {
      problems.push_back(scaled.reason());
      continue;
    }
    if (!treematch::WriteScaledTemplates(i, *scaled)) {
      problems.push_back("The scaled templates of image " + std::to_string(i) + " cannot be written.");
    }
  }
  if (!problems.empty()) ui_.Message(Lines(problems) + "These images have no scaled templates.");
}

}  // namespace quorv::shell
