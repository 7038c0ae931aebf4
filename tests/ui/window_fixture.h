#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSize>
#include <QThread>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "session/session.h"
#include "support/fake_ui.h"
#include "support/image_files.h"
#include "support/temp_root.h"
#include "ui/shell/application.h"
#include "ui/shell/form1.h"
#include "ui/shell/tile_view.h"
#include "viewer/tile_layout.h"

namespace quorv::test {

// The main window of a started program in a temporary root, with scripted dialogs.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<FakeUi>();
    ui = fake.get();
    app = std::make_unique<shell::Application>(std::move(fake));
    app->Main();
    Settle();
    ui->messages.clear();
  }

  shell::Form1& form() { return app->MainWindow(); }
  session::Session& session() { return app->session(); }

  // Lets the posted work run: repaints, and the layout and rendering of a resize, which
  // waits for the window's size to settle.
  void Settle() {
    for (int k = 0; k < 4; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents);
    QElapsedTimer waited;
    waited.start();
    while (form().ResizePending() && waited.elapsed() < 10000) {
      QThread::msleep(5);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  // Resizes the main window until its client area has the given size.
  void SetClientSize(int width, int height) {
    for (int attempt = 0; attempt < 6; ++attempt) {
      const QSize client = form().ClientArea()->size();
      if (client == QSize(width, height)) break;
      form().resize(form().width() + width - client.width(), form().height() + height - client.height());
      Settle();
    }
    ASSERT_EQ(form().ClientArea()->size(), QSize(width, height));
  }

  // Resizes the client area to `width` x `height`, or taller where the fixed controls, in as
  // many rows as they take at that width, leave too little room below them for `images` tiles
  // of `edge` pixels. The width still sets the edge.
  void SetClientForTiles(int width, int height, int images, int edge) {
    SetClientSize(width, height);
    int needed = height;
    while (viewer::FitTileSize(static_cast<std::int16_t>(edge), images, width, needed, form().TileHeader()) !=
           std::optional<std::int16_t>(static_cast<std::int16_t>(edge))) {
      ++needed;
      ASSERT_LT(needed, height + 1000) << "no height gives " << images << " tiles of " << edge;
    }
    if (needed != height) SetClientSize(width, needed);
  }

  // A client area in which one image gets the 540-pixel tile that the design size
  // (1016 x 619) gave before tiles were kept inside the window: the width sets the edge, and
  // the height leaves room for the controls above the tile.
  void SetOneImageClient() { SetClientForTiles(620, 720, 1, 540); }
  // The same for four to six images and their 240-pixel tiles (while they are added, the
  // tiles of fewer images stay smaller than the test image's 560 rows).
  void SetFourImageClient() { SetClientForTiles(860, 650, 4, 240); }

  // Writes an image below the root and adds it through the scripted file dialog.
  std::filesystem::path AddImage(const TestImage& image, const std::string& name) {
    const std::filesystem::path header = WriteTestImage(root.Path(), image, name);
    ui->files.push_back(header);
    form().Add_images_to_set_Click();
    return header;
  }

  // Adds `count` grey images with ids first_id, first_id + 1, ...
  void AddImages(int count, std::int32_t first_id = 11) {
    for (int k = 0; k < count; ++k) {
      TestImage image;
      image.id = first_id + k;
      AddImage(image, "img" + std::to_string(image.id));
    }
  }

  // Adds a grey image whose projection centre stands at (x0, y0), 300 m above the ground.
  void AddImageAt(std::int32_t id, double x0, double y0) {
    TestImage image;
    image.id = id;
    image.X0 = x0;
    image.Y0 = y0;
    AddImage(image, "img" + std::to_string(id));
  }

  // Adds images through the menu item, one scripted file dialog each.
  void AddImagesFromMenu(std::span<const std::filesystem::path> headers) {
    for (const std::filesystem::path& header : headers) {
      ui->files.push_back(header);
      form().MenuAction("Add_images_to_set")->trigger();
    }
  }

  // Loads a raster DEM through the menu item, answering "0" to its question.
  void LoadDemFromMenu(const std::filesystem::path& header) {
    ui->files.push_back(header);
    ui->inputs.push_back("0");
    form().MenuAction("Add_height_Model")->trigger();
  }

  // A valid 3D solution at (x, y, z).
  void SetSolution(double x, double y, double z) {
    session().solution.SolutionXYZ = {x, y, z};
    session().solution.SolutionValid = true;
  }

  int ImageCount() { return session().images.ImageCount; }
  const overlay::TileRecord& Tile(int i) { return session().view.TileRecords[static_cast<std::size_t>(i)]; }
  QImage Picture(int i) { return form().Picture1[static_cast<std::size_t>(i)]->Picture(); }
  std::string Status() { return form().Label10->text().toStdString(); }

  TempRoot root;
  FakeUi* ui = nullptr;
  std::unique_ptr<shell::Application> app;
};

// Grey level of a picture pixel (all three channels equal for grey tiles).
inline int Grey(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }

}  // namespace quorv::test
