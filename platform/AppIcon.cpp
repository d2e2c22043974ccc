#include "platform/AppIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace platform {

QImage programIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size / 64.0;
  p.scale(s, s);
  // The page.
  QPainterPath page;
  page.addRoundedRect(QRectF(6, 4, 52, 56), 7, 7);
  p.fillPath(page, QColor(0x2e, 0x7d, 0x32));
  p.fillRect(QRectF(11, 9, 42, 46), QColor(0xfa, 0xfa, 0xf5));
  // The four signs in a two-by-two grid.
  QPen pen(QColor(0x1b, 0x5e, 0x20), 4.2, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(QPointF(16, 22), QPointF(28, 22));  // +
  p.drawLine(QPointF(22, 16), QPointF(22, 28));
  p.drawLine(QPointF(36, 22), QPointF(48, 22));  // -
  p.drawLine(QPointF(17, 37), QPointF(27, 47));  // ×
  p.drawLine(QPointF(27, 37), QPointF(17, 47));
  p.drawLine(QPointF(36, 42), QPointF(48, 42));  // ÷
  p.setPen(Qt::NoPen);
  p.setBrush(pen.color());
  p.drawEllipse(QPointF(42, 36), 2.3, 2.3);
  p.drawEllipse(QPointF(42, 48), 2.3, 2.3);
  p.end();
  return image;
}

namespace {

QIcon drawnIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(programIconImage(size)));
  return icon;
}

// The icon drawn when it is first asked for rather than when a window takes it: drawing its seven
// sizes costs about a millisecond of start-up, and a window system that shows no window icon (or
// the offscreen one) never asks. Every question is answered by the drawn icon itself.
class DeferredIconEngine : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
    return icon().pixmap(size, 1.0, mode, state);  // `size` is in device pixels already
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon().availableSizes(mode, state);
  }
  QString key() const override { return QStringLiteral("MorviaProgramIcon"); }
  QIconEngine* clone() const override { return new DeferredIconEngine(*this); }
  bool isNull() override { return false; }

 private:
  const QIcon& icon() {
    if (icon_.isNull()) icon_ = drawnIcon();
    return icon_;
  }
  QIcon icon_;
};

}  // namespace

QIcon programIcon() { return QIcon(new DeferredIconEngine); }

}  // namespace platform
