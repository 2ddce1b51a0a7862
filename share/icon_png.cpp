// icon_png XPM PNG: writes the picture of an XPM icon as a PNG file, the
// form the desktop's icon theme takes. The XPM stays the one source of the
// picture: the program compiles it in, the build converts it for the menu.
#include <QImage>
#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fputs("usage: icon_png XPM PNG\n", stderr);
    return 2;
  }
  const QImage image(QString::fromLocal8Bit(argv[1]), "XPM");
  if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "icon_png: cannot convert %s to %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
