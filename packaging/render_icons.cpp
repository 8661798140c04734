// Renders the program's icon, the cabinet of the main window's picture on a square, as PNG files
// of the sizes desktops ask for: OUT_DIR/SIZExSIZE/apps/tiltdesk.png.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cstdio>

#include "picture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_icons OUT_DIR\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QPixmap picture = tiltdesk::MakeMarvoltPicture();
  // The cabinet stands in the left 136 pixels, the full height of the picture.
  const QRect cabinet(0, 0, 136, picture.height());
  const int side = picture.height();

  QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  {
    QPainter p(&square);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, side);
    sky.setColorAt(0.0, QColor(18, 16, 52));
    sky.setColorAt(1.0, QColor(62, 20, 84));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(0, 0, side, side), side / 8.0, side / 8.0);
    p.setClipPath([&] {
      QPainterPath round;
      round.addRoundedRect(QRectF(0, 0, side, side), side / 8.0, side / 8.0);
      return round;
    }());
    p.drawPixmap((side - cabinet.width()) / 2, 0, picture, cabinet.x(), cabinet.y(),
                 cabinet.width(), cabinet.height());
  }
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const QString dir = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/%1x%1/apps").arg(size);
    if (!QDir().mkpath(dir)) {
      std::fprintf(stderr, "render_icons: cannot make %s\n", qPrintable(dir));
      return 1;
    }
    QImage icon = square.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!icon.save(dir + QStringLiteral("/tiltdesk.png"))) {
      std::fprintf(stderr, "render_icons: cannot write %s/tiltdesk.png\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
