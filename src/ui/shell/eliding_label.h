#pragma once

#include <QLabel>

namespace quorv::shell {

// A one-line label that cannot grow: a text longer than the label is shown cut with an
// ellipsis, and the whole text is its tooltip. text() is always the whole text.
class ElidingLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);

  // The text as shown at the label's present width.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorv::shell
