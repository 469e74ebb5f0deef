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
// Lets the window system map, frame and paint the window (real time: a display is involved).
void SettleOnScreen() {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 400) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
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
    SettleOnScreen();
    const QRect frame = w.frameGeometry();
    if (QScreen* screen = w.screen()) picture = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  }
  if (picture.isNull()) picture = w.grab();
  const std::string path = dir + "/" + ScreenshotName(name);
  const bool ok = picture.save(QString::fromStdString(path), "PNG");
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  w.hide();
  return ok;
}

}  // namespace twap
