// Small helpers for the windows: string-table texts as QString, UTF-8 conversions.
// GUI thread (the texts follow the calling thread's language).
#pragma once

#include <QString>
#include <string>

#include "platform/string_table.h"

namespace twap {

inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
inline std::string U(const QString& s) { return s.toStdString(); }
// Text of a string-table number in the thread's language.
inline QString T(int id) { return Q(LoadText(id)); }
// The colour of refusals and errors in the windows' own texts (status lines, warnings).
inline constexpr const char* kErrorColor = "rgb(192, 0, 0)";

}  // namespace twap
