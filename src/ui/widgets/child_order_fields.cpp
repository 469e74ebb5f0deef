/*
 * Builds three short digit entries in a row and carries child-order settings into them and back.
 * Set writes the values as text, Read parses and checks them, and typing in an entry raises
 * Edited.
 */
#include "ui/widgets/child_order_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "platform/string_ids.h"
#include "strategy/slice_rules.h"
#include "ui/ui_text.h"

namespace twap {

namespace {

QString PercentText(int32_t v) { return v == 0 ? QString() : QString::number(v); }

}  // namespace

ChildOrderFields::ChildOrderFields(QWidget* parent) : QWidget(parent) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto add = [&](int caption, const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaxLength(3);
    // The validator limits the entry to digits but not to the range: 999 can be typed and is left
    // for Read to judge.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), edit));
    edit->setMaximumWidth(48);
    lay->addWidget(new QLabel(T(caption), this));
    lay->addWidget(edit);
    // textEdited fires for the user's typing but not for setText, which is what keeps Set silent.
    connect(edit, &QLineEdit::textEdited, this, &ChildOrderFields::Edited);
    return edit;
  };
  m_cap = add(kTextChildOrderCapCaption, kChildOrderCapEdit);
  m_time = add(kTextChildOrderTimeCaption, kChildOrderTimeEdit);
  m_size = add(kTextChildOrderSizeCaption, kChildOrderSizeEdit);
  lay->addStretch();
}

void ChildOrderFields::Set(const ChildOrderSettings& s) {
  m_cap->setText(PercentText(s.participationCap));
  m_time->setText(PercentText(s.timeVariation));
  m_size->setText(PercentText(s.sizeVariation));
}

bool ChildOrderFields::Read(ChildOrderSettings* s, std::string* refusal) const {
  // Parsed into a local copy, so a refusal leaves the caller's settings untouched. The cap is
  // checked first, so its message wins when several entries are wrong.
  ChildOrderSettings out;
  if (!ParsePercentSetting(U(m_cap->text()), kMaxParticipationCap, &out.participationCap)) {
    *refusal = LoadText(kTextChildOrderCapRange);
    return false;
  }
  if (!ParsePercentSetting(U(m_time->text()), kMaxVariation, &out.timeVariation) ||
      !ParsePercentSetting(U(m_size->text()), kMaxVariation, &out.sizeVariation)) {
    *refusal = LoadText(kTextChildOrderVariationRange);
    return false;
  }
  *s = out;
  return true;
}

}  // namespace twap
