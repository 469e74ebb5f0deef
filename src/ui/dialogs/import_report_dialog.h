// The report of an import that left lines out: the summary once, then each failed line with its
// number and reason, in one window (a list that scrolls, however many lines failed).
// GUI thread only; deletes itself when closed.
#pragma once

#include <QDialog>

#include "strategy/strategy_file.h"

namespace twap {

class ImportReportDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit ImportReportDialog(const ImportResult& result, QWidget* parent = nullptr);
};

}  // namespace twap
