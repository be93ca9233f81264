// Conversions between the layer's UTF-16 text and Qt's strings (internal to platform/data).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace data {

inline QString ToQ(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}
inline std::u16string FromQ(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}
inline std::string FromQ8(const QString& s) { return s.toUtf8().toStdString(); }

// Qt's SQL drivers need an application object; the windows make one, tests and tools get one here.
void EnsureQtCore();

}  // namespace data
