#pragma once
// The saved workbook: a versioned binary stream (described in WorkbookStream.md), carried as
// Base64 text. Saving the same workbook always gives the same text.
#include <QByteArray>
#include <optional>

#include "gscell/Workbook.h"

namespace gscell {

QByteArray encodeWorkbook(const Workbook& workbook);
// The workbook of a stream, or nothing when any part of it does not decode or validate.
std::optional<Workbook> decodeWorkbook(const QByteArray& stream);

// The buffer text: Base64 of the stream (narrow characters, no zero byte).
QByteArray saveToBufferText(const Workbook& workbook);
std::optional<Workbook> readFromBufferText(const QByteArray& text);

}  // namespace gscell
