/*
 * Puts a JSON header on the wire behind a four-byte length and reads it back. A receiver decodes
 * the length, collects that many bytes, parses them, then takes out single fields with the typed
 * getters. Bad input is reported through the return value.
 */
#include "platform/lan/frame.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

#include "platform/lan/wire.h"

namespace lan {

QByteArray EncodeFrameHeader(const QJsonObject& header) {
  const QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);
  QByteArray out;
  // The length counts UTF-8 bytes, high byte first: 300 goes out as 00 00 01 2C.
  const quint32 n = static_cast<quint32>(json.size());
  out.append(static_cast<char>((n >> 24) & 0xFF));
  out.append(static_cast<char>((n >> 16) & 0xFF));
  out.append(static_cast<char>((n >> 8) & 0xFF));
  out.append(static_cast<char>(n & 0xFF));
  out.append(json);
  return out;
}

qsizetype DecodeFrameHeaderLength(const QByteArray& fourBytes) {
  if (fourBytes.size() < 4) return -1;
  const size_t n = FrameHeaderLength(reinterpret_cast<const uint8_t*>(fourBytes.constData()));
  // A zero length becomes -1, so callers test one failure value.
  return n == 0 ? -1 : static_cast<qsizetype>(n);
}

bool ParseFrameHeader(const QByteArray& json, QJsonObject& header) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  // Assigned before the kind check, so header may be changed even when the result is false.
  header = doc.object();
  QString kind;
  return HeaderText(header, "kind", 32, kind) && !kind.isEmpty();
}

bool HeaderText(const QJsonObject& header, const char* key, qsizetype maxLength, QString& value) {
  const QJsonValue v = header.value(QLatin1String(key));
  if (!v.isString()) return false;
  const QString s = v.toString();
  // Counts UTF-16 units, not bytes; value stays untouched on failure.
  if (s.size() > maxLength) return false;
  value = s;
  return true;
}

bool HeaderInteger(const QJsonObject& header, const char* key, qint64 min, qint64 max, qint64& value) {
  const QJsonValue v = header.value(QLatin1String(key));
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  // JSON numbers are doubles: only whole numbers that a double holds exactly count.
  if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0) return false;
  // The range check above keeps this cast defined.
  const qint64 n = static_cast<qint64>(d);
  if (n < min || n > max) return false;
  value = n;
  return true;
}

}  // namespace lan
