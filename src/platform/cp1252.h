#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The Western (1252) and Turkish (1254) Windows code pages, for every 8-bit file the program reads or
// writes. The five unassigned bytes map to the C1 controls of the same value, as Windows does, so every
// byte survives a decode and encode round trip.
namespace Cp1252 {

QString decode(const QByteArray& bytes);
// std::nullopt when a character has no byte in the code page.
std::optional<QByteArray> encode(const QString& text);
// The byte of one character, or -1 when the code page has none.
int byteOf(QChar c);
QChar charOf(unsigned char byte);

}  // namespace Cp1252

namespace Cp1254 {

QString decode(const QByteArray& bytes);
std::optional<QByteArray> encode(const QString& text);
int byteOf(QChar c);
QChar charOf(unsigned char byte);

}  // namespace Cp1254
