// morvia-practice-screenshot: the README's pictures of the practice window, made offscreen.
//   morvia-practice-screenshot PROGRAM_FOLDER RECORDS.db QUESTION.png END.png BOOK.png PROGRESS.png
// RECORDS.db must not exist yet: it is filled with five weeks of made-up practices of four pupils
// (so that the chart has points and the class view its lines), then 小明 practises twenty
// questions of the folder's bank in the real window, with a clock of our own: the window in the
// middle of it, the end screen, and the pages whose titles hold 错题本 and 进步.
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <cstdio>
#include <random>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "platform/Ui.h"
#include "practice/Store.h"
#include "practicewindow/PracticeWindow.h"
#include "practicewindow/TeacherPages.h"
#include "sheetgen/PracticeSheet.h"

namespace {

struct Made {
  QString question;
  QString expected;
};

// A question within 20 of addition or subtraction, with the answer key's value.
Made madeUp(std::mt19937& random) {
  std::uniform_int_distribution<int> number(2, 18);
  const int a = number(random);
  const int b = std::uniform_int_distribution<int>(1, 20 - a)(random);
  const bool add = std::uniform_int_distribution<int>(0, 1)(random) == 1;
  const QString question =
      add ? QStringLiteral("%1+%2=").arg(a).arg(b) : QStringLiteral("%1-%2=").arg(a + b).arg(b);
  return {question, sheetgen::AnswerOf(platform::gbk(question.toStdString()))};
}

// Four pupils, ten practices each over the last five weeks, better and quicker as they go; the
// few questions 小明 keeps getting wrong come back, so that his mistakes book has a story.
bool writeHistory(const std::string& path) {
  practice::Store store;
  if (!store.open(path) || store.readOnly()) {
    std::fprintf(stderr, "%s\n", store.problem().toUtf8().constData());
    return false;
  }
  const QDateTime today = QDateTime::currentDateTimeUtc();
  QDateTime now;
  store.setClock([&] { return now; });
  std::mt19937 random(20261213);
  const QString hard[] = {QStringLiteral("13-8="), QStringLiteral("15-7="), QStringLiteral("12-9="),
                          QStringLiteral("14-6=")};
  const QString pupils[] = {QStringLiteral("小明"), QStringLiteral("小红"), QStringLiteral("小刚"),
                            QStringLiteral("小丽")};
  for (int p = 0; p < 4; ++p) {
    const auto pupil = store.addPupil(pupils[p]);
    if (!pupil) return false;
    practice::Options options;
    options.count = 20;
    options.range = 20;
    options.ops = QStringLiteral("加减");
    options.feedbackAtOnce = false;
    if (!store.setOptions(pupil->id, options)) return false;
    for (int k = 0; k < 10; ++k) {
      now = today.addDays(-35 + 3 * k + p).addSecs(-3600 * (2 + p));
      const auto id = store.beginPractice(pupil->id, practice::Kind::Draw, options);
      if (!id) return false;
      const double secondsEach = 9.0 - 0.5 * k - 0.3 * p;
      double total = 0;
      for (int n = 1; n <= options.count; ++n) {
        Made q = madeUp(random);
        if (p == 0 && n % 5 == 0) {
          q.question = hard[(n / 5 + k) % 4];
          q.expected = sheetgen::AnswerOf(platform::gbk(q.question.toStdString()));
        }
        // Fewer wrong answers as the weeks go by; the hard ones stay hard for longer.
        const int wrongOneIn = (p == 0 && n % 5 == 0) ? 2 + k / 3 : 12 + 2 * k + p;
        const bool wrong = std::uniform_int_distribution<int>(1, wrongOneIn)(random) == 1;
        const QString given =
            wrong ? QString::number(q.expected.toInt() + (n % 2 ? 1 : -1)) : q.expected;
        const double seconds = secondsEach * (0.6 + 0.8 * (n % 4) / 3.0);
        total += seconds;
        now = now.addMSecs(static_cast<qint64>(seconds * 1000));
        if (!store.questionShown(*id, n, q.question, q.expected) ||
            !store.answerGiven(*id, n, given, seconds))
          return false;
      }
      if (!store.finishPractice(*id, total)) return false;
    }
  }
  return true;
}

// The page of the window whose title holds `word`, shown; false when there is none.
bool showPage(practicewindow::PracticeWindow& window, const QString& word) {
  QTabWidget* tabs = window.pages();
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->tabText(i).contains(word)) {
      tabs->setCurrentIndex(i);
      QApplication::processEvents();
      return true;
    }
  }
  std::fprintf(stderr, "no page titled %s\n", word.toUtf8().constData());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: morvia-practice-screenshot PROGRAM_FOLDER RECORDS.db QUESTION.png END.png "
                 "BOOK.png PROGRESS.png\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  platform::installQtTranslation();
  auto absolute = [](const char* path) {
    return QFileInfo(QString::fromLocal8Bit(path)).absoluteFilePath();
  };
  const std::string records = absolute(argv[2]).toStdString();
  const QString questionPng = absolute(argv[3]), endPng = absolute(argv[4]),
                bookPng = absolute(argv[5]), progressPng = absolute(argv[6]);
  if (QFileInfo::exists(QString::fromStdString(records))) {
    std::fprintf(stderr, "%s exists already: pictures are made from new records\n",
                 records.c_str());
    return 1;
  }
  // The records are read through the folder's SQLite (data.dll), so the folder comes first.
  platform::setProgramFolder(argv[1]);
  platform::setCurrentDirectory(platform::programFolder());
  if (!writeHistory(records)) return 1;

  double seconds = 0;
  practicewindow::PracticeWindow window(platform::programFolder(), records,
                                        [&seconds] { return seconds; });
  practicewindow::addTeacherPages(window, platform::programFolder());
  window.show();
  practicewindow::StartRequest request;
  request.pupil = QStringLiteral("小明");
  if (!window.startFor(request) || !window.session()) {
    std::fprintf(stderr, "no practice: %s\n", window.statusLine()->text().toUtf8().constData());
    return 1;
  }
  // Twenty questions, two of them wrong; the picture of a question is taken at the seventh, with
  // its first digit typed.
  bool ok = true;
  const int count = window.session()->count();
  for (int n = 1; n <= count; ++n) {
    const QString expected = window.session()->item(n).question.expected;
    seconds += 3.2 + (n % 3);
    if (n == 7) {
      window.answerEdit()->setText(expected.left(1));
      QApplication::processEvents();
      ok = window.grab().save(questionPng) && ok;
    }
    window.answerEdit()->setText(n == 4 || n == 11 ? QString::number(expected.toInt() + 1)
                                                   : expected);
    window.submitAnswer();
  }
  QApplication::processEvents();
  ok = window.page() == practicewindow::PracticeWindow::Page::End && ok;
  ok = window.grab().save(endPng) && ok;
  window.backHome();
  ok = showPage(window, QStringLiteral("错题")) && window.grab().save(bookPng) && ok;
  ok = showPage(window, QStringLiteral("进步")) && window.grab().save(progressPng) && ok;
  return ok ? 0 : 1;
}
