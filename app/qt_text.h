// The bridge between Qt's texts and the strings of the engines, the platform layer and the cloud and mail
// services: UTF-16 for the engines and the platform layer, UTF-8 for the services' requests and answers.
#pragma once

#include <QString>
#include <string>

namespace app {

inline std::u16string U16(const QString& s) { return s.toStdU16String(); }
inline QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }
inline QString Q(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace app
