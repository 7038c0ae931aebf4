#include "ui/shell/eliding_label.h"

#include <QPainter>
#include <QStyle>

namespace quorv::shell {

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QString ElidingLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width() - 2 * margin());
}

void ElidingLabel::paintEvent(QPaintEvent* /*event*/) {
  const QString shown = ShownText();
  // The whole text is offered where it does not fit (and no tooltip where it does).
  const QString tip = shown == text() ? QString() : text();
  if (toolTip() != tip) setToolTip(tip);
  QPainter painter(this);
  drawFrame(&painter);
  const QRect inner = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, inner, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                        foregroundRole());
}

}  // namespace quorv::shell
