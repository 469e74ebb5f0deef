#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "platform/string_table.h"

namespace twap {

bool InstallQtTranslations(int lang) {
  // One catalogue at a time, owned here for the life of the program.
  static std::unique_ptr<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  if (lang != kLangChinese) return true;
  auto catalogue = std::make_unique<QTranslator>();
  if (!catalogue->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  QCoreApplication::installTranslator(catalogue.get());
  installed = std::move(catalogue);
  return true;
}

}  // namespace twap
