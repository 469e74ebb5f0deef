// AddStrategyDialog: names the security of a new strategy. The operator types a 5- or 6-digit code;
// the security maps of the store (the credit map in credit mode) give its name and market, or a
// drop list of candidates when the code exists on several markets. OK gives the code in MarketKey
// form (SH600000, SZH00700) and the note. A five-digit code is a Hong Kong connect code and is
// accepted only with 深圳 (SZH + code). GUI thread only. Without a store (an
// editor with no connection) nothing is looked up and the market is chosen by hand.
#pragma once

#include <QDialog>
#include <string>

#include "strategy/strategy_types.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace twap {

class AccountBook;

class ChildOrderFields;
class CodeLineEdit;

class AddStrategyDialog final : public QDialog {
  Q_OBJECT
 public:
  // `store` (may be null) must outlive the dialog.
  AddStrategyDialog(const AccountBook* store, bool creditMode, QWidget* parent = nullptr);

  // Results after OK.
  const std::string& Code() const { return m_resultCode; }
  const std::string& Note() const { return m_resultNote; }
  // The new strategy's child-order settings (OK refuses entries out of range).
  const ChildOrderSettings& ChildOrders() const { return m_resultChildOrders; }

  // Commands (also reached through the controls).
  void OnCodeChanged();
  void ApplyDropList();
  void OnOK();

  CodeLineEdit* CodeEdit() const { return m_code; }
  QComboBox* MarketList() const { return m_market; }
  QLabel* NameLabel() const { return m_name; }
  QListWidget* DropList() const { return m_drop; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;

 private:
  // Parts of the constructor: the code edit and market list, and the floating drop list.
  void CreateCodeAndMarket();
  void CreateDropList();

  const AccountBook* m_store;
  bool m_credit;
  CodeLineEdit* m_code = nullptr;
  QComboBox* m_market = nullptr;
  QLabel* m_name = nullptr;
  QLineEdit* m_note = nullptr;
  QListWidget* m_drop = nullptr;
  std::string m_resultCode;
  std::string m_resultNote;
  ChildOrderSettings m_resultChildOrders;
  ChildOrderFields* m_childOrders = nullptr;
};

}  // namespace twap
