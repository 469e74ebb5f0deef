/*
 * Shows a finished SchedulePreview as a summary line, a warnings block and a read-only table above
 * a close button. The constructor calls the three helpers in display order. Each helper copies
 * what it shows into new widgets parented to the dialog, so nothing refers to the preview once the
 * constructor has returned.
 */
#include "ui/dialogs/schedule_preview_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/clock.h"
#include "platform/string_ids.h"
#include "ui/dialogs/editor_control_ids.h"
#include "ui/ui_text.h"

namespace twap {

namespace {

QLabel* SummaryLabel(const SchedulePreview& p, QWidget* parent) {
  // The loaded text is the format itself, so its placeholders must match these three arguments in
  // order and type.
  auto* label = new QLabel(Q(StrFormat(LoadText(kTextSchedulePreviewSummary).c_str(),
                                       static_cast<long long>(p.orders.size()), static_cast<long long>(p.messageCount),
                                       p.maxMessagesPerSecond)),
                           parent);
  label->setObjectName(kPreviewSummary);
  return label;
}

QLabel* WarningsLabel(const SchedulePreview& p, QWidget* parent) {
  QString text = T(kTextNoStartWarnings);
  if (!p.warnings.empty()) {
    text = T(kTextStartWarnings);
    // Line breaks inside a warning become spaces, so each warning keeps to one line of the label.
    for (const std::string& w : p.warnings) text += "\n" + Q(w).replace('\n', ' ');
  }
  auto* label = new QLabel(text, parent);
  label->setObjectName(kPreviewWarnings);
  label->setWordWrap(true);
  if (!p.warnings.empty()) label->setStyleSheet("color: rgb(192, 0, 0);");
  return label;
}

QTableWidget* OrdersTable(const SchedulePreview& p, QWidget* parent) {
  auto* table = new QTableWidget(static_cast<int>(p.orders.size()), 5, parent);
  table->setObjectName(kPreviewTable);
  table->setHorizontalHeaderLabels({T(kTextPreviewColumnNo), T(kTextPreviewColumnSlice), T(kTextPreviewColumnTime),
                                    T(kTextPreviewColumnVolume), T(kTextPreviewColumnMessages)});
  table->verticalHeader()->setVisible(false);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int r = 0; r < static_cast<int>(p.orders.size()); ++r) {
    const PlannedOrder& o = p.orders[static_cast<size_t>(r)];
    // Slices count from 0 in the plan and from 1 on screen: order number 2 of slice index 0 shows
    // as "1-2".
    const QString cells[] = {QString::number(r + 1), QString("%1-%2").arg(o.slice + 1).arg(o.number),
                             Q(FormatLocal(o.due, "%H:%M:%S")), QString::number(o.volume),
                             QString::number(o.messages)};
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(Qt::AlignCenter);
      table->setItem(r, c, item);
    }
  }
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  return table;
}

}  // namespace

SchedulePreviewDialog::SchedulePreviewDialog(const std::string& code, const SchedulePreview& preview, QWidget* parent)
    : QDialog(parent) {
  // Closing deletes the object, so it must be created with new and not used after it is closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q(StrFormat(LoadText(kTextSchedulePreviewTitle).c_str(), code.c_str())));
  auto* close = new QPushButton(T(kTextPreviewClose), this);
  // Push buttons in a QDialog are auto-default, so without this Enter would press the button and
  // close the preview.
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(SummaryLabel(preview, this));
  lay->addWidget(WarningsLabel(preview, this));
  lay->addWidget(OrdersTable(preview, this), 1);
  lay->addLayout(buttons);
  resize(520, 560);
}

}  // namespace twap
