/*
 * Shows a log file in a plain-text window that the user can reload. The file is read before any
 * widget is made, so a failure leaves nothing to clean up. Afterwards the dialog owns its widgets
 * and connections, and the caller gets no pointer to it.
 */
#include "ui/main/log_viewer.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/atomic_file.h"
#include "platform/gbk.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

namespace {

bool ReadLog(const std::string& path, QString* text) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  *text = QString::fromStdString(GbkToUtf8(bytes));
  return true;
}

}  // namespace

bool OpenLogViewer(QWidget* parent, const std::string& path) {
  QString text;
  if (!ReadLog(path, &text)) return false;
  auto* dialog = new QDialog(parent);
  dialog->setObjectName("LogViewer");
  // Without this a closed viewer would stay in memory until its parent is destroyed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QString::fromStdString(path));
  auto* view = new QPlainTextEdit(dialog);
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The view pointer is captured by value because the Refresh handler keeps a copy of this lambda
  // after the function has returned.
  auto show = [view](const QString& t) {
    view->setPlainText(t);
    // Setting the text moves the view to the top, so it is scrolled back to the end.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  };
  show(text);
  auto* refresh = new QPushButton(QString::fromStdString(LoadText(kTextLogRefresh)), dialog);
  auto* close = new QPushButton(QString::fromStdString(LoadText(kTextLogClose)), dialog);
  QObject::connect(refresh, &QPushButton::clicked, dialog, [path, show] {
    QString again;
    // When the file cannot be read again, the text already shown stays.
    if (ReadLog(path, &again)) show(again);
  });
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(refresh);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(view);
  layout->addLayout(buttons);
  dialog->resize(900, 560);
  dialog->show();
  return true;
}

}  // namespace twap
