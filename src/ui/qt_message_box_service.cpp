/*
 * Turns message requests into modal Qt boxes or, in the scripted service, into recorded entries
 * with prepared answers. PrepareMessageBox picks the icon, buttons and default for a request, and
 * the clicked button is translated back to the platform's id. Calls from other threads are moved
 * to the GUI thread through GuiDispatcher: Show waits for the answer, ShowAutoClose does not.
 */
#include "ui/qt_message_box_service.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

#include "platform/string_table.h"
#include "ui/main/auto_close_box.h"
#include "ui/qt_dispatcher.h"

namespace twap {
namespace {

QMessageBox::StandardButton ToQt(int id) {
  switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDRETRY: return QMessageBox::Retry;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
  }
  return QMessageBox::NoButton;
}

int FromQt(int b) {
  switch (b) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
  }
  // A result that matches none of these buttons counts as a cancel.
  return IDCANCEL;
}

int FirstButton(MsgButtons b) {
  switch (b) {
    case MsgButtons::kOk:
    case MsgButtons::kOkCancel: return IDOK;
    case MsgButtons::kYesNo:
    case MsgButtons::kYesNoCancel: return IDYES;
    case MsgButtons::kRetryCancel: return IDRETRY;
  }
  return IDOK;
}

// Also false when there is no application object, so callers check for that case separately.
bool OnGuiThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

MsgIcon IconOfBox(const MessageBoxRequest& r) {
  if (r.icon != MsgIcon::kNone) return r.icon;
  return r.buttons == MsgButtons::kOk ? MsgIcon::kWarning : MsgIcon::kQuestion;
}

int RunMessageBox(QWidget* parent, const MessageBoxRequest& r) {
  // Without a parent the active window is used, which keeps the box in front of it.
  QMessageBox box(parent ? parent : QApplication::activeWindow());
  PrepareMessageBox(box, r);
  return FromQt(box.exec());
}

void PrepareMessageBox(QMessageBox& box, const MessageBoxRequest& r) {
  box.setText(QString::fromStdString(r.text));
  QString caption = QString::fromStdString(r.caption);
  if (caption.isEmpty()) caption = QString::fromStdString(ProductName());
  box.setWindowTitle(caption);
  switch (IconOfBox(r)) {
    case MsgIcon::kNone: break;
    case MsgIcon::kInformation: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::kWarning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::kError: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::kQuestion: box.setIcon(QMessageBox::Question); break;
  }
  QMessageBox::StandardButtons buttons;
  switch (r.buttons) {
    case MsgButtons::kOk: buttons = QMessageBox::Ok; break;
    case MsgButtons::kOkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::kYesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::kYesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::kRetryCancel: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
  }
  box.setStandardButtons(buttons);
  // A default of 0 means none was asked for, and the first button takes its place: Yes for a
  // Yes/No box.
  box.setDefaultButton(ToQt(r.defaultButton ? r.defaultButton : FirstButton(r.buttons)));
  // The title bar needs room for the caption and its buttons; a short text would cut it.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int wanted = box.fontMetrics().horizontalAdvance(caption) + 140;
    // An empty spacer in a new last row across all columns forces the width. A caption 100 pixels
    // wide asks for at least 240.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
}

int QtMessageBoxService::Show(const MessageBoxRequest& request) {
  // The direct call is required here: a blocking queued call to the thread it is made from would
  // deadlock.
  if (OnGuiThread()) return RunMessageBox(nullptr, request);
  // With no application no box can be shown, so the default answer is returned at once.
  if (!QCoreApplication::instance()) return request.defaultButton ? request.defaultButton : FirstButton(request.buttons);
  int result = IDCANCEL;
  // Capturing by reference works because this thread waits until the box has been answered. If the
  // call never runs, the result stays IDCANCEL.
  QMetaObject::invokeMethod(
      GuiDispatcher(), [&] { result = RunMessageBox(nullptr, request); }, Qt::BlockingQueuedConnection);
  return result;
}

void QtMessageBoxService::ShowAutoClose(const std::string& text, int seconds) {
  // The text is captured by value, as the queued call may run after this method has returned.
  auto open = [text, seconds] { AutoCloseBox::Open(text, seconds); };
  if (OnGuiThread()) {
    open();
  } else if (QCoreApplication::instance()) {
    GuiDispatcher()->Dispatch(open);
  }
}

int ScriptedMessageBoxService::Show(const MessageBoxRequest& request) {
  std::lock_guard<std::mutex> l(m_mu);
  // The box is recorded before an answer is chosen, with the icon the user would have seen.
  // Scripted answers are used up first, then a nonzero fallback, then the request's default or
  // first button.
  m_shown.push_back({request.text, request.caption, request.buttons, false, IconOfBox(request)});
  if (!m_script.empty()) {
    int answer = m_script.front();
    m_script.pop_front();
    return answer;
  }
  if (m_fallback) return m_fallback;
  return request.defaultButton ? request.defaultButton : FirstButton(request.buttons);
}

void ScriptedMessageBoxService::ShowAutoClose(const std::string& text, int) {
  std::lock_guard<std::mutex> l(m_mu);
  // Notices take no answer from the script, so they don't shift the answers meant for later boxes.
  m_shown.push_back({text, "", MsgButtons::kOk, true});
}

std::vector<std::string> ScriptedMessageBoxService::Texts() const {
  std::lock_guard<std::mutex> l(m_mu);
  std::vector<std::string> out;
  for (const auto& s : m_shown) out.push_back(s.text);
  return out;
}

}  // namespace twap
