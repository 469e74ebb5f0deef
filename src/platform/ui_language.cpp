/*
 * Maps the configured language number to the calling thread's text language.
 */
#include "platform/ui_language.h"

#include "platform/string_table.h"

namespace twap {

void ApplyUiLanguage(int lang) {
  if (lang == 0) SetThreadLanguage(kLangChinese);
  if (lang == 1) SetThreadLanguage(kLangEnglish);
}

}  // namespace twap
