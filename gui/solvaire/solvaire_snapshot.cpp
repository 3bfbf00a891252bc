// solvaire-snapshot <png> <width> <height> <program> [arguments...]: starts a program on the X
// display of $DISPLAY, waits until the screen's top-left width x height pixels show a still,
// non-blank picture, saves them as a PNG, and ends the program it started. Used under xvfb-run to
// photograph the picker, whose "-size" switch puts its window at (0, 0). Exit status 0 when the
// PNG was written, 1 otherwise (a message on standard error).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <cstdio>

namespace {

bool uniform(const QImage& image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != first) return false;
    }
  }
  return true;
}

int fail(const char* message) {
  std::fprintf(stderr, "solvaire-snapshot: %s\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return fail("usage: solvaire-snapshot <png> <width> <height> <program> [arguments...]");
  QGuiApplication application(argc, argv);
  const QString png = QString::fromLocal8Bit(argv[1]);
  const int width = QString::fromLocal8Bit(argv[2]).toInt();
  const int height = QString::fromLocal8Bit(argv[3]).toInt();
  if (width <= 0 || height <= 0) return fail("width and height must be positive");
  QStringList arguments;
  for (int i = 5; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return fail("no screen");

  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QString::fromLocal8Bit(argv[4]), arguments);
  if (!program.waitForStarted(30000)) return fail("the program did not start");

  // The picture counts once three grabs in a row, a quarter of a second apart, are equal.
  QImage last;
  int still = 0;
  QElapsedTimer clock;
  clock.start();
  bool done = false;
  while (clock.elapsed() < 60000) {
    QThread::msleep(250);
    if (program.state() == QProcess::NotRunning) break;
    const QImage now =
        screen->grabWindow(0, 0, 0, width, height).toImage().convertToFormat(QImage::Format_RGB32);
    if (!now.isNull() && !uniform(now) && now == last) {
      if (++still == 2) {
        done = now.save(png, "PNG");
        break;
      }
    } else {
      still = 0;
    }
    last = now;
  }
  const bool ended = program.state() == QProcess::NotRunning;
  if (!ended) {
    program.terminate();
    if (!program.waitForFinished(10000)) {
      program.kill();
      program.waitForFinished(10000);
    }
  }
  if (ended) return fail("the program ended before its window was photographed");
  if (!done) return fail("no still picture within a minute, or the PNG could not be written");
  return 0;
}
