// Qt's own texts (the standard buttons of message boxes, the file dialog) in the interface
// language: Qt's translation catalogue of the language is installed in the application, replacing
// the one of a previous call. English is Qt's own language and needs none.
//
// GUI thread only, after the application object exists. Returns false when the catalogue of the
// language cannot be loaded (Qt's translations are not installed); Qt's texts then stay English.
#pragma once

namespace twap {

bool InstallQtTranslations(int lang);

}  // namespace twap
