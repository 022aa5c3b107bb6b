// The message sender's pictures, drawn at run time: the window icon (an envelope, in
// eight sizes from 16 to 128 pixels), the window's 32 x 32 picture and the four
// 16 x 16 button glyphs.
#pragma once

#include <QIcon>
#include <QPixmap>

class WirepostGlyphs {
 public:
  static QIcon WindowIcon();
  static QPixmap Envelope(int size);
  static QPixmap Send();
  static QPixmap ClearLog();
  static QPixmap ClearAll();
  static QPixmap Help();
};
