/*
 * Builds the 错题本 page: a list of pupils with check boxes beside a table of the current pupil's
 * book. Choosing a pupil fills the table, and 练错题 hands that pupil to whatever listens to
 * practiseMistakes. The teacher's three buttons each gather the ticked pupils' books with
 * mistakesOf (only the shown pupil when none is ticked), then make a print preview, save a PDF
 * through savePdf, or import into the table chosen in the combo box. The sheet control is made on
 * first print and kept; every outcome goes to the status line, and problems also to an error box.
 */
#include "practicewindow/MistakesView.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/DataFolder.h"
#include "platform/Ui.h"
#include "practice/Store.h"
#include "practicewindow/MistakesSheet.h"
#include "questionbank/Tables.h"
#include "sheetgen/PracticeSheet.h"
#include "sheethost/SheetControl.h"

namespace practicewindow {

namespace {

// Each list item holds its pupil's id under this role, and items are found by id, never by row.
constexpr int kPupilRole = Qt::UserRole;

// The items can be selected but not edited.
QTableWidgetItem* cell(const QString& text, Qt::Alignment align = Qt::AlignLeft) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setTextAlignment(align | Qt::AlignVCenter);
  return item;
}

}  // namespace

MistakesView::MistakesView(practice::Store& store, std::string programFolder, QWidget* parent)
    : QWidget(parent), store_(store), programFolder_(std::move(programFolder)) {
  setObjectName(QStringLiteral("错题本"));
  pupils_ = new QListWidget;
  pupils_->setToolTip(QStringLiteral("勾选的学生的错题一起打印或放进题库"));
  title_ = new QLabel;
  book_ = new QTableWidget(0, 4);
  book_->setHorizontalHeaderLabels({QStringLiteral("题目"), QStringLiteral("正确答案"),
                                    QStringLiteral("错了几次"), QStringLiteral("还要做对")});
  book_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  book_->verticalHeader()->setVisible(false);
  book_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  practise_ = new QPushButton(QStringLiteral("练错题"));
  auto* preview = new QPushButton(QStringLiteral("打印预览"));
  auto* pdf = new QPushButton(QStringLiteral("存为 PDF…"));
  table_ = new QComboBox;
  for (const questionbank::Table& t : questionbank::kTables)
    table_->addItem(QString::fromStdString(questionbank::tableWords(t)));
  auto* toBank = new QPushButton(QStringLiteral("放进题库"));
  toBank->setToolTip(QStringLiteral("把勾选的学生的错题加进所选的题目表（先备份题库）"));
  status_ = new QLabel;
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("学生（勾选的一起打印）")));
  left->addWidget(pupils_);
  auto* teacher = new QHBoxLayout;
  teacher->addWidget(preview);
  teacher->addWidget(pdf);
  teacher->addStretch();
  teacher->addWidget(table_);
  teacher->addWidget(toBank);
  auto* right = new QVBoxLayout;
  auto* top = new QHBoxLayout;
  top->addWidget(title_, 1);
  top->addWidget(practise_);
  right->addLayout(top);
  right->addWidget(book_, 1);
  right->addLayout(teacher);
  right->addWidget(status_);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right, 3);

  // By default a save dialog; it can be replaced so that no dialog appears.
  choosePdf = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("存为 PDF"),
                                        QStringLiteral("错题.pdf"),
                                        QStringLiteral("PDF 文件 (*.pdf)"));
  };
  // The null item that comes while the list is emptied is ignored.
  connect(pupils_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item) showPupil(item->data(kPupilRole).toLongLong());
  });
  connect(practise_, &QPushButton::clicked, this, [this] {
    if (const auto pupil = shownPupil()) emit practiseMistakes(*pupil);
  });
  connect(preview, &QPushButton::clicked, this, [this] { printPreview(); });
  connect(pdf, &QPushButton::clicked, this, [this] { saveAsPdf(); });
  connect(toBank, &QPushButton::clicked, this, [this] { putIntoBank(); });
  refresh();
}

MistakesView::~MistakesView() = default;

void MistakesView::refresh() {
  // The shown and ticked pupils are read before the list is cleared, so both survive the rebuild.
  const std::optional<std::int64_t> shown = shownPupil();
  std::vector<std::int64_t> ticked = tickedPupils();
  // Blocked so that clearing and refilling do not fire currentItemChanged part way through.
  const QSignalBlocker quiet(pupils_);
  pupils_->clear();
  for (const practice::Pupil& p : store_.pupils()) {
    auto* item = new QListWidgetItem(p.name, pupils_);
    item->setData(kPupilRole, QVariant::fromValue<qlonglong>(p.id));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool wasTicked = std::find(ticked.begin(), ticked.end(), p.id) != ticked.end();
    item->setCheckState(wasTicked ? Qt::Checked : Qt::Unchecked);
  }
  // The pupil is chosen in this order: the one shown, then the store's last pupil, then the first
  // in the list. If the shown pupil was removed, the first in the list is used, not the last
  // pupil.
  std::optional<std::int64_t> pupil = shown ? shown : store_.lastPupil();
  if (pupil && !itemOf(*pupil)) pupil.reset();  // removed meanwhile
  if (!pupil && pupils_->count() > 0) pupil = pupils_->item(0)->data(kPupilRole).toLongLong();
  if (pupil) {
    showPupil(*pupil);
  } else {
    // With no pupil the table is emptied and 练错题 is turned off.
    title_->setText(QStringLiteral("还没有学生。"));
    book_->setRowCount(0);
    practise_->setEnabled(false);
  }
}

// A linear search by id.
QListWidgetItem* MistakesView::itemOf(std::int64_t pupil) const {
  for (int i = 0; i < pupils_->count(); ++i)
    if (pupils_->item(i)->data(kPupilRole).toLongLong() == pupil) return pupils_->item(i);
  return nullptr;
}

void MistakesView::showPupil(std::int64_t pupil) {
  QListWidgetItem* found = itemOf(pupil);
  if (!found) return;
  {
    // Blocked so that setting the current item does not run showPupil again through the
    // connection.
    const QSignalBlocker quiet(pupils_);
    pupils_->setCurrentItem(found);
  }
  const std::vector<practice::Mistake> book = store_.mistakes(pupil);
  // A read problem is reported, yet whatever rows came back are still shown.
  if (!store_.problem().isEmpty()) say(store_.problem(), true);
  book_->setRowCount(static_cast<int>(book.size()));
  for (int row = 0; row < static_cast<int>(book.size()); ++row) {
    const practice::Mistake& m = book[static_cast<std::size_t>(row)];
    book_->setItem(row, 0, cell(m.question));
    book_->setItem(row, 1, cell(m.expected, Qt::AlignRight));
    book_->setItem(row, 2, cell(QString::number(m.timesWrong), Qt::AlignRight));
    book_->setItem(row, 3, cell(QStringLiteral("还要做对 %1 次").arg(m.rightNeeded)));
  }
  title_->setText(book.empty()
                      ? QStringLiteral("%1 的错题本是空的。").arg(found->text())
                      : QStringLiteral("%1 的错题本：%2 道题").arg(found->text()).arg(book.size()));
  // 练错题 is offered only when the book has questions.
  practise_->setEnabled(!book.empty());
}

std::optional<std::int64_t> MistakesView::shownPupil() const {
  if (QListWidgetItem* item = pupils_->currentItem()) return item->data(kPupilRole).toLongLong();
  return std::nullopt;
}

std::vector<std::int64_t> MistakesView::tickedPupils() const {
  // The ticked pupils come in list order, which decides whose book comes first on the sheet.
  std::vector<std::int64_t> out;
  for (int i = 0; i < pupils_->count(); ++i)
    if (pupils_->item(i)->checkState() == Qt::Checked)
      out.push_back(pupils_->item(i)->data(kPupilRole).toLongLong());
  // Nothing ticked: the pupil whose book is shown.
  if (out.empty())
    if (const auto shown = shownPupil()) out.push_back(*shown);
  return out;
}

void MistakesView::say(const QString& text, bool problem) {
  status_->setText(text);
  // Problems also open an error box; other messages only go to the status line.
  if (problem) platform::showErrorText(text);
}

bool MistakesView::ensureSheet() {
  // Once made, the control is kept for every later print.
  if (sheet_) return true;
  // The control is loaded on first use: a pupil who only practises never waits for it.
  sheetHost_ = std::make_unique<QWidget>();
  sheet_ = std::make_unique<sheethost::SheetControl>();
  // Succeeds only when the creation and the loaded control both report success. Otherwise sheet_
  // is dropped, so the next print tries again.
  if (sheet_->CreateControl(sheetHost_.get(), 0, 0, 737, 520, 0) && sheet_->hasControl())
    return true;
  sheet_.reset();
  say(QStringLiteral("无法加载表格控件 gscellpro.ocx。"), true);
  return false;
}

bool MistakesView::makeSheet(std::vector<QString>& questions) {
  // `questions` is filled only when this returns true; printPreview needs their count for the
  // answer key.
  const MistakesToPrint mistakes = mistakesOf(store_, tickedPupils());
  if (!mistakes.problem.isEmpty()) {
    say(mistakes.problem, true);
    return false;
  }
  if (mistakes.questions.empty()) {
    say(QStringLiteral("所选学生的错题本都是空的，没有可印的题。"), true);
    return false;
  }
  if (!ensureSheet()) return false;
  questions = mistakes.questions;
  QString why;
  if (!fillSheet(*sheet_, questions, programFolder_, why)) {
    say(why, true);
    return false;
  }
  const QString leftOut = leftOutWords(mistakes);
  say(leftOut.isEmpty() ? QStringLiteral("错题 %1 道。").arg(questions.size()) : leftOut, false);
  return true;
}

void MistakesView::printPreview() {
  std::vector<QString> questions;
  if (!makeSheet(questions)) return;
  // The sheet, then its answer key.
  sheet_->PrintPreview();
  // The answer key is turned on in the same sheet after the first preview, so the second preview
  // shows the answers.
  sheetgen::AnswerKey key;
  key.Toggle(*sheet_, static_cast<int>(questions.size()));
  sheet_->PrintPreview();
}

void MistakesView::saveAsPdf() {
  // The path is asked for first, so cancelling does nothing else.
  const QString chosen = choosePdf ? choosePdf() : QString();
  if (chosen.isEmpty()) return;
  const MistakesToPrint mistakes = mistakesOf(store_, tickedPupils());
  if (!mistakes.problem.isEmpty()) return say(mistakes.problem, true);
  if (mistakes.questions.empty())
    return say(QStringLiteral("所选学生的错题本都是空的，没有可印的题。"), true);
  if (!ensureSheet()) return;
  const platform::BankPlace place = platform::bankPlace(programFolder_);
  // The bank files and the practice records are passed as files that must not be written, so the
  // PDF cannot overwrite them.
  std::vector<std::string> own = {place.inUse, place.forChanges, practice::Store::defaultPath()};
  // encodeName gives the file system's own bytes for the chosen name.
  const std::string path = QFile::encodeName(chosen).toStdString();
  const QString why = savePdf(*sheet_, mistakes.questions, programFolder_, path, own);
  if (!why.isEmpty()) return say(why, true);
  const QString leftOut = leftOutWords(mistakes);
  // When questions were left out, those words are appended to the message.
  say(QStringLiteral("已把 %1 道错题和答案存为 %2。").arg(mistakes.questions.size()).arg(chosen) +
          leftOut,
      false);
}

void MistakesView::putIntoBank() {
  const MistakesToPrint mistakes = mistakesOf(store_, tickedPupils());
  if (!mistakes.problem.isEmpty()) return say(mistakes.problem, true);
  if (mistakes.questions.empty())
    return say(QStringLiteral("所选学生的错题本都是空的，没有可放进题库的题。"), true);
  const int at = table_->currentIndex();
  // A combo box with no choice gives -1 and is ignored.
  if (at < 0 || at >= static_cast<int>(questionbank::kTables.size())) return;
  const questionbank::Table table = questionbank::kTables[static_cast<std::size_t>(at)];
  const bankedit::Bank bank = bankedit::changedBank(platform::bankPlace(programFolder_));
  // An empty path means there is no bank for changes, and the bank place's own words explain why.
  if (bank.path.empty())
    return say(QString::fromStdString(platform::bankPlace(programFolder_).noUserBank), true);
  const MistakesImport done = importMistakes(bank, table, mistakes.questions);
  // The message counts as a problem only when the import failed.
  say(importWords(done, table), !done.outcome.ok);
}

}  // namespace practicewindow
