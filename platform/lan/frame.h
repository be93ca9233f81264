// Frames between two paired copies of the program: a 4-byte big-endian length, a JSON object of that
// many bytes (UTF-8) as the header, and for the kinds that carry data exactly "size" bytes after it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace lan {

// The longest header accepted; a longer one ends the connection.
inline constexpr qsizetype kMaxFrameHeader = 16 * 1024;  // kMaxFrameHeaderBytes of wire.h

QByteArray EncodeFrameHeader(const QJsonObject& header);

// The header length announced by the first four bytes; -1 when it is 0 or above kMaxFrameHeader.
qsizetype DecodeFrameHeaderLength(const QByteArray& fourBytes);

// The header as a JSON object with a text "kind"; false for anything else (bad JSON, an array, no
// kind).
bool ParseFrameHeader(const QByteArray& json, QJsonObject& header);

// Typed reads of header fields that check what a peer sent: a text of at most maxLength characters,
// a whole number within [min, max]. False when the field is missing or out of range.
bool HeaderText(const QJsonObject& header, const char* key, qsizetype maxLength, QString& value);
bool HeaderInteger(const QJsonObject& header, const char* key, qint64 min, qint64 max, qint64& value);

}  // namespace lan
