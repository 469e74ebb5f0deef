#include "ui/dialogs/import_report_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "strategy/import_reasons.h"
#include "ui/dialogs/editor_control_ids.h"
#include "ui/ui_text.h"

namespace twap {

ImportReportDialog::ImportReportDialog(const ImportResult& result, QWidget* parent) : QDialog(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(kImportReport);
  setWindowTitle(T(kTextImportStrategies));
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  auto* summary = new QLabel(Q(StrFormat(LoadText(kTextImportReportSummary).c_str(), result.succeeded, result.failed)), this);
  summary->setObjectName(kImportReportSummary);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(summary, 1);
  auto* lines = new QListWidget(this);
  lines->setObjectName(kImportReportLines);
  for (const ImportFailure& f : result.failures) {
    lines->addItem(Q(StrFormat(LoadText(kTextImportReportLine).c_str(), f.line, ImportReasonText(f.reason, ThreadLanguage()).c_str())));
  }
  auto* ok = new QPushButton(T(kTextPreviewClose), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(new QLabel(T(kTextImportReportFailedLines), this));
  lay->addWidget(lines, 1);
  lay->addLayout(buttons);
  resize(560, 320);
}

}  // namespace twap
