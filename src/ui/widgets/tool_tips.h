// Tool tips of a window's controls by object name: one table per window says what each control does.
// GUI thread only.
#pragma once

#include <QWidget>
#include <initializer_list>
#include <utility>

#include "ui/ui_text.h"

namespace twap {

using ToolTipTable = std::initializer_list<std::pair<const char*, int>>;  // object name, string number

inline void SetToolTips(QWidget* root, ToolTipTable tips) {
  for (const auto& [name, textId] : tips) {
    if (auto* w = root->findChild<QWidget*>(name)) w->setToolTip(T(textId));
  }
}

}  // namespace twap
