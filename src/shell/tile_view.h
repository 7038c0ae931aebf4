#pragma once

#include <QFrame>
#include <QImage>

namespace quorv::shell {

// One image tile: a framed picture box showing the rendered bitmap at its client origin.
class TileView : public QFrame {
  Q_OBJECT
 public:
  explicit TileView(int index, QWidget* parent = nullptr);
  int Index() const { return index_; }
  const QImage& Picture() const { return picture_; }
  void SetPicture(QImage picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int index_;
  QImage picture_;
};

}  // namespace quorv::shell
