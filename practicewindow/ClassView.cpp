/*
 * Shows the class as two tables: one line per pupil from Store::classView, and the 20 questions
 * most often wrong from Store::mostWrong. Two buttons export every pupil's practices, or every
 * question, as CSV. refresh() fills both tables and puts the first problem the store reported in
 * the status line; the constructor calls it once. choosePath is a replaceable function that asks
 * for the export file, and an empty result cancels the export.
 */
#include "practicewindow/ClassView.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Ui.h"
#include "practice/Store.h"

namespace practicewindow {

namespace {

// Makes a read-only table with one stretching column per header. Sorting stays off because rows
// are filled by index with setItem, and sorting while filling could move rows under the loop.
QTableWidget* table(const QStringList& headers) {
  auto* t = new QTableWidget(0, static_cast<int>(headers.size()));
  t->setHorizontalHeaderLabels(headers);
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  t->verticalHeader()->setVisible(false);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSortingEnabled(false);
  return t;
}

// Makes a selectable cell that cannot be edited; numbers are right-aligned and texts left-aligned.
void put(QTableWidget* t, int row, int col, const QString& text, bool number) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setTextAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  t->setItem(row, col, item);
}

}  // namespace

// Both show one decimal place, so 12.345 becomes "12.3".
QString perMinuteText(double perMinute) { return QString::number(perMinute, 'f', 1); }
QString scoreText(double score) { return QString::number(score, 'f', 1); }

ClassView::ClassView(practice::Store& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("全班"));
  pupils_ = table({QStringLiteral("学生"), QStringLiteral("最近一次练习"),
                   QStringLiteral("最近得分"), QStringLiteral("做完的练习"),
                   QStringLiteral("平均得分"), QStringLiteral("平均每分钟题数")});
  wrong_ = table({QStringLiteral("常错的题"), QStringLiteral("正确答案"),
                  QStringLiteral("错的次数"), QStringLiteral("错过的学生")});
  auto* practices = new QPushButton(QStringLiteral("导出练习（CSV）…"));
  auto* answers = new QPushButton(QStringLiteral("导出每道题（CSV）…"));
  status_ = new QLabel;
  status_->setWordWrap(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(practices);
  buttons->addWidget(answers);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pupils_, 3);
  layout->addWidget(wrong_, 2);
  layout->addLayout(buttons);
  layout->addWidget(status_);
  choosePath = [this](bool answersToo) {
    return QFileDialog::getSaveFileName(
        this, QStringLiteral("导出为 CSV"),
        answersToo ? QStringLiteral("每道题.csv") : QStringLiteral("练习.csv"),
        QStringLiteral("CSV 文件 (*.csv)"));
  };
  connect(practices, &QPushButton::clicked, this, [this] { exportCsv(false); });
  connect(answers, &QPushButton::clicked, this, [this] { exportCsv(true); });
  refresh();
}

void ClassView::refresh() {
  const std::vector<practice::PupilSummary> summaries = store_.classView();
  // The problem is read right away because the later mostWrong call resets it when it succeeds.
  QString problem = store_.problem();
  // Repainting is off while the rows are filled, so the table is drawn once.
  pupils_->setUpdatesEnabled(false);
  pupils_->setRowCount(static_cast<int>(summaries.size()));
  for (int row = 0; row < static_cast<int>(summaries.size()); ++row) {
    const practice::PupilSummary& s = summaries[static_cast<std::size_t>(row)];
    put(pupils_, row, 0, s.pupil.name, false);
    if (s.last) {
      // The start is stored in UTC and shown in local time, with "（没做完）" added when the practice
      // was not finished.
      const QString when =
          s.last->started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
          (s.last->finished ? QString() : QStringLiteral("（没做完）"));
      put(pupils_, row, 1, when, false);
      put(pupils_, row, 2, QString::number(s.last->score()), true);
    } else {
      put(pupils_, row, 1, QStringLiteral("还没有练习"), false);
      put(pupils_, row, 2, QString(), true);
    }
    put(pupils_, row, 3, QString::number(s.practices), true);
    // Averages are left blank for a pupil with no finished practice, rather than showing 0.0.
    put(pupils_, row, 4, s.practices ? scoreText(s.averageScore) : QString(), true);
    put(pupils_, row, 5, s.practices ? perMinuteText(s.averagePerMinute) : QString(), true);
  }
  pupils_->setUpdatesEnabled(true);
  const std::vector<practice::WrongQuestion> wrong = store_.mostWrong(20);
  // A failure from classView takes precedence; mostWrong's problem is shown only when classView
  // succeeded.
  if (problem.isEmpty()) problem = store_.problem();
  wrong_->setRowCount(static_cast<int>(wrong.size()));
  for (int row = 0; row < static_cast<int>(wrong.size()); ++row) {
    const practice::WrongQuestion& w = wrong[static_cast<std::size_t>(row)];
    put(wrong_, row, 0, w.question, false);
    put(wrong_, row, 1, w.expected, true);
    put(wrong_, row, 2, QString::number(w.timesWrong), true);
    put(wrong_, row, 3, QString::number(w.pupils), true);
  }
  // An empty problem clears the status line after a successful refresh.
  status_->setText(problem);
}

void ClassView::exportCsv(bool answersToo) {
  // With no chooser set, or a cancelled dialog, the path is empty and nothing is written.
  const QString chosen = choosePath ? choosePath(answersToo) : QString();
  if (chosen.isEmpty()) return;
  // encodeName gives the name in the file system's encoding. std::nullopt exports all pupils.
  if (!store_.exportCsv(QFile::encodeName(chosen).toStdString(), std::nullopt, answersToo)) {
    // A failure is reported twice: in the status line and as an error message.
    status_->setText(store_.problem());
    return platform::showErrorText(store_.problem());
  }
  status_->setText(QStringLiteral("已导出到 %1。").arg(chosen));
}

}  // namespace practicewindow
