// CAboutDlg: the about box (product and version). GUI thread only.
#pragma once

#include <QDialog>
#include <string>

namespace twap {

class CAboutDlg final : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(const std::string& version, QWidget* parent = nullptr);
};

}  // namespace twap
