#pragma once
// What a teacher does with pupils' mistakes books: a practice sheet of them with its answer key
// (through the sheet control, as the program makes its sheets), a PDF of both, and the mistakes
// put into one of the bank's tables by the teacher's-bank import, with its backup.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "bankedit/BankEdit.h"

namespace practice {
class Store;
}
namespace sheethost {
class SheetControl;
}

namespace practicewindow {

// The most questions a sheet holds.
inline constexpr int kMostOnASheet = 1000;

// The mistakes of some pupils, each question once (the first pupil's book first, each book most
// often wrong first), at most kMostOnASheet of them.
struct MistakesToPrint {
  std::vector<QString> questions;  // as shown, ending in "="
  int leftOut = 0;                 // questions past kMostOnASheet
  QString problem;                 // a book that could not be read, in words
};
MistakesToPrint mistakesOf(practice::Store& store, const std::vector<std::int64_t>& pupils);

// The sheet's words about what it left out ("……只印前 1000 道，还有 N 道没有印。"), empty when
// none.
QString leftOutWords(const MistakesToPrint& mistakes);

// The sheet reset from the program folder's template (muban.qtm), sized for the questions (at
// least a hundred cells; the rest stay empty), with the questions written in; false (with the
// template's problem in `why`) when the template cannot be read.
bool fillSheet(sheethost::SheetControl& sheet, const std::vector<QString>& questions,
               const std::string& programFolder, QString& why);

// The filled sheet and then its answer key, printed into one PDF file at `path` (a file-system
// path). `ownFiles` are files that are never written (the bank in use, the practice records),
// besides the program folder's own. Empty when written; otherwise why not, in words.
QString savePdf(sheethost::SheetControl& sheet, const std::vector<QString>& questions,
                const std::string& programFolder, const std::string& path,
                const std::vector<std::string>& ownFiles);

// Mistakes into a bank table: those of the table's operation with two numbers are added to it
// (append: what the table holds stays, nothing is added twice); the others are left out and
// named, since a sheet would show them as questions of that table.
struct MistakesImport {
  bankedit::ImportOutcome outcome;
  QStringList notOfTheTable;  // as shown, without "="
};
MistakesImport importMistakes(const bankedit::Bank& bank, const questionbank::Table& table,
                              const std::vector<QString>& questions);
// The words of an import for the teacher: the import's own, then what was left out.
QString importWords(const MistakesImport& done, const questionbank::Table& table);

}  // namespace practicewindow
