// AboutDialog: the about box (product and version). GUI thread only.
#pragma once

#include <QDialog>
#include <string>

namespace twap {

class AboutDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(const std::string& version, QWidget* parent = nullptr);
};

}  // namespace twap
