/*
 * Paints a fixed 320 by 160 picture into an RGB image and hands it back as a pixmap.
 * MakeMarvoltPicture opens one antialiased painter and calls the three drawing steps in order:
 * backdrop, then cabinet, then name, so each later layer covers the earlier ones. The steps share
 * only the painter, and each sets the pen, brush and font it needs before drawing. Nothing carries
 * over between calls, so every call yields the same picture.
 */
#include "picture.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

namespace tiltdesk {
namespace {

// The picture's size in pixels. The backdrop fills exactly this area, so no pixel of the
// alpha-less RGB32 image is left unpainted.
constexpr int kWidth = 320;
constexpr int kHeight = 160;

void DrawBackdrop(QPainter& p) {
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0.0, QColor(18, 16, 52));
  sky.setColorAt(1.0, QColor(62, 20, 84));
  p.fillRect(0, 0, kWidth, kHeight, sky);
  // A scatter of lamps, placed by a fixed rule so the picture is always the same.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 46; ++i) {
    // Multiplying by a constant and taking the remainder spreads the lamps across the width; for i
    // = 1, x = (97 + 13) % 320 = 110.
    const int x = (i * 97 + 13) % kWidth;
    // Lamps stay in the top 130 rows, above the floor band; for i = 3, y = (159 + 7) % 130 = 36.
    const int y = (i * 53 + 7) % (kHeight - 30);
    // Alpha runs from 60 to 199, which gives the lamps uneven brightness; for i = 2, it is 60 + 74
    // % 140 = 134.
    p.setBrush(QColor(255, 240, 200, 60 + (i * 37) % 140));
    p.drawEllipse(QPointF(x, y), 0.9, 0.9);
  }
  // The floor band is the bottom 22 rows, rows 138 to 159.
  QLinearGradient floor(0, kHeight - 22, 0, kHeight);
  floor.setColorAt(0.0, QColor(40, 14, 60));
  floor.setColorAt(1.0, QColor(20, 6, 30));
  p.fillRect(0, kHeight - 22, kWidth, 22, floor);
}

void DrawCabinet(QPainter& p) {
  const QColor body(176, 32, 40);
  const QColor trim(250, 196, 60);
  p.setPen(QPen(QColor(20, 8, 20), 1.5));

  // Legs.
  p.setPen(QPen(QColor(190, 190, 205), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(26, 126), QPointF(22, 152));
  p.drawLine(QPointF(110, 126), QPointF(114, 152));
  p.drawLine(QPointF(38, 126), QPointF(36, 146));
  p.drawLine(QPointF(98, 126), QPointF(100, 146));

  // Playfield box, seen from the player's side.
  p.setPen(QPen(QColor(20, 8, 20), 1.5));
  // A trapezoid wider at the bottom gives the table its perspective. It is drawn after the legs,
  // so it covers their tops.
  QPolygonF box({QPointF(30, 84), QPointF(106, 84), QPointF(118, 126), QPointF(18, 126)});
  p.setBrush(body);
  p.drawPolygon(box);
  QPolygonF glass({QPointF(36, 88), QPointF(100, 88), QPointF(108, 116), QPointF(28, 116)});
  QLinearGradient field(0, 88, 0, 116);
  field.setColorAt(0.0, QColor(20, 90, 120));
  field.setColorAt(1.0, QColor(40, 170, 150));
  p.setBrush(field);
  p.drawPolygon(glass);

  // Bumpers, flippers and the ball.
  p.setPen(Qt::NoPen);
  p.setBrush(trim);
  p.drawEllipse(QPointF(56, 96), 4, 3);
  p.drawEllipse(QPointF(80, 96), 4, 3);
  p.drawEllipse(QPointF(68, 102), 4, 3);
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(54, 112), QPointF(64, 114));
  p.drawLine(QPointF(82, 112), QPointF(72, 114));
  p.setPen(Qt::NoPen);
  // The gradient's centre is one pixel above the drawn ball and its focal point is up and to the
  // left, which puts the highlight at the ball's top left.
  QRadialGradient ball(QPointF(73, 104), 3, QPointF(72, 103));
  ball.setColorAt(0.0, Qt::white);
  ball.setColorAt(1.0, QColor(150, 150, 165));
  p.setBrush(ball);
  p.drawEllipse(QPointF(73, 105), 2.5, 2.5);

  // Coin door.
  p.setPen(QPen(QColor(20, 8, 20), 1));
  p.setBrush(QColor(60, 60, 70));
  p.drawRect(QRectF(58, 118, 20, 7));
  p.setBrush(trim);
  p.drawRect(QRectF(62, 120, 3, 3));
  p.drawRect(QRectF(71, 120, 3, 3));

  // Back box with its lit panel.
  p.setPen(QPen(QColor(20, 8, 20), 1.5));
  p.setBrush(body);
  p.drawRect(QRectF(38, 60, 60, 26));
  p.drawRoundedRect(QRectF(28, 14, 80, 48), 4, 4);
  QLinearGradient panel(0, 18, 0, 58);
  panel.setColorAt(0.0, QColor(255, 220, 90));
  panel.setColorAt(1.0, QColor(240, 110, 30));
  p.setBrush(panel);
  p.drawRoundedRect(QRectF(33, 19, 70, 38), 3, 3);
  QFont mark(QStringLiteral("DejaVu Sans"));
  mark.setPixelSize(26);
  mark.setBold(true);
  p.setFont(mark);
  p.setPen(QColor(120, 20, 30));
  // Uses the panel's own rectangle, so the letter sits centred in the lit panel.
  p.drawText(QRectF(33, 19, 70, 38), Qt::AlignCenter, QStringLiteral("M"));
}

void DrawName(QPainter& p) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(38);
  font.setBold(true);
  font.setItalic(true);
  QPainterPath name;
  // The baseline is at y 82. As a path, the text can take a gradient fill and an outline, which
  // drawText would draw with the pen alone.
  name.addText(136, 82, font, QStringLiteral("Marvolt"));

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 120));
  // The same path, shifted two pixels and filled with half-transparent black, is drawn first as a
  // drop shadow.
  p.drawPath(name.translated(2, 2));
  // The gradient spans y 50 to 84, roughly the height of 38-pixel letters on a baseline at 82, so
  // the colour runs from the top of the glyphs to their bottom.
  QLinearGradient gold(0, 50, 0, 84);
  gold.setColorAt(0.0, QColor(255, 244, 150));
  gold.setColorAt(0.55, QColor(255, 186, 40));
  gold.setColorAt(1.0, QColor(222, 90, 20));
  p.setBrush(gold);
  p.setPen(QPen(QColor(90, 20, 30), 1.2));
  p.drawPath(name);

  // A lightning bolt under the name.
  QPolygonF bolt({QPointF(252, 92), QPointF(232, 112), QPointF(244, 112), QPointF(226, 134),
                  QPointF(258, 106), QPointF(246, 106), QPointF(262, 92)});
  p.setBrush(QColor(120, 220, 255));
  p.setPen(QPen(QColor(230, 250, 255), 1));
  p.drawPolygon(bolt);

  QFont small(QStringLiteral("DejaVu Sans"));
  small.setPixelSize(11);
  small.setBold(true);
  small.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
  p.setFont(small);
  p.setPen(QColor(235, 225, 255));
  // Left-aligned at x 136, under the start of the name.
  p.drawText(QRectF(136, 138, 180, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("UPDATE MANAGER"));
}

}  // namespace

QPixmap MakeMarvoltPicture() {
  // Format_RGB32 has no alpha; the backdrop paints every pixel before anything else.
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  {
    // The painter lives in its own block, so painting has ended before the image is turned into a
    // pixmap.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawBackdrop(p);
    DrawCabinet(p);
    DrawName(p);
  }
  return QPixmap::fromImage(image);
}

}  // namespace tiltdesk
