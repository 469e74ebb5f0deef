#include "ui/main/auto_close_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/string_ids.h"
#include "ui/main/main_window_control_ids.h"
#include "ui/ui_text.h"

namespace twap {

AutoCloseBox::AutoCloseBox(const std::string& text, int seconds, QWidget* parent)
    : QDialog(parent), m_seconds(seconds) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("CDialogMsgBox");
  setWindowTitle(Q(ProductName() + " ") + Q(StrFormat(LoadText(kTextClosesInSeconds).c_str(), seconds)));
  auto* icon = new QLabel(this);
  icon->setObjectName(kAutoCloseIcon);
  // What such a box says is a start refused or an order not sent: the warning icon.
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  m_text = new QLabel(Q(text), this);
  m_text->setObjectName(kAutoCloseText);
  m_text->setWordWrap(true);
  m_text->setMinimumWidth(260);
  auto* ok = new QPushButton(T(kTextOk), this);
  ok->setObjectName(kAutoCloseOk);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(m_text, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(ok);
  bottom->addStretch();
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addLayout(bottom);
  // Wide enough for the whole title and the title bar's buttons.
  setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 140);
  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, &AutoCloseBox::Tick);
  m_timer.start();
}

AutoCloseBox* AutoCloseBox::Open(const std::string& text, int seconds) {
  auto* box = new AutoCloseBox(text, seconds);
  box->setModal(false);
  box->show();
  return box;
}

void AutoCloseBox::Tick() {
  ++m_elapsed;
  if (m_elapsed >= m_seconds) {
    // With seconds = 3 the third tick queues the close. Counting restarts from 0, so a tick that
    // arrives before the close runs does not immediately queue another.
    m_elapsed = 0;
    // A posted close, as the window posts itself WM_CLOSE: the tick returns first.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
  }
}

QString AutoCloseBox::Text() const { return m_text->text(); }

// OK arrives here through accept, a window close through reject; both stop the ticking before the
// dialog finishes.
void AutoCloseBox::done(int r) {
  m_timer.stop();
  QDialog::done(r);
}

}  // namespace twap
