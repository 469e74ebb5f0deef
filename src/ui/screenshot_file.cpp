#include "ui/screenshot_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <cstdio>

#include "platform/string_table.h"

namespace twap {

std::string ScreenshotName(const std::string& name) {
  if (!IsEnglish()) return name;
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name + "_en" : name.substr(0, dot) + "_en" + name.substr(dot);
}

namespace {
// Lets the window system map, frame, place and paint the window (real time: a display is
// involved): at least 300 ms, and until the window manager's frame is around it and has stayed
// where it is for 300 ms (4 s at most).
void SettleOnScreen(const QWidget& w) {
  QElapsedTimer waited, still;
  waited.start();
  still.start();
  QRect last = w.frameGeometry();
  while (waited.elapsed() < 4000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
    const QRect now = w.frameGeometry();
    if (now != last) {
      last = now;
      still.restart();
    }
    const bool framed = now.size() != w.geometry().size();
    if (framed && waited.elapsed() >= 300 && still.elapsed() >= 300) break;
  }
}
}  // namespace

bool SaveScreenshot(QWidget& w, const std::string& dir, const std::string& name) {
  w.show();
  QApplication::processEvents();
  QApplication::processEvents();
  QPixmap picture;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    w.raise();
    w.activateWindow();
    SettleOnScreen(w);
    const QRect frame = w.frameGeometry();
    if (QScreen* screen = w.screen()) picture = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  }
  // A frame the window manager has not reported yet leaves the window's own picture.
  if (picture.isNull() || picture.width() < w.width() || picture.height() < w.height()) picture = w.grab();
  const std::string path = dir + "/" + ScreenshotName(name);
  const bool ok = picture.save(QString::fromStdString(path), "PNG");
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  w.hide();
  return ok;
}

}  // namespace twap
