// Reading the JSON answers of the services: the body's top object, and its text fields.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1String>
#include <string>

namespace cloud {

// The object a body holds; an empty one when the body is not a JSON object.
inline QJsonObject ParseObject(const std::string& body) {
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())));
  return doc.isObject() ? doc.object() : QJsonObject();
}

// A text field of an object; empty when it is missing or not a text.
inline std::string Str(const QJsonObject& o, const char* key) {
  return o.value(QLatin1String(key)).toString().toStdString();
}

}  // namespace cloud
