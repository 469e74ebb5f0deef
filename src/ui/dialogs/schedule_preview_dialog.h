// The schedule preview of the parameter editor: the child orders a start now would make for the
// selected strategy's slices as edited (time, slice, volume and order messages of each), their
// count and the busiest second, and the warnings the start would give. A snapshot: it does not
// follow later edits (the editor opens a new one).
// GUI thread only; deletes itself when closed.
#pragma once

#include <QDialog>
#include <string>

#include "engine/schedule_preview.h"

class QLabel;
class QTableWidget;

namespace twap {

class SchedulePreviewDialog final : public QDialog {
  Q_OBJECT
 public:
  SchedulePreviewDialog(const std::string& code, const SchedulePreview& preview, QWidget* parent);
};

}  // namespace twap
