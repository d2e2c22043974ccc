/*
 * Gathers chosen pupils' mistakes from the store, writes them into the sheet control from the
 * program folder's template, prints the sheet and its answer key into one PDF, and feeds one
 * table's worth of them to the bank import. mistakesOf gives the list without duplicates.
 * fillSheet must run before anything is printed, and savePdf calls it itself after checking the
 * target path. importMistakes goes through a temporary file, so the bank's own import checks every
 * line.
 */
#include "practicewindow/MistakesSheet.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/PdfFile.h"
#include "platform/ProgramFolder.h"
#include "practice/Store.h"
#include "sheetgen/PracticeSheet.h"
#include "sheethost/SheetControl.h"

namespace practicewindow {

namespace {

QString u8(const std::string& text) { return QString::fromStdString(text); }

// The sheet's question count index for n questions: a hundred cells at least, a hundred more
// for each further hundred.
int countIndexFor(std::size_t n) {
  // n is capped at kMostOnASheet and rounded up to hundreds. 150 gives 2 hundreds and index 1;
  // 1000 or more gives index 9; 0 gives 0 hundreds, raised to 1, and index 0.
  const int hundreds = static_cast<int>((std::min<std::size_t>(n, kMostOnASheet) + 99) / 100);
  return std::max(hundreds, 1) - 1;
}

// The template is read from the current directory, as the program reads it: the program folder
// is made current for the reset and the directory before it restored.
class InFolder {
 public:
  // The old directory is read in the initialiser before the change is made.
  explicit InFolder(const std::string& folder)
      : before_(platform::currentDirectory()), ok_(platform::setCurrentDirectory(folder)) {}
  ~InFolder() {
    // The old directory is restored only when the change worked and there was a directory to go
    // back to.
    if (ok_ && !before_.empty()) platform::setCurrentDirectory(before_);
  }
  // A copy would restore the directory a second time when it is destroyed.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string before_;
  bool ok_;
};

}  // namespace

MistakesToPrint mistakesOf(practice::Store& store, const std::vector<std::int64_t>& pupils) {
  MistakesToPrint out;
  std::set<QString> seen;
  for (std::int64_t pupil : pupils) {
    const std::vector<practice::Mistake> book = store.mistakes(pupil);
    // A later book's problem replaces an earlier one's, so only the last is kept.
    if (!store.problem().isEmpty()) out.problem = store.problem();
    for (const practice::Mistake& m : book) {
      // The set spans all pupils, so a question found in two books is kept once, at its first
      // place.
      if (!seen.insert(m.question).second) continue;
      // Repeats skipped above are not counted in leftOut; only distinct questions past the limit
      // are.
      if (static_cast<int>(out.questions.size()) < kMostOnASheet)
        out.questions.push_back(m.question);
      else
        ++out.leftOut;
    }
  }
  return out;
}

QString leftOutWords(const MistakesToPrint& mistakes) {
  if (mistakes.leftOut <= 0) return {};
  // For example, 1000 printed and 37 left out gives a total of 1037, of which 37 were not printed.
  return QStringLiteral("错题共 %1 道，一张练习最多 %2 道：只印前 %2 道，还有 %3 道没有印。")
      .arg(static_cast<int>(mistakes.questions.size()) + mistakes.leftOut)
      .arg(kMostOnASheet)
      .arg(mistakes.leftOut);
}

bool fillSheet(sheethost::SheetControl& sheet, const std::vector<QString>& questions,
               const std::string& programFolder, QString& why) {
  why.clear();
  if (questions.empty()) {
    why = QStringLiteral("没有错题可印。");
    return false;
  }
  // The template is checked by its full path, so a missing template is reported without changing
  // the directory.
  if (platform::pathKind(programFolder + "/muban.qtm") != platform::PathKind::File) {
    why = QStringLiteral("程序文件夹 %1 中没有模板 muban.qtm。").arg(u8(programFolder));
    return false;
  }
  {
    // The braces end the folder change right after the reset, so the cells are written with the
    // previous directory current again.
    InFolder inProgramFolder(programFolder);
    if (!inProgramFolder.ok()) {
      why = QStringLiteral("无法进入程序文件夹 %1。").arg(u8(programFolder));
      return false;
    }
    sheetgen::ResetSheet(sheet, countIndexFor(questions.size()));
  }
  // The sheet was sized for at most kMostOnASheet questions, so no more than that are written.
  const int n = static_cast<int>(std::min<std::size_t>(questions.size(), kMostOnASheet));
  sheet.BeginUpdate();
  // QuestionCell counts from 1, hence i - 1 into the vector. Each text is converted to GBK for the
  // control.
  for (int i = 1; i <= n; ++i) {
    const sheetgen::CellPos cell = sheetgen::QuestionCell(i);
    sheet.DoSetCellString(cell.col, cell.row,
                          platform::qStringToGbk(questions[static_cast<std::size_t>(i - 1)]));
  }
  sheet.EndUpdate();
  return true;
}

QString savePdf(sheethost::SheetControl& sheet, const std::vector<QString>& questions,
                const std::string& programFolder, const std::string& path,
                const std::vector<std::string>& ownFiles) {
  const QString shown = QFile::decodeName(path.c_str());
  // The output path is checked before the sheet is touched, so a refused path leaves the sheet as
  // it was.
  if (std::string why = platform::outputProblem(path, ownFiles); !why.empty()) return u8(why);
  QString why;
  if (!fillSheet(sheet, questions, programFolder, why)) return why;
  // The temporary folder and both part PDFs go away with `work` on every return.
  QTemporaryDir work;
  if (!work.isValid()) return QStringLiteral("无法建立临时文件夹。");
  QStringList parts;
  for (const char* part : {"sheet.pdf", "answers.pdf"}) {
    const QString file = work.filePath(QString::fromLatin1(part));
    // The first pass prints the questions. The second turns the answer key on before printing, so
    // the second part is the answers.
    if (parts.size() == 1) {
      sheetgen::AnswerKey key;
      key.Toggle(sheet, static_cast<int>(questions.size()));
    }
    // A file-system path: handed on as its own bytes, never through GBK.
    if (!sheet.DoPrintEx(std::filesystem::path(QFile::encodeName(file).toStdString())))
      return QStringLiteral("无法打印%1。")
          .arg(parts.isEmpty() ? QStringLiteral("练习题") : QStringLiteral("答案"));
    parts << file;
  }
  // The two parts, sheet first, are put together at `path`.
  switch (platform::writePdf(parts, path)) {
    case platform::PdfWrite::Done:
      return {};
    case platform::PdfWrite::Incomplete:
      return QStringLiteral("无法写入 %1：PDF 没能完整写出（磁盘已满？）。").arg(shown);
    case platform::PdfWrite::NotPlaced:
      // NotPlaced falls through to the plain message below.
      break;
  }
  return QStringLiteral("无法写入 %1。").arg(shown);
}

namespace {

// Whether a tidied question is two numbers joined by the table's sign.
bool ofTable(const std::string& tidied, const questionbank::Table& table) {
  // The first occurrence of the sign splits the question. "12+7" gives "12" and "7" and is
  // accepted. In "3+4+5" the right side is "4+5", which is not all digits, so it is refused.
  const std::string sign = questionbank::operationInfo(table.operation).sign;
  const std::size_t at = tidied.find(sign);
  if (at == std::string::npos || at == 0) return false;
  const std::string left = tidied.substr(0, at), right = tidied.substr(at + sign.size());
  auto number = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  return number(left) && number(right);
}

}  // namespace

MistakesImport importMistakes(const bankedit::Bank& bank, const questionbank::Table& table,
                              const std::vector<QString>& questions) {
  MistakesImport done;
  QByteArray lines;
  for (const QString& q : questions) {
    // Both the import lines and notOfTheTable hold the tidied form.
    const std::string tidied = bankedit::tidyQuestion(q.toStdString());
    if (ofTable(tidied, table))
      lines += QByteArray::fromStdString(tidied) + '\n';
    else
      done.notOfTheTable << u8(tidied);
  }
  const std::string words = questionbank::tableWords(table);
  // refused marks the bank unchanged because the import never ran.
  auto refused = [&done](std::string what) {
    bankedit::Outcome& outcome = done.outcome;
    outcome = bankedit::Outcome::failed(std::move(what));
    outcome.bankUnchanged = true;
    outcome.message = bankedit::words(outcome);
    return done;
  };
  if (lines.isEmpty()) return refused("错题里没有 " + words + " 的题。");
  // The import reads a file, as it reads a teacher's: the questions go through its checks.
  QTemporaryFile file;
  if (!file.open() || file.write(lines) != lines.size() || !file.flush())
    return refused("无法写出临时文件。");
  done.outcome = bankedit::importQuestions(bank, questionbank::tableName(table),
                                           QFile::encodeName(file.fileName()).toStdString(), true);
  return done;
}

QString importWords(const MistakesImport& done, const questionbank::Table& table) {
  QString text = u8(bankedit::words(done.outcome) +
                    bankedit::lineWords(done.outcome.problems, 20, done.outcome.moreProblems));
  // At most twenty left-out questions are named, and "……" marks that there were more.
  if (!done.notOfTheTable.isEmpty())
    text += QStringLiteral("\n不是 %1 的题，没有放进去（%2 道）：%3")
                .arg(u8(questionbank::tableWords(table)))
                .arg(done.notOfTheTable.size())
                .arg(done.notOfTheTable.mid(0, 20).join(QStringLiteral("、")) +
                     (done.notOfTheTable.size() > 20 ? QStringLiteral("……") : QString()));
  return text;
}

}  // namespace practicewindow
