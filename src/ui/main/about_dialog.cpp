/*
 * Builds the whole about box in its constructor: icon on the left, product, version and banner
 * texts in the middle, and an OK button that closes the dialog as accepted.
 */
#include "ui/main/about_dialog.h"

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

AboutDialog::AboutDialog(const std::string& version, QWidget* parent) : QDialog(parent) {
  setObjectName("CAboutDlg");
  // The loaded text serves as the format string, so its placeholders must fit the arguments; the
  // version label below needs two, product name first.
  setWindowTitle(Q(StrFormat(LoadText(kTextAboutTitle).c_str(), ProductName().c_str())));
  auto* icon = new QLabel(this);
  // Without an application icon the style's information icon is used, so the label is not left
  // blank.
  icon->setPixmap(QApplication::windowIcon().isNull()
                      ? style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32)
                      : QApplication::windowIcon().pixmap(32, 32));
  auto* product = new QLabel(Q(StrFormat(LoadText(kTextAboutVersion).c_str(), ProductName().c_str(), version.c_str())), this);
  product->setObjectName(kAboutProduct);
  auto* line = new QLabel(T(kTextLoginBanner), this);
  auto* ok = new QPushButton(T(kTextOk), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* texts = new QVBoxLayout;
  texts->addWidget(product);
  texts->addWidget(line);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  top->addWidget(ok, 0, Qt::AlignTop);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
}

}  // namespace twap
