/*
 * Shows a teacher the question bank's count per table, lets her import or export one table's
 * questions, and lets her rebuild the whole bank from chosen rules beside a live preview of what
 * those rules give; it can also restore a backup or go back to the program's own bank. Two grids,
 * the bank's counts and the preview, always select the same table through setCurrentTable.
 * locate() finds the bank, refreshCounts() reads it and then calls updatePreview(), which
 * refreshes the samples and the buttons. Each changing action checks busy_ and mayChange() first,
 * runs a bankedit call between setBusy(true) and setBusy(false), and then calls locate() and
 * refreshCounts() again so the window shows the file as it now is. startUp() is what first reads
 * the bank; the constructor does not.
 */
#include "bankwindow/BankWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "platform/AppIcon.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

namespace bankwindow {
namespace {

namespace fs = std::filesystem;

using questionbank::kOperations;
using questionbank::kRanges;
// A table's slot is row·kColumns+column (see tableIndex). preview_.tables and shownCounts() are
// built in sixteenTables() order yet indexed by that slot, so the two orders must agree.
constexpr int kRows = int(kOperations.size());  // a grid's rows: the operations
constexpr int kColumns = int(kRanges.size());   // its columns: the ranges
constexpr size_t kBadLinesInBox = 8;            // more are only in the window's list

// Both helpers treat std::string as UTF-8 bytes: u8 turns them into a QString, and local turns a
// QString path back into them for bankedit.
QString u8(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
std::string local(const QString& path) { return path.toUtf8().toStdString(); }

// A table's column in a grid; its row is its operation's.
int rangeIndex(int range) { return std::max(0, questionbank::rangeIndex(range)); }
// The row is the operation's enum value. An unknown range falls back to column 0 through
// rangeIndex.
int tableIndex(const bankedit::Table& t) {
  return int(t.operation) * kColumns + rangeIndex(t.range);
}
// The row is cast to Operation and the column indexes kRanges, so both must lie inside the grid.
// Callers pass grid cells, or currentTable()'s values, which are clamped to at least 0.
bankedit::Table tableAt(int row, int column) {
  return {bankedit::Operation(row), kRanges[size_t(column)]};
}

// A path for a sentence: relative to the program folder when it lies inside it.
QString shownPath(const std::string& path, const std::string& programFolder) {
  // lexically_relative is purely textual and does not touch the disk. With program folder /app,
  // the path /app/data/bank.db gives data/bank.db, while /home/x/bank.db gives ../home/x/bank.db
  // and so is shown whole. An empty result, when no relative path can be formed, is shown whole
  // too.
  fs::path rel = fs::path(path).lexically_relative(programFolder);
  if (!rel.empty() && *rel.begin() != "..") return u8(rel.string());
  return u8(path);
}

// A grid cell of a table with fewer questions than a sheet needs stands out, and says why when
// pointed at; any other cell is plain.
void markTooFew(QTableWidgetItem* item, const bankedit::Table& table, int rows) {
  // Empty words give the default brush and an empty tool tip, which clears a mark left from an
  // earlier count.
  const std::string words = bankedit::tooFewWords(table, rows);
  item->setBackground(words.empty() ? QBrush() : QBrush(QColor(0xff, 0xe8, 0xb0)));
  item->setToolTip(u8(words));
}

// This is a modal list of the backups in the order given, with the first one preselected. It
// returns the chosen backup's path, or an empty string on cancel. A double click also accepts.
QString defaultRestoreChoice(QWidget* parent, const std::vector<bankedit::BackupFile>& files) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("恢复备份"));
  dialog.setWindowTitle(QStringLiteral("恢复备份"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(
      QStringLiteral("选一个备份放回题库（最新的在最上面）。现在的题库会先备份。"), &dialog));
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("备份列表"));
  // Sizes round up to whole KB: 1 byte and 1024 bytes both show as 1 KB, and 1025 bytes as 2 KB.
  for (const auto& f : files)
    list->addItem(QStringLiteral("%1    %2    %3 KB    %4")
                      .arg(u8(f.when), u8(f.name))
                      .arg((f.bytes + 1023) / 1024)
                      .arg(u8(bankedit::noteWords(f.note))));
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("恢复"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.resize(640, 300);
  // With an empty list, currentRow() is −1, so nothing is returned and files is never indexed out
  // of range.
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return {};
  return u8(files[size_t(list->currentRow())].path);
}

}  // namespace

QString tableTitle(const bankedit::Table& table) { return u8(questionbank::tableWords(table)); }

BankWindow::BankWindow(const std::string& programFolder)
    : QWidget(nullptr, Qt::Window), programFolder_(programFolder) {
  setObjectName(QStringLiteral("BankWindow"));
  setWindowTitle(QStringLiteral("Morvia 题库"));
  setWindowIcon(platform::programIcon());

  // Everything scrolls: on a small screen the window still fits, and a long message makes the
  // content taller instead of pressing one control onto another.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("滚动区域"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidgetResizable(true);
  outer->addWidget(scroll_);
  auto* content = new QWidget(scroll_);
  auto* top = new QVBoxLayout(content);
  intro_ = new QLabel(this);
  intro_->setObjectName(QStringLiteral("题库位置"));
  intro_->setWordWrap(true);
  intro_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(intro_);

  auto* columns = new QHBoxLayout;
  top->addLayout(columns);

  // Left: the bank as it is, and one table's own questions.
  auto* bankBox = new QGroupBox(QStringLiteral("题库现有的题目数"), this);
  auto* bankLayout = new QVBoxLayout(bankBox);
  // Rows are operations and columns are ranges, the same shape as previewGrid_, so one (row,
  // column) names the same table in both grids.
  bankGrid_ = new QTableWidget(kRows, kColumns, bankBox);
  bankGrid_->setObjectName(QStringLiteral("题库表格"));
  buildGrid(bankGrid_);
  bankLayout->addWidget(bankGrid_);
  // Tables too small for a sheet, named, under the grid that marks them.
  tooFew_ = new QLabel(bankBox);
  tooFew_->setObjectName(QStringLiteral("题目太少"));
  tooFew_->setWordWrap(true);
  tooFew_->setStyleSheet(QStringLiteral("color: #8a5a00;"));
  tooFew_->hide();
  bankLayout->addWidget(tooFew_);
  tableLabel_ = new QLabel(bankBox);
  tableLabel_->setWordWrap(true);
  bankLayout->addWidget(tableLabel_);
  auto* tableButtons = new QHBoxLayout;
  import_ = new QPushButton(QStringLiteral("导入题目…"), bankBox);
  export_ = new QPushButton(QStringLiteral("导出题目…"), bankBox);
  append_ = new QCheckBox(QStringLiteral("追加到原有题目"), bankBox);
  append_->setToolTip(
      QStringLiteral("不勾选：文件里的题目替换这张表的题目；勾选：加在原有题目后面。"));
  tableButtons->addWidget(import_);
  tableButtons->addWidget(export_);
  tableButtons->addWidget(append_);
  tableButtons->addStretch();
  bankLayout->addLayout(tableButtons);
  auto* format = new QLabel(
      QStringLiteral("导入的文件：UTF-8 文本，一行一道题，如 12+7、3×4=、18/3（全角、*、x、/ "
                     "和末尾的“=”都可以）。"),
      bankBox);
  format->setWordWrap(true);
  bankLayout->addWidget(format);
  badLinesTitle_ = new QLabel(QStringLiteral("文件里不能用的行（改好后再导入）："), bankBox);
  badLinesTitle_->setWordWrap(true);
  badLines_ = new QListWidget(bankBox);
  badLines_->setObjectName(QStringLiteral("不能用的行"));
  bankLayout->addWidget(badLinesTitle_);
  bankLayout->addWidget(badLines_, 1);
  badLinesTitle_->hide();
  badLines_->hide();
  bankLayout->addStretch();
  columns->addWidget(bankBox);

  // Right: the rules of a rebuild and what they give.
  auto* rulesBox = new QGroupBox(QStringLiteral("按规则重建题库"), this);
  auto* rulesLayout = new QVBoxLayout(rulesBox);
  record_ = new QLabel(rulesBox);
  record_->setObjectName(QStringLiteral("题库现在的规则"));
  record_->setWordWrap(true);
  rulesLayout->addWidget(record_);
  auto* form = new QGridLayout;
  carry_ = new QComboBox(rulesBox);
  carry_->setObjectName(QStringLiteral("进位"));
  carry_->addItems(
      {QStringLiteral("不限"), QStringLiteral("只要进位的"), QStringLiteral("只要不进位的")});
  borrow_ = new QComboBox(rulesBox);
  borrow_->setObjectName(QStringLiteral("退位"));
  borrow_->addItems(
      {QStringLiteral("不限"), QStringLiteral("只要退位的"), QStringLiteral("只要不退位的")});
  tens_ = new QCheckBox(QStringLiteral("加法和减法只用整十数（10、20、30……）"), rulesBox);
  trivial_ =
      new QCheckBox(QStringLiteral("乘法和除法也出带 1 的题（3×1、1×3、7÷1、7÷7）"), rulesBox);
  form->addWidget(new QLabel(QStringLiteral("加法进位："), rulesBox), 0, 0);
  form->addWidget(carry_, 0, 1);
  form->addWidget(new QLabel(QStringLiteral("减法退位："), rulesBox), 1, 0);
  form->addWidget(borrow_, 1, 1);
  form->addWidget(tens_, 2, 0, 1, 2);
  form->addWidget(trivial_, 3, 0, 1, 2);
  // Unlike the other rule controls, this one does not redo the preview when toggled: the preview's
  // question loops never read withinRange. It still goes into rules() for a rebuild.
  withinRange_ = new QCheckBox(QStringLiteral("多个数的算式得数也在范围以内"), rulesBox);
  withinRange_->setToolTip(
      QStringLiteral("运算元数为 3 或 4 时，每个数、每一步的得数都在范围以内，"
                     "每一步加减也按上面的进位、退位规则。"));
  form->addWidget(withinRange_, 4, 0, 1, 2);
  form->setColumnStretch(1, 1);
  rulesLayout->addLayout(form);
  rulesLayout->addWidget(new QLabel(QStringLiteral("重建后的题目数："), rulesBox));
  previewGrid_ = new QTableWidget(kRows, kColumns, rulesBox);
  previewGrid_->setObjectName(QStringLiteral("预览表格"));
  buildGrid(previewGrid_);
  rulesLayout->addWidget(previewGrid_);
  previewProblem_ = new QLabel(rulesBox);
  previewProblem_->setWordWrap(true);
  previewProblem_->setStyleSheet(QStringLiteral("color: #b00000;"));
  previewProblem_->hide();
  rulesLayout->addWidget(previewProblem_);
  rulesLayout->addWidget(new QLabel(QStringLiteral("示例题目："), rulesBox));
  samples_ = new QListWidget(rulesBox);
  samples_->setObjectName(QStringLiteral("示例题目"));
  samples_->setSelectionMode(QAbstractItemView::NoSelection);
  samples_->setFocusPolicy(Qt::NoFocus);
  rulesLayout->addWidget(samples_);
  auto* rebuildRow = new QHBoxLayout;
  rebuild_ = new QPushButton(QStringLiteral("重建题库"), rulesBox);
  stop_ = new QPushButton(QStringLiteral("停止"), rulesBox);
  stop_->setEnabled(false);
  progress_ = new QProgressBar(rulesBox);
  // A 0..1 range with value 0 shows an empty bar until a rebuild reports its real total.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  rebuildRow->addWidget(rebuild_);
  rebuildRow->addWidget(stop_);
  rebuildRow->addWidget(progress_, 1);
  rulesLayout->addLayout(rebuildRow);
  columns->addWidget(rulesBox);

  auto* bottom = new QHBoxLayout;
  restore_ = new QPushButton(QStringLiteral("恢复备份…"), this);
  restoreDefault_ = new QPushButton(QStringLiteral("恢复默认题库"), this);
  restoreDefault_->setToolTip(
      QStringLiteral("不再用你自己的题库，改回程序自带的题库；你的题库会先备份。"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("状态"));
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  bottom->addWidget(restore_);
  bottom->addWidget(restoreDefault_);
  bottom->addWidget(status_, 1);
  bottom->addWidget(close);
  top->addLayout(bottom);
  scroll_->setWidget(content);
  // Esc closes the window as it closes its dialogs.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          &QWidget::close);

  // The actions reach their file and backup dialogs only through these function objects, so
  // whatever is assigned to them later is what runs.
  chooseImportFile = [this](const QString& caption) {
    return QFileDialog::getOpenFileName(this, caption, QDir::homePath(),
                                        QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
  };
  chooseExportFile = [this](const QString& caption, const QString& suggested) {
    return QFileDialog::getSaveFileName(this, caption, QDir::home().filePath(suggested),
                                        QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
  };
  chooseBackup = [this](const std::vector<bankedit::BackupFile>& files) {
    return defaultRestoreChoice(this, files);
  };

  for (QComboBox* c : {carry_, borrow_})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { updatePreview(); });
  for (QCheckBox* c : {tens_, trivial_})
    connect(c, &QCheckBox::toggled, this, [this] { updatePreview(); });
  // Choosing a cell in either grid selects the same table in the other. A row or column of −1
  // comes when the current cell is cleared and is ignored.
  for (QTableWidget* grid : {bankGrid_, previewGrid_})
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
      if (row >= 0 && column >= 0) setCurrentTable(tableAt(row, column));
    });
  // A right click on a table of the bank grid offers its import and export too.
  auto* importAction = new QAction(QStringLiteral("导入题目…"), bankGrid_);
  auto* exportAction = new QAction(QStringLiteral("导出题目…"), bankGrid_);
  connect(importAction, &QAction::triggered, this, [this] { importQuestions(); });
  connect(exportAction, &QAction::triggered, this, [this] { exportQuestions(); });
  // updateButtons() looks up these actions by position, so exactly these two must be added, import
  // first.
  bankGrid_->addActions({importAction, exportAction});
  bankGrid_->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(rebuild_, &QPushButton::clicked, this, [this] { rebuildBank(); });
  connect(stop_, &QPushButton::clicked, this, [this] { stopRequested_ = true; });
  connect(import_, &QPushButton::clicked, this, [this] { importQuestions(); });
  connect(export_, &QPushButton::clicked, this, [this] { exportQuestions(); });
  connect(restore_, &QPushButton::clicked, this, [this] { restoreBackup(); });
  connect(restoreDefault_, &QPushButton::clicked, this, [this] { restoreDefaultBank(); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  // The order matters. locate() sets bank_.path before anything reads it, and setCurrentTable()
  // runs before any preview exists, so its updateSamples() finds no tables and lists nothing.
  // updatePreview() then fills the preview grid. fitToScreen() comes last because its size depends
  // on the filled content.
  locate();
  setCurrentTable({bankedit::Operation::Addition, 20});
  updatePreview();
  fitToScreen();
}

void BankWindow::locate() {
  // Called again after every change, because a first change can move the bank in use to the
  // teacher's own copy.
  place_ = platform::bankPlace(programFolder_);
  bank_.path = place_.inUse;
  // There are four cases. Not installed means the bank in the program folder. ownBank() means her
  // own bank. Otherwise it is the read-only bundled bank, with or without a place where her own
  // copy would be made.
  const QString which =
      !place_.installed  ? QStringLiteral("程序文件夹中的题库")
      : place_.ownBank() ? QStringLiteral("你自己的题库")
      : place_.userBank.empty()
          ? QStringLiteral("程序自带的题库，只读")
          : QStringLiteral("程序自带的题库，只读；第一次改动时会建立你自己的题库 %1")
                .arg(u8(place_.userBank));
  intro_->setText(
      QStringLiteral("题库：%1（%2）\n备份文件夹：%3\n每种运算、每个范围一张表。改动前都会先把"
                     "题库备份到备份文件夹；正在运行的 Morvia 仍用它打开时的题目，新题目在重新启动 "
                     "Morvia 后出现。")
          .arg(u8(place_.inUse), which,
               place_.backups.empty() ? QStringLiteral("（无）") : u8(place_.backups)));
  // Going back to the default bank only makes sense for an installed program; its enabled state is
  // set separately in updateButtons().
  restoreDefault_->setVisible(place_.installed);
}

bankedit::Bank BankWindow::changedBank() const { return bankedit::changedBank(place_); }

BankWindow::~BankWindow() = default;

// Height-for-width is used because the wrapping labels need more height at a given width than
// their plain hint says.
QSize BankWindow::sizeHint() const {
  // The whole content, unscrolled (the scroll area alone would offer a small window).
  QWidget* content = scroll_->widget();
  QSize wanted = content->sizeHint().expandedTo(content->minimumSizeHint());
  if (content->hasHeightForWidth())
    wanted.setHeight(std::max(wanted.height(), content->heightForWidth(wanted.width())));
  return wanted + QSize(2 * scroll_->frameWidth(), 2 * scroll_->frameWidth());
}

void BankWindow::fitToScreen() {
  // As large as the content asks, within the screen's free area; the rest scrolls.
  QSize wanted = sizeHint();
  // A window not yet shown may have no screen, so it falls back to the primary one. If there is no
  // screen at all, the wanted size stands.
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  const QSize area = s ? s->availableGeometry().size() : wanted;
  // The width is widened only when the height will be cut, because only then does the vertical bar
  // appear and take room from the content.
  if (wanted.height() > area.height())  // a vertical scroll bar takes its width beside the content
    wanted.rwidth() += scroll_->verticalScrollBar()->sizeHint().width();
  resize(wanted.boundedTo(area));
}

// The columns are a fixed 72 pixels, and the grid's size is set to exactly headers plus cells plus
// frame. With scroll bars off, the whole grid always shows, and changing the header texts or the
// column width changes the window's size.
void BankWindow::buildGrid(QTableWidget* grid) {
  QStringList ranges, operations;
  for (int r : kRanges) ranges << u8(questionbank::rangeWords(r));
  for (const auto& op : kOperations) operations << QString::fromUtf8(op.tick);
  grid->setHorizontalHeaderLabels(ranges);
  grid->setVerticalHeaderLabels(operations);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setTabKeyNavigation(false);  // arrows move between tables, Tab leaves the grid
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  for (int c = 0; c < kColumns; ++c) grid->setColumnWidth(c, 72);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      grid->setItem(r, c, item);
    }
  // Rows are sized to their contents before heights are summed, so the fixed height matches what
  // is drawn.
  grid->resizeRowsToContents();
  int width = grid->verticalHeader()->sizeHint().width() + kColumns * 72 + 2 * grid->frameWidth();
  int height = grid->horizontalHeader()->sizeHint().height() + 2 * grid->frameWidth();
  for (int r = 0; r < kRows; ++r) height += grid->rowHeight(r);
  grid->setFixedSize(width, height);
}

// mayChange() runs first so writeProblem_ and the buttons are right before the counts are shown.
// Any error it finds is already shown by it.
void BankWindow::startUp() {
  const bool mayWrite = mayChange();
  refreshCounts();
  if (!platform::fileExists(bank_.path)) {
    // Only where a rebuild can make it; otherwise the status line keeps why it cannot.
    if (mayWrite)
      say(QStringLiteral("题库文件“%1”不存在：选好规则后按“重建题库”做一个新的。")
              .arg(shownPath(bank_.path, programFolder_)));
    return;
  }
  // bankReadable_ is set by refreshCounts() just above, so an unreadable bank's reason is read
  // again here to be both shown and boxed.
  if (!bankReadable_) {
    bankedit::BankInfo info = bankedit::info(bank_);
    say(u8(info.message));
    platform::showErrorText(u8(info.message));
  }
}

// The combo items are in the order Any, With, Without, matching this array. std::max maps the −1
// of an empty combo to Any.
bankedit::Rules BankWindow::rules() const {
  const bankedit::Choice choices[3] = {bankedit::Choice::Any, bankedit::Choice::With,
                                       bankedit::Choice::Without};
  bankedit::Rules r;
  r.carry = choices[std::max(0, carry_->currentIndex())];
  r.borrow = choices[std::max(0, borrow_->currentIndex())];
  r.tens = tens_->isChecked();
  r.trivial = trivial_->isChecked();
  r.withinRange = withinRange_->isChecked();
  return r;
}

bankedit::Table BankWindow::currentTable() const {
  // With no current cell, the row and column are −1 and clamp to the first table.
  const int row = std::max(0, bankGrid_->currentRow());
  const int column = std::max(0, bankGrid_->currentColumn());
  return tableAt(row, column);
}

void BankWindow::setCurrentTable(const bankedit::Table& table) {
  const int row = int(table.operation), column = rangeIndex(table.range);
  // Grids already on the table are skipped. The signal blocker keeps setCurrentCell from firing
  // currentCellChanged, which would call back into this method.
  for (QTableWidget* grid : {bankGrid_, previewGrid_}) {
    if (grid->currentRow() == row && grid->currentColumn() == column) continue;
    QSignalBlocker block(grid);
    grid->setCurrentCell(row, column);
  }
  tableLabel_->setText(QStringLiteral("选中的表：%1").arg(tableTitle(table)));
  updateSamples();
}

// The counts are read back from the bank grid's texts in sixteenTables() order. A “—”, for an
// unknown count, fails toInt and gives −1.
std::vector<int> BankWindow::shownCounts() const {
  std::vector<int> counts;
  for (const auto& t : bankedit::sixteenTables()) {
    bool ok = false;
    int n = bankGrid_->item(int(t.operation), rangeIndex(t.range))->text().toInt(&ok);
    counts.push_back(ok ? n : -1);
  }
  return counts;
}

void BankWindow::refreshCounts() {
  bankedit::BankInfo info;
  // A missing file leaves a default BankInfo, and its ok becomes bankReadable_.
  if (platform::fileExists(bank_.path)) info = bankedit::info(bank_);
  bankReadable_ = info.ok;
  // Every cell is first reset to “—” and unmarked, so a table absent from info keeps no count or
  // mark from the last read.
  for (const auto& t : bankedit::sixteenTables()) {
    QTableWidgetItem* item = bankGrid_->item(int(t.operation), rangeIndex(t.range));
    item->setText(QStringLiteral("—"));
    markTooFew(item, t, -1);
  }
  // A table with fewer questions than a sheet needs is marked, and named below the grid.
  std::vector<std::pair<bankedit::Table, int>> counts;
  for (const auto& t : info.tables) {
    auto table = bankedit::tableFromName(t.name);
    // Tables outside the sixteen, or with names tableFromName cannot read, have no cell and are
    // skipped.
    if (!t.ofTheSixteen || !table) continue;
    QTableWidgetItem* item = bankGrid_->item(int(table->operation), rangeIndex(table->range));
    item->setText(t.rows < 0 ? QStringLiteral("—") : QString::number(t.rows));
    counts.emplace_back(*table, t.rows);
    markTooFew(item, *table, t.rows);
  }
  const std::string tooFew = bankedit::tooFewWords(counts);
  tooFew_->setText(u8(tooFew));
  tooFew_->setVisible(!tooFew.empty());
  showRecord(info);
  // This comes last because updatePreview() bolds by comparing with the counts just written into
  // the bank grid.
  updatePreview();
}

void BankWindow::showRecord(const bankedit::BankInfo& info) {
  if (!info.ok) {
    record_->clear();
    return;
  }
  QStringList lines;
  for (const std::string& line : questionbank::ruleLines(info.record.rules)) lines << u8(line);
  record_->setText(
      QStringLiteral("题库现在的规则：%1\n%2")
          .arg(lines.join(QStringLiteral("；")), u8(bankedit::ownQuestionWords(info.record))));
  // The controls start at the rules the bank was built with, once: what a teacher chose since
  // then stays as she left it, also when her change made a bank of her own.
  if (!info.record.rules || rulesShown_) return;
  rulesShown_ = true;
  const bankedit::Rules& r = *info.record.rules;
  // The enum values serve as combo indexes, so Choice's order must stay Any, With, Without, like
  // the items and rules().
  carry_->setCurrentIndex(static_cast<int>(r.carry));
  borrow_->setCurrentIndex(static_cast<int>(r.borrow));
  tens_->setChecked(r.tens);
  trivial_->setChecked(r.trivial);
  withinRange_->setChecked(r.withinRange);
}

void BankWindow::updatePreview() {
  // Five samples per table.
  preview_ = bankedit::preview(rules(), 5);
  const std::vector<int> now = shownCounts();
  for (size_t i = 0; i < preview_.tables.size(); ++i) {
    const bankedit::Table& table = preview_.tables[i].table;
    QTableWidgetItem* item = previewGrid_->item(int(table.operation), rangeIndex(table.range));
    const int rows = preview_.tables[i].rows;
    item->setText(QString::number(rows));
    // What a rebuild would change stands out: bold where the count differs, red where empty.
    QFont font = item->font();
    // `now` holds −1 where the bank's count is unknown, so every such cell shows bold. A bank
    // count of 190 against a preview of 190 stays plain.
    font.setBold(rows != now[size_t(tableIndex(table))]);
    item->setFont(font);
    item->setForeground(rows == 0 ? QBrush(QColor(0xb0, 0, 0)) : QBrush());
    markTooFew(item, table, rows);
  }
  previewProblem_->setText(u8(preview_.problem));
  previewProblem_->setVisible(!preview_.problem.empty());
  updateSamples();
  updateButtons();
}

void BankWindow::updateSamples() {
  samples_->clear();
  const int column = rangeIndex(currentTable().range);
  for (int op = 0; op < kRows; ++op) {
    const size_t index = size_t(tableIndex(tableAt(op, column)));
    if (index >= preview_.tables.size()) break;
    const auto& t = preview_.tables[index];
    QStringList shown;
    for (const auto& s : t.samples) shown << u8(s);
    const QString title = tableTitle(tableAt(op, column));
    samples_->addItem(t.rows == 0 ? QStringLiteral("%1：没有题目").arg(title)
                                  : QStringLiteral("%1：%2 ……").arg(title, shown.join("　")));
  }
}

void BankWindow::updateButtons() {
  // Writing needs no recorded write problem and no running job. A rebuild also needs a preview
  // without empty tables, going back to the default bank needs an own bank, and export needs only
  // a readable bank.
  const bool mayWrite = writeProblem_.isEmpty() && !busy_;
  rebuild_->setEnabled(mayWrite && preview_.problem.empty());
  import_->setEnabled(mayWrite);
  restore_->setEnabled(mayWrite);
  restoreDefault_->setEnabled(!busy_ && place_.ownBank());
  export_->setEnabled(!busy_ && bankReadable_);
  const QList<QAction*> tableActions = bankGrid_->actions();  // the grid's right-click menu
  if (tableActions.size() == 2) {
    tableActions[0]->setEnabled(import_->isEnabled());
    tableActions[1]->setEnabled(export_->isEnabled());
  }
  stop_->setEnabled(busy_);
  // The rule controls and the append box are frozen while a job runs, so what they show stays what
  // the job was started with.
  for (QWidget* w : {static_cast<QWidget*>(carry_), static_cast<QWidget*>(borrow_),
                     static_cast<QWidget*>(tens_), static_cast<QWidget*>(trivial_),
                     static_cast<QWidget*>(withinRange_), static_cast<QWidget*>(append_)})
    w->setEnabled(!busy_);
}

// The checks go in order: unreadable settings, then no place to write changes, then whatever
// changeProblem finds in the bank to be changed. The result is kept in writeProblem_, which gates
// the buttons, and a failure is both said and shown in a box.
bool BankWindow::mayChange() {
  // A morvia.ini that cannot be read may name another pass phrase: no change under a guess.
  const std::string settings = platform::settingsProblem();
  const bankedit::Outcome problem = !settings.empty() ? bankedit::Outcome::failed(settings)
                                    : place_.forChanges.empty()
                                        ? bankedit::Outcome::failed(place_.noUserBank)
                                        : bankedit::changeProblem(changedBank());
  writeProblem_ = problem.ok ? QString() : u8(problem.message);
  updateButtons();
  if (problem.ok) return true;
  say(writeProblem_);
  platform::showErrorText(writeProblem_);
  return false;
}

// stopRequested_ is cleared on both entering and leaving, so a stop from an earlier job, or from a
// close attempt, cannot end the next one.
void BankWindow::setBusy(bool busy) {
  busy_ = busy;
  stopRequested_ = false;
  updateButtons();
}

// The status label sits at the bottom of the scroll area, so it is scrolled into view each time it
// changes.
void BankWindow::say(const QString& text) {
  status_->setText(text);
  scroll_->ensureWidgetVisible(status_);
}

void BankWindow::showBadLines(const std::vector<bankedit::LineProblem>& problems, int more) {
  badLines_->clear();
  for (const auto& p : problems)
    badLines_->addItem(
        QStringLiteral("第 %1 行：%2 —— %3").arg(p.line).arg(u8(p.text), u8(p.reason)));
  if (more > 0) badLines_->addItem(QStringLiteral("另有 %1 行也不能用，不再逐行列出。").arg(more));
  badLinesTitle_->setVisible(!problems.empty());
  badLines_->setVisible(!problems.empty());
}

void BankWindow::rebuildBank() {
  if (busy_ || !mayChange()) return;
  // preview_ can be stale only if this is reached while the button should be disabled; the check
  // keeps a rebuild from running with empty tables.
  if (!preview_.problem.empty()) return platform::showErrorText(u8(preview_.problem));
  QMessageBox ask(QMessageBox::Question, QStringLiteral("Morvia 题库"),
                  QStringLiteral("按所选的规则重建整个题库吗？十六张表的题目都会换成新的（导入的"
                                 "题目也会被替换）；现在的题库会先备份。"),
                  QMessageBox::Yes | QMessageBox::No, this);
  // A stray Enter answers No, since the rebuild replaces every table.
  ask.setDefaultButton(QMessageBox::No);
  ask.button(QMessageBox::Yes)->setText(QStringLiteral("重建"));
  ask.button(QMessageBox::No)->setText(QStringLiteral("取消"));
  if (ask.exec() != QMessageBox::Yes) return;

  setBusy(true);
  say(QStringLiteral("正在重建题库……"));
  progress_->setRange(0, 1);
  progress_->setValue(0);
  // The bar moves by whole percents; the window stays responsive (the stop button) meanwhile.
  int shown = -1;
  bankedit::Outcome outcome =
      bankedit::rebuild(changedBank(), rules(), [this, &shown](int done, int total) {
        // For done=37 and total=200 this gives 18; callbacks within the same percent do no UI
        // work. The 100LL product cannot overflow for large counts.
        const int percent = total > 0 ? int(100LL * done / total) : 0;
        if (percent != shown) {
          shown = percent;
          // std::max(1, total) avoids a 0..0 range, which QProgressBar shows as a busy indicator
          // instead of a fill.
          progress_->setRange(0, std::max(1, total));
          progress_->setValue(std::clamp(done, 0, std::max(1, total)));
          // Processing events here is what lets the stop button, or a close attempt, set
          // stopRequested_; returning false asks rebuild to stop.
          QApplication::processEvents();
        }
        return !stopRequested_;
      });
  // The job ends before the window re-reads the bank: locate() may now find the teacher's own
  // bank, and refreshCounts() shows what is on disk, whether or not the rebuild succeeded.
  setBusy(false);
  locate();
  refreshCounts();
  if (!outcome.ok) {
    progress_->setValue(0);
    say(QStringLiteral("题库没有改动。"));
    return platform::showErrorText(u8(outcome.message));
  }
  progress_->setValue(progress_->maximum());
  say(u8(outcome.message));
}

void BankWindow::importQuestions() {
  if (busy_ || !mayChange()) return;
  // The table is taken before the file dialog opens, so the caption and the target are the same
  // table.
  const bankedit::Table table = currentTable();
  const QString file = chooseImportFile(QStringLiteral("导入题目到 %1").arg(tableTitle(table)));
  if (file.isEmpty()) return;
  setBusy(true);
  bankedit::ImportOutcome outcome = bankedit::importQuestions(
      changedBank(), bankedit::tableName(table), local(file), append_->isChecked());
  setBusy(false);
  locate();
  // This runs on success too, so a clean import clears the list left by an earlier one.
  showBadLines(outcome.problems, outcome.moreProblems);
  refreshCounts();
  if (!outcome.ok) {
    say(QStringLiteral("题库没有改动。"));
    // The box stays short: the first bad lines, and where to find all of them.
    QString text =
        u8(bankedit::words(outcome) + bankedit::lineWords(outcome.problems, kBadLinesInBox));
    // bad counts listed and unlisted lines. With 20 listed and 5 more, it is 25, and the box names
    // 25 in all with the first 20 in the window. With 12 listed and none more, all 12 are in the
    // window.
    const size_t bad = outcome.problems.size() + size_t(outcome.moreProblems);
    if (bad > kBadLinesInBox)
      text += outcome.moreProblems > 0
                  ? QStringLiteral("\n……共 %1 行；前 %2 行列在窗口里“文件里不能用的行”下面。")
                        .arg(bad)
                        .arg(outcome.problems.size())
                  : QStringLiteral("\n……共 %1 行，都列在窗口里“文件里不能用的行”下面。").arg(bad);
    return platform::showErrorText(text);
  }
  say(u8(outcome.message));
}

void BankWindow::exportQuestions() {
  // Export only reads bank_, so it needs no write check.
  if (busy_) return;
  const bankedit::Table table = currentTable();
  // Suggested under the name a teacher knows the table by: "加法20以内.txt".
  const QString file =
      chooseExportFile(QStringLiteral("导出 %1 的题目").arg(tableTitle(table)),
                       tableTitle(table).remove(QLatin1Char(' ')) + QStringLiteral(".txt"));
  if (file.isEmpty()) return;
  bankedit::Outcome outcome =
      bankedit::exportQuestions(bank_, bankedit::tableName(table), local(file));
  if (!outcome.ok) return platform::showErrorText(u8(outcome.message));
  say(u8(outcome.message));
}

void BankWindow::restoreBackup() {
  if (busy_ || !mayChange()) return;
  const std::vector<bankedit::BackupFile> found = bankedit::backups(place_.backups);
  if (found.empty())
    return platform::showErrorText(
        QStringLiteral("备份文件夹 %1 里没有备份。题库每次改动前都会在那里留一个备份。")
            .arg(u8(place_.backups)));
  const QString chosen = chooseBackup(found);
  // An empty path means the dialog was cancelled.
  if (chosen.isEmpty()) return;
  setBusy(true);
  bankedit::Outcome outcome = bankedit::restore(changedBank(), local(chosen));
  setBusy(false);
  locate();
  refreshCounts();
  if (!outcome.ok) {
    say(QStringLiteral("题库没有改动。"));
    return platform::showErrorText(u8(outcome.message));
  }
  say(u8(outcome.message));
}

void BankWindow::restoreDefaultBank() {
  // Only an own bank can be removed; the same test disables the button in updateButtons().
  if (busy_ || !place_.ownBank()) return;
  QMessageBox ask(QMessageBox::Question, QStringLiteral("Morvia 题库"),
                  QStringLiteral("不再用你自己的题库 %1，改回程序自带的题库 %2 吗？你的题库会先"
                                 "备份到 %3，然后删除。")
                      .arg(u8(place_.userBank), u8(place_.programBank), u8(place_.backups)),
                  QMessageBox::Yes | QMessageBox::No, this);
  ask.setDefaultButton(QMessageBox::No);
  ask.button(QMessageBox::Yes)->setText(QStringLiteral("恢复默认题库"));
  ask.button(QMessageBox::No)->setText(QStringLiteral("取消"));
  if (ask.exec() != QMessageBox::Yes) return;
  setBusy(true);
  bankedit::Bank own = changedBank();
  own.seed.clear();
  bankedit::Outcome outcome = bankedit::removeBank(own);
  setBusy(false);
  locate();
  refreshCounts();
  // The place has changed, so the write check runs again for the bundled bank; if that bank cannot
  // be changed, it shows its own error box before this outcome's message.
  mayChange();
  if (!outcome.ok) {
    say(QStringLiteral("题库没有改动。"));
    return platform::showErrorText(u8(outcome.message));
  }
  say(QStringLiteral("现在用的是程序自带的题库 %1。").arg(u8(place_.inUse)) + u8(outcome.message));
}

void BankWindow::closeEvent(QCloseEvent* event) {
  // A change in progress finishes (or is stopped) first: it must not be cut off half-way.
  if (busy_) {
    stopRequested_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace bankwindow
