#pragma once
// A PDF file made of parts printed one by one (a sheet, then its answer key): the parts joined in
// order into a file beside the target, which takes the target's place only when it holds every
// page of its parts.
#include <QStringList>
#include <string>

namespace platform {

enum class PdfWrite {
  Done,
  Incomplete,  // the joined file would not hold every page (a full disk?): nothing was replaced
  NotPlaced,   // the whole file could not take the target's place: nothing was replaced
};

// The pages of a PDF file as pdfinfo counts them; -1 when it cannot be read as a PDF.
int pdfPageCount(const QString& file);

// Joins `parts` (one part is copied; several are joined with pdfunite) into `target`, a
// file-system path that outputProblem allowed. A PDF written over an earlier one keeps that
// file's owner and permissions; a link is followed to the file it names.
PdfWrite writePdf(const QStringList& parts, const std::string& target);

}  // namespace platform
