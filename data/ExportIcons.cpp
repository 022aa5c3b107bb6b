// export-icons FOLDER: writes the programs' window icons into FOLDER as a hicolor icon
// theme, FOLDER/hicolor/NxN/apps/<desktop id>.png, one file for each size the icon holds
// that is one of the theme's sizes. Run by the build with Qt drawing off screen.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStyle>
#include <cstdio>

#include "WirepostGlyphs.h"

namespace {

// The sizes of the hicolor theme's folders of fixed size.
bool ThemeSize(int size) {
  for (int s : {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512}) {
    if (s == size) return true;
  }
  return false;
}

bool Export(const QIcon& icon, const QString& id, const QString& folder) {
  bool wrote = false;
  for (const QSize& size : icon.availableSizes()) {
    if (size.width() != size.height() || !ThemeSize(size.width())) continue;
    const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size.width());
    const QString file = dir + "/" + id + ".png";
    const QPixmap pixmap = icon.pixmap(size);
    if (pixmap.size() != size || !QDir().mkpath(dir) || !pixmap.save(file, "PNG")) {
      std::fprintf(stderr, "export-icons: cannot write %s\n", qUtf8Printable(file));
      return false;
    }
    wrote = true;
  }
  if (!wrote) std::fprintf(stderr, "export-icons: the icon of %s has no size of the theme\n", qUtf8Printable(id));
  return wrote;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: export-icons FOLDER\n", stderr);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // The console's window takes the style's computer icon; the sender draws an envelope.
  const bool ok = Export(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon),
                         QStringLiteral("com.movrani.Statdesk"), folder) &&
                  Export(WirepostGlyphs::WindowIcon(), QStringLiteral("com.movrani.Wirepost"), folder);
  return ok ? 0 : 1;
}
