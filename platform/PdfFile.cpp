/*
 * Writes a PDF from its parts into a working file beside the target, checks it by size or by the
 * page total from pdfinfo, gives it the old file's ownership and renames it over the target; on
 * any failure the working file is removed.
 */
#include "platform/PdfFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <filesystem>

#include "platform/Files.h"

namespace platform {

int pdfPageCount(const QString& file) {
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {file});
  if (!info.waitForFinished(60000) || info.exitStatus() != QProcess::NormalExit ||
      info.exitCode() != 0)
    return -1;
  for (const QByteArray& line : info.readAllStandardOutput().split('\n')) {
    if (!line.startsWith("Pages:")) continue;
    bool ok = false;
    const int pages = line.mid(6).trimmed().toInt(&ok);
    // Only the first "Pages:" line counts: "Pages: 12" gives 12, and a non-number after it gives
    // -1.
    return ok ? pages : -1;
  }
  return -1;
}

PdfWrite writePdf(const QStringList& parts, const std::string& given) {
  std::string target = given;
  std::error_code linkError;
  // Only an existing file is resolved, so the rename replaces the file a link names; a missing
  // target stays as given.
  if (pathKind(target) == PathKind::File)
    target = std::filesystem::canonical(target, linkError).string();
  if (linkError || parts.isEmpty()) return PdfWrite::NotPlaced;
  const QString partial = QFile::decodeName(workingName(target).c_str());
  bool ok;
  if (parts.size() == 1) {
    ok = QFile::copy(parts[0], partial) && QFileInfo(partial).size() == QFileInfo(parts[0]).size();
  } else {
    // pdfunite may exit 0 though it could not write the whole file (a full disk): the joined
    // file must hold every page of its parts before it takes the file's place.
    int pages = 0;
    for (const QString& part : parts) {
      const int n = pdfPageCount(part);
      // An unreadable part keeps the total at -1, so the join is refused; parts of 3 and 2 pages
      // need a joined file of 5.
      pages = (n < 0 || pages < 0) ? -1 : pages + n;
    }
    ok = pages > 0 &&
         QProcess::execute(QStringLiteral("pdfunite"), QStringList(parts) << partial) == 0 &&
         pdfPageCount(partial) == pages;
  }
  if (!ok) {
    QFile::remove(partial);
    return PdfWrite::Incomplete;
  }
  if (const auto owner = ownershipOf(target))
    giveOwnership(QFile::encodeName(partial).toStdString(), *owner);
  if (!putInPlace(QFile::encodeName(partial).toStdString(), target)) {
    QFile::remove(partial);
    return PdfWrite::NotPlaced;
  }
  return PdfWrite::Done;
}

}  // namespace platform
