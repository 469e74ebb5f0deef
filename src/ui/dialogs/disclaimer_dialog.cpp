/*
 * Shows the licence text and holds back agreement while a countdown runs. The constructor loads
 * the text, disables the agree button and starts the timer; Tick counts down and enables the
 * button at zero. The button's enabled state is also what accept() tests, so it serves as the gate
 * for every way of accepting.
 */
#include "ui/dialogs/disclaimer_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "platform/atomic_file.h"
#include "platform/gbk.h"
#include "platform/string_ids.h"
#include "ui/dialogs/dialog_control_ids.h"
#include "ui/ui_text.h"

namespace twap {

// Handles LF and CR LF input alike: "a\r\n\r\nb" becomes "a\r\nb\r\n". A line holding only spaces
// is not empty and stays.
QString DisclaimerDialog::LicenseText(const std::string& bytes) {
  QString text;
  const QStringList lines = Q(DecodeUtf8OrGbk(bytes)).split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.isEmpty()) continue;
    text += line + QStringLiteral("\r\n");
  }
  return text;
}

DisclaimerDialog::DisclaimerDialog(const std::string& licensePath, int countdown, QWidget* parent)
    : QDialog(parent), m_countdown(countdown) {
  setObjectName("CFXTZDlg");
  setWindowTitle(T(kTextDisclaimerTitle));
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName(kDisclaimerText);
  m_text->setReadOnly(true);
  m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_ok = new QPushButton(Q(StrFormat(LoadText(kTextAgreeCountdown).c_str(), m_countdown)), this);
  m_ok->setObjectName(kDisclaimerAgree);
  m_ok->setDefault(true);
  m_ok->setEnabled(false);
  auto* cancel = new QPushButton(T(kTextCancel), this);
  cancel->setObjectName(kDisclaimerCancel);
  cancel->setAutoDefault(false);
  connect(m_ok, &QPushButton::clicked, this, &DisclaimerDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &DisclaimerDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(m_text, 1);
  lay->addLayout(buttons);
  resize(560, 420);

  std::string bytes;
  if (ReadWholeFile(licensePath, &bytes)) {
    // Line by line on Windows, with the edit repainted as it grows; one pass is enough here.
    m_text->setPlainText(LicenseText(bytes));
  }
  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, &DisclaimerDialog::Tick);
  // The countdown runs from construction, not from the moment the dialog is shown.
  m_timer.start();
}

// With a countdown of 3, the first two ticks show 2 and 1, and the third changes the caption,
// enables the button and stops the timer.
void DisclaimerDialog::Tick() {
  if (m_countdown <= 0) return;
  --m_countdown;
  if (m_countdown > 0) {
    m_ok->setText(Q(StrFormat(LoadText(kTextAgreeCountdown).c_str(), m_countdown)));
    m_ok->setEnabled(false);
  } else {
    m_ok->setText(T(kTextAgree));
    m_ok->setEnabled(true);
    m_timer.stop();
  }
}

// The edit returns its lines separated by a bare LF, so this differs from LicenseText, which ends
// them with CR LF.
QString DisclaimerDialog::Text() const { return m_text->toPlainText(); }

void DisclaimerDialog::accept() {
  // Enter reaches accept() even while the button is disabled: the countdown must have run out.
  if (!m_ok->isEnabled()) return;
  QDialog::accept();
}

}  // namespace twap
