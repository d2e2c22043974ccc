/*
 * Builds a practice window whose first tab holds a stack of four pages: home, question, pause and
 * end. On the home page a pupil and his options are chosen; each pupil's options are read from and
 * written to the store. Starting a practice takes questions from the source, reusing a set drawn
 * ahead while the window was idle when it matches, or from the pupil's mistakes book, and hands
 * them to a Session. A practice then runs showQuestion, submitAnswer and advance in turn until
 * finish fills the end page; pause and resume switch pages and stop the clock. Records go through
 * store_ keyed by practiceId_; after any failed write it is reset and the rest of that practice is
 * not recorded.
 */
#include "practicewindow/PracticeWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "questionbank/Tables.h"

namespace practicewindow {

namespace {

// Each item's data is the number itself. showOptions finds a stored count by that data, so a count
// not in this list leaves the box unchanged.
constexpr int kCounts[] = {10, 20, 30, 50, 100};
// The size the window opens at and the base of resizeEvent's scale: at exactly 960×720 the scale
// is 1 and the question keeps 48 points.
constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 720;
constexpr int kQuestionPoints = 48;  // at the default size; it grows and shrinks with the window
// refreshClock runs on each 250 ms tick, so the time reaches the records in steps of about ten
// seconds, not on every tick.
constexpr double kKeepEvery = 10;    // seconds of 用时 between two writes of the clock
// The check box at index op stands for the character at op. Options::ops is a string of these
// characters, and shownOptions builds it in this order.
const QString kOps = QStringLiteral("加减乘除");

// For example, 100 gives "100以内".
QString rangeText(int range) { return QStringLiteral("%1以内").arg(range); }

// The label is owned by parent; only the point size of its font changes.
QLabel* bigLabel(int points, QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont f = label->font();
  f.setPointSize(points);
  label->setFont(f);
  return label;
}

// A 16-point font and a 48-pixel minimum height make the button easy to hit with a finger.
QPushButton* bigButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  QFont f = b->font();
  f.setPointSize(16);
  b->setFont(f);
  b->setMinimumHeight(48);
  return b;
}

// Whether two option sets draw alike (the feedback setting is no part of the draw).
bool sameDraw(const practice::Options& a, const practice::Options& b) {
  // ops is compared as a string; both sides come from shownOptions, which builds it in kOps order.
  return a.count == b.count && a.operands == b.operands && a.range == b.range && a.ops == b.ops;
}

// Only the point size changes; family and weight stay as the widget had them.
void setPoints(QWidget* w, int points) {
  QFont f = w->font();
  f.setPointSize(points);
  w->setFont(f);
}

}  // namespace

// The clock is kept so that each Session made by begin reads time from it. The store starts
// unopened and is opened further down, after the pages exist.
PracticeWindow::PracticeWindow(const std::string& programFolder, const std::string& storePath,
                               Clock clock)
    : clockSource_(std::move(clock)),
      programFolder_(programFolder),
      store_(std::make_unique<practice::Store>()) {
  setWindowTitle(QStringLiteral("Morvia 练习"));
  // Returns nullopt when the dialog is cancelled. An accepted empty field comes back as an empty
  // string, and the store decides whether to take it.
  askText = [this](const QString& title, const QString& label,
                   const QString& text) -> std::optional<QString> {
    bool ok = false;
    const QString name = QInputDialog::getText(this, title, label, QLineEdit::Normal, text, &ok);
    if (!ok) return std::nullopt;
    return name;
  };
  // True only when the pupil answers Yes; closing the box counts as No.
  askYesNo = [this](const QString& question) {
    return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
  };

  // The pages must be built before the store and source are opened, because loadPupils and
  // bankLine_ below use widgets the page makers create.
  tabs_ = new QTabWidget(this);
  stack_ = new QStackedWidget;
  homePage_ = makeHomePage();
  questionPage_ = makeQuestionPage();
  pausePage_ = makePausePage();
  endPage_ = makeEndPage();
  for (QWidget* p : {homePage_, questionPage_, pausePage_, endPage_}) stack_->addWidget(p);
  // The practice stack is the first tab, index 0; begin selects it again before each practice.
  tabs_->addTab(stack_, QStringLiteral("练习"));
  status_ = bigLabel(12, this);
  status_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addWidget(status_);

  // Runs refreshClock while a practice is on screen. begin and resume start it; pause, finish and
  // quitPractice stop it.
  tick_ = new QTimer(this);
  tick_->setInterval(250);
  connect(tick_, &QTimer::timeout, this, [this] { refreshClock(); });
  // After an answer whose right or wrong is shown at once, the timeout moves on with advance.
  // pause stops it, and resume then calls advance itself.
  feedbackTimer_ = new QTimer(this);
  feedbackTimer_->setSingleShot(true);
  connect(feedbackTimer_, &QTimer::timeout, this, [this] { advance(); });
  // Interval 0 and single-shot: starting it again before it fires restarts it. Several
  // drawAheadSoon calls in one pass of the event loop therefore lead to one drawAhead.
  aheadTimer_ = new QTimer(this);
  aheadTimer_->setSingleShot(true);
  aheadTimer_->setInterval(0);  // once the window is idle again
  connect(aheadTimer_, &QTimer::timeout, this, [this] { drawAhead(); });

  // The records: where they cannot be opened or written, the window says so and goes on.
  if (storePath.empty()) {
    storeProblem_ = QStringLiteral("找不到用户的数据文件夹，练习记录打不开。");
  } else if (!store_->open(storePath)) {
    storeProblem_ = store_->problem();
  } else if (store_->readOnly()) {
    storeProblem_ = store_->problem();
  }
  // storeProblem_ is kept so that finish can repeat it when a practice went unrecorded.
  if (!storeProblem_.isEmpty())
    say(storeProblem_ + QStringLiteral(" 现在可以练习，但练习不会记下来。"));
  // When the source does not open, bankLine_ stays visible with the reason. drawAheadSoon then
  // does nothing, and a click on 开始练习 reports the draw's own problem.
  if (!source_.open(programFolder_)) bankLine_->setText(source_.problem());
  bankLine_->setVisible(!source_.isOpen());
  // loadPupils ends with pupilChosen, so the last pupil's stored options are on screen before the
  // first draw ahead.
  loadPupils(store_->isOpen() ? store_->lastPupil() : std::nullopt);
  resize(kDefaultWidth, kDefaultHeight);
  drawAheadSoon();
}

PracticeWindow::~PracticeWindow() = default;

// ---- pages ----

QWidget* PracticeWindow::makeHomePage() {
  // The pupil box takes one part of the width and the option column two.
  auto* page = new QWidget;
  auto* pupils = new QGroupBox(QStringLiteral("学生"), page);
  setPoints(pupils, 14);
  pupilList_ = new QListWidget(pupils);
  setPoints(pupilList_, 16);
  addPupil_ = bigButton(QStringLiteral("添加"), pupils);
  renamePupil_ = bigButton(QStringLiteral("改名"), pupils);
  removePupil_ = bigButton(QStringLiteral("删除"), pupils);
  auto* pupilButtons = new QHBoxLayout;
  for (QPushButton* b : {addPupil_, renamePupil_, removePupil_}) pupilButtons->addWidget(b);
  auto* pupilLayout = new QVBoxLayout(pupils);
  pupilLayout->addWidget(pupilList_, 1);
  pupilLayout->addLayout(pupilButtons);
  connect(addPupil_, &QPushButton::clicked, this, [this] { addPupil(); });
  connect(renamePupil_, &QPushButton::clicked, this, [this] { renamePupil(); });
  connect(removePupil_, &QPushButton::clicked, this, [this] { removePupil(); });
  // currentRowChanged also fires from clear and setCurrentItem inside loadPupils. pupilChosen
  // ignores those while loading_ is set and runs once when loading ends.
  connect(pupilList_, &QListWidget::currentRowChanged, this, [this] { pupilChosen(); });

  auto* options = new QGroupBox(QStringLiteral("练习内容"), page);
  setPoints(options, 14);
  count_ = new QComboBox(options);
  for (int n : kCounts) count_->addItem(QStringLiteral("%1 题").arg(n), n);
  operands_ = new QComboBox(options);
  for (int n : {2, 3, 4}) operands_->addItem(QStringLiteral("%1 个数").arg(n), n);
  range_ = new QComboBox(options);
  // Each range item carries the range number as data, read back by shownOptions and matched by
  // showOptions.
  for (int r : questionbank::kRanges) range_->addItem(rangeText(r), r);
  auto* ops = new QHBoxLayout;
  for (int op = 0; op < 4; ++op) {
    opBoxes_[op] = new QCheckBox(kOps.mid(op, 1), options);
    ops->addWidget(opBoxes_[op]);
    // Toggles made by showOptions also reach optionsEdited, which returns at once while loading_
    // is set, so stored options are not written back.
    connect(opBoxes_[op], &QCheckBox::toggled, this, [this] { optionsEdited(); });
  }
  atOnce_ = new QRadioButton(QStringLiteral("每题马上知道对错"), options);
  atEnd_ = new QRadioButton(QStringLiteral("做完再看"), options);
  // The group is exclusive, so checking either button toggles atOnce_. Its one connection is
  // enough to catch a change of the feedback setting.
  auto* feedback = new QButtonGroup(options);
  feedback->addButton(atOnce_);
  feedback->addButton(atEnd_);
  atOnce_->setChecked(true);
  connect(atOnce_, &QRadioButton::toggled, this, [this] { optionsEdited(); });
  for (QComboBox* c : {count_, operands_, range_})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { optionsEdited(); });
  auto* grid = new QGridLayout(options);
  grid->addWidget(new QLabel(QStringLiteral("题数"), options), 0, 0);
  grid->addWidget(count_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("算式"), options), 1, 0);
  grid->addWidget(operands_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("范围"), options), 2, 0);
  grid->addWidget(range_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("运算"), options), 3, 0);
  grid->addLayout(ops, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("对错"), options), 4, 0);
  grid->addWidget(atOnce_, 4, 1);
  grid->addWidget(atEnd_, 5, 1);

  start_ = bigButton(QStringLiteral("开始练习"), page);
  mistakes_ = bigButton(QStringLiteral("练错题"), page);
  mistakesNote_ = bigLabel(12, page);
  mistakesNote_->setWordWrap(true);
  bankLine_ = bigLabel(12, page);
  bankLine_->setWordWrap(true);
  connect(start_, &QPushButton::clicked, this, [this] { startPractice(); });
  connect(mistakes_, &QPushButton::clicked, this, [this] { startMistakes(); });

  auto* right = new QVBoxLayout;
  right->addWidget(options);
  right->addWidget(start_);
  right->addWidget(mistakes_);
  right->addWidget(mistakesNote_);
  right->addWidget(bankLine_);
  right->addStretch(1);
  auto* layout = new QHBoxLayout(page);
  layout->addWidget(pupils, 1);
  layout->addLayout(right, 2);
  return page;
}

QWidget* PracticeWindow::makeQuestionPage() {
  auto* page = new QWidget;
  progress_ = bigLabel(20, page);
  clock_ = bigLabel(20, page);
  clock_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* top = new QHBoxLayout;
  top->addWidget(progress_);
  top->addStretch(1);
  top->addWidget(clock_);
  auto* pauseButton = bigButton(QStringLiteral("暂停 (Esc)"), page);
  // The pause button never takes the focus, so Esc and Enter keep reaching the answer field and
  // its event filter.
  pauseButton->setFocusPolicy(Qt::NoFocus);
  connect(pauseButton, &QPushButton::clicked, this, [this] { pause(); });
  top->addWidget(pauseButton);

  question_ = bigLabel(kQuestionPoints, page);
  question_->setAlignment(Qt::AlignCenter);
  answer_ = new QLineEdit(page);
  answer_->setAlignment(Qt::AlignCenter);
  answer_->setMaxLength(12);
  // Digits, one leading minus and one decimal point: what an answer of the bank can be.
  answer_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("-?[0-9]*\\.?[0-9]*")), answer_));
  // The filter turns Esc and Enter typed in the answer field into pause and submitAnswer.
  answer_->installEventFilter(this);
  feedback_ = bigLabel(24, page);
  feedback_->setAlignment(Qt::AlignCenter);

  // The number pad: big keys for a mouse or a finger; they never take the focus from the answer.
  auto* pad = new QGridLayout;
  // The first twelve keys fill four rows of three, row by row; "-" at index 9 lands in row 3,
  // column 0. ⌫ (index 12) takes row 4, column 0, and 确定 (index 13) spans row 4, columns 1 and 2.
  const QStringList keys = {QStringLiteral("7"), QStringLiteral("8"),   QStringLiteral("9"),
                            QStringLiteral("4"), QStringLiteral("5"),   QStringLiteral("6"),
                            QStringLiteral("1"), QStringLiteral("2"),   QStringLiteral("3"),
                            QStringLiteral("-"), QStringLiteral("0"),   QStringLiteral("."),
                            QStringLiteral("⌫"), QStringLiteral("确定")};
  for (int i = 0; i < keys.size(); ++i) {
    auto* key = new QPushButton(keys[i], page);
    // The object name is the key's text, which padKey searches for.
    key->setObjectName(keys[i]);
    key->setFocusPolicy(Qt::NoFocus);
    key->setMinimumSize(80, 64);
    key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setPoints(key, 22);
    const QString k = keys[i];
    connect(key, &QPushButton::clicked, this, [this, k] {
      // While right or wrong is shown, the pad does nothing, so the given answer can neither
      // change nor be given twice.
      if (feedbackPending_) return;
      if (k == QStringLiteral("确定")) {
        submitAnswer();
      } else if (k == QStringLiteral("⌫")) {
        answer_->backspace();
      } else {
        // insert puts the key at the cursor.
        answer_->insert(k);  // the validator refuses what an answer cannot be
      }
    });
    if (i < 12)
      pad->addWidget(key, i / 3, i % 3);
    else
      pad->addWidget(key, 4, i == 12 ? 0 : 1, 1, i == 12 ? 1 : 2);
    // pad_ keeps the keys in the order of keys, the order padKey walks.
    pad_.push_back(key);
  }
  auto* padBox = new QWidget(page);
  padBox->setLayout(pad);
  padBox->setMaximumWidth(420);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addWidget(question_, 3);
  layout->addWidget(answer_);
  layout->addWidget(feedback_);
  // The question takes 3 parts and the pad 4 parts of the spare height; the pad stays centred and
  // at most 420 pixels wide.
  layout->addWidget(padBox, 4, Qt::AlignHCenter);
  return page;
}

namespace {

// The paused practice: any key of Esc, Enter or space, or a click anywhere, goes on.
class PausePage : public QWidget {
 public:
  // Strong focus lets the page take the keyboard focus that pause gives it, so its keys reach
  // keyPressEvent.
  explicit PausePage(std::function<void()> resume) : resume_(std::move(resume)) {
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Escape:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        resume_();
        return;
      default:
        QWidget::keyPressEvent(e);
    }
  }
  // Any mouse button resumes.
  void mousePressEvent(QMouseEvent*) override { resume_(); }

 private:
  std::function<void()> resume_;
};

}  // namespace

QWidget* PracticeWindow::makePausePage() {
  // The stack takes the page as a child when it is added, and with it the resume callback that
  // captures this window.
  auto* page = new PausePage([this] { resume(); });
  auto* note = bigLabel(28, page);
  note->setText(QStringLiteral("暂停了，时钟停着。"));
  note->setAlignment(Qt::AlignCenter);
  continue_ = bigButton(QStringLiteral("继续"), page);
  continue_->setMinimumSize(200, 72);
  setPoints(continue_, 24);
  connect(continue_, &QPushButton::clicked, this, [this] { resume(); });
  quit_ = bigButton(QStringLiteral("不练了"), page);
  connect(quit_, &QPushButton::clicked, this, [this] { quitPractice(); });
  auto* layout = new QVBoxLayout(page);
  layout->addStretch(1);
  layout->addWidget(note);
  layout->addWidget(continue_, 0, Qt::AlignHCenter);
  layout->addWidget(quit_, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  return page;
}

QWidget* PracticeWindow::makeEndPage() {
  auto* page = new QWidget;
  score_ = bigLabel(32, page);
  time_ = bigLabel(20, page);
  speed_ = bigLabel(20, page);
  auto* top = new QHBoxLayout;
  top->addWidget(score_);
  top->addStretch(1);
  top->addWidget(time_);
  top->addSpacing(24);
  top->addWidget(speed_);
  // Starts with no rows; finish sets one row per question.
  endTable_ = new QTableWidget(0, 4, page);
  endTable_->setHorizontalHeaderLabels({QStringLiteral("题目"), QStringLiteral("你的答案"),
                                        QStringLiteral("正确答案"), QStringLiteral("对错")});
  endTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  endTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  endTable_->setSelectionMode(QAbstractItemView::NoSelection);
  setPoints(endTable_, 16);
  setPoints(endTable_->horizontalHeader(), 12);
  again_ = bigButton(QStringLiteral("再练一次"), page);
  endMistakes_ = bigButton(QStringLiteral("练错题"), page);
  home_ = bigButton(QStringLiteral("返回"), page);
  // Repeats the kind of the practice just ended: another mistakes practice from the book, or a new
  // draw with the options now shown.
  connect(again_, &QPushButton::clicked, this, [this] {
    if (kind_ == practice::Kind::Mistakes)
      startMistakes();
    else
      startPractice();
  });
  connect(endMistakes_, &QPushButton::clicked, this, [this] { startMistakes(); });
  connect(home_, &QPushButton::clicked, this, [this] { backHome(); });
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {again_, endMistakes_, home_}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addWidget(endTable_, 1);
  layout->addLayout(buttons);
  return page;
}

// Returns the new tab's index. The practice tab was added first, so it stays at index 0.
int PracticeWindow::addPage(QWidget* page, const QString& title) {
  return tabs_->addTab(page, title);
}

// Worked out from the stack's current widget; any widget other than the three named counts as
// Home.
PracticeWindow::Page PracticeWindow::page() const {
  QWidget* w = stack_->currentWidget();
  if (w == questionPage_) return Page::Question;
  if (w == pausePage_) return Page::Paused;
  if (w == endPage_) return Page::End;
  return Page::Home;
}

// A linear search by object name; nullptr for a text that is no key.
QPushButton* PracticeWindow::padKey(const QString& key) const {
  for (QPushButton* b : pad_)
    if (b->objectName() == key) return b;
  return nullptr;
}

// False both when the store is not open and when it is open read-only.
bool PracticeWindow::recording() const { return store_->isOpen() && !store_->readOnly(); }

void PracticeWindow::say(const QString& text) { status_->setText(text); }

// Reads store_->problem() as it is now, so it must come right after the store call that failed.
void PracticeWindow::recordFailed() {
  say(QStringLiteral("练习记录写不进去：%1 练习可以接着做，但这部分不会记下来。")
          .arg(store_->problem()));
}

// ---- pupils and options ----

void PracticeWindow::loadPupils(std::optional<std::int64_t> choose) {
  // While loading_ is set, selection signals from rebuilding the list do not run pupilChosen
  // halfway through.
  loading_ = true;
  pupilList_->clear();
  if (store_->isOpen()) {
    for (const practice::Pupil& p : store_->pupils()) {
      auto* item = new QListWidgetItem(p.name, pupilList_);
      item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(p.id));
      // The id in choose is selected as its item is added. If the id is absent, the first row is
      // taken below; an empty list leaves no pupil chosen.
      if (choose && *choose == p.id) pupilList_->setCurrentItem(item);
    }
    if (!pupilList_->currentItem() && pupilList_->count() > 0) pupilList_->setCurrentRow(0);
  }
  const bool writable = recording();
  addPupil_->setEnabled(writable);
  // Renaming and removing need a writable store and at least one pupil; adding needs only the
  // writable store.
  renamePupil_->setEnabled(writable && pupilList_->count() > 0);
  removePupil_->setEnabled(writable && pupilList_->count() > 0);
  loading_ = false;
  // One pupilChosen for the final selection, now that loading_ is clear.
  pupilChosen();
}

std::optional<practice::Pupil> PracticeWindow::currentPupil() const {
  const QListWidgetItem* item = pupilList_->currentItem();
  if (!item) return std::nullopt;
  // Built from the list item, with the id from UserRole and the name from the text, without asking
  // the store.
  return practice::Pupil{item->data(Qt::UserRole).toLongLong(), item->text()};
}

// False when no item carries that id. Setting the row fires currentRowChanged, which runs
// pupilChosen.
bool PracticeWindow::choosePupil(std::int64_t pupil) {
  for (int i = 0; i < pupilList_->count(); ++i)
    if (pupilList_->item(i)->data(Qt::UserRole).toLongLong() == pupil) {
      pupilList_->setCurrentRow(i);
      return true;
    }
  return false;
}

void PracticeWindow::pupilChosen() {
  if (loading_) return;
  const auto pupil = currentPupil();
  loading_ = true;
  // With no pupil or no open store, default Options are shown. loading_ stops the option controls'
  // signals from saving what was just read.
  showOptions(pupil && store_->isOpen() ? store_->options(pupil->id) : practice::Options{});
  loading_ = false;
  // The last pupil is remembered only while recording.
  if (pupil && recording()) store_->setLastPupil(pupil->id);
  updateMistakesNote();
  drawAheadSoon();
}

void PracticeWindow::showOptions(const practice::Options& o) {
  auto pick = [](QComboBox* box, int value) {
    // findData gives -1 for a value the box does not offer; the box then keeps its current item.
    const int i = box->findData(value);
    if (i >= 0) box->setCurrentIndex(i);
  };
  pick(count_, o.count);
  pick(operands_, o.operands);
  pick(range_, o.range);
  for (int op = 0; op < 4; ++op) opBoxes_[op]->setChecked(o.ops.contains(kOps[op]));
  (o.feedbackAtOnce ? atOnce_ : atEnd_)->setChecked(true);
}

practice::Options PracticeWindow::shownOptions() const {
  practice::Options o;
  o.count = count_->currentData().toInt();
  o.operands = operands_->currentData().toInt();
  o.range = range_->currentData().toInt();
  o.ops.clear();
  for (int op = 0; op < 4; ++op)
    if (opBoxes_[op]->isChecked()) o.ops += kOps[op];
  o.feedbackAtOnce = atOnce_->isChecked();
  return o;
}

// Runs on every edit of an option control. Each edit with at least one operation saves the options
// for the current pupil and asks for a new draw ahead.
void PracticeWindow::optionsEdited() {
  if (loading_) return;
  const practice::Options options = shownOptions();
  // With no operation checked, nothing is saved or drawn, and the previously stored options stay
  // in the store.
  if (options.ops.isEmpty()) {
    say(QStringLiteral("请至少选一种运算（加、减、乘、除）。"));
    return;  // kept once there is one again
  }
  const auto pupil = currentPupil();
  // Options are saved only with a pupil while recording. A failed write is reported, but the
  // controls keep what the pupil chose.
  if (pupil && recording() && !store_->setOptions(pupil->id, options)) recordFailed();
  drawAheadSoon();
}

void PracticeWindow::updateMistakesNote() {
  const auto pupil = currentPupil();
  const auto book =
      pupil && store_->isOpen() ? store_->mistakes(pupil->id) : std::vector<practice::Mistake>{};
  // Both 练错题 buttons, on the home and end pages, follow whether the book has any question.
  mistakes_->setEnabled(!book.empty());
  endMistakes_->setEnabled(!book.empty());
  if (!pupil)
    mistakesNote_->setText(QStringLiteral("选一个学生，就能练他的错题。"));
  else if (book.empty())
    mistakesNote_->setText(QStringLiteral("%1的错题本是空的，没有要练的错题。").arg(pupil->name));
  else
    mistakesNote_->setText(
        QStringLiteral("%1的错题本里有 %2 道题。").arg(pupil->name).arg(book.size()));
}

// Cancelling the dialog returns false without a message. A name the store refuses shows the
// store's reason; on success the list is rebuilt with the new pupil chosen.
bool PracticeWindow::addPupil() {
  if (!recording()) return false;
  const auto name = askText(QStringLiteral("添加学生"), QStringLiteral("学生的名字："), QString());
  if (!name) return false;
  const auto pupil = store_->addPupil(*name);
  if (!pupil) {
    say(store_->problem());
    return false;
  }
  loadPupils(pupil->id);
  say(QStringLiteral("已添加学生 %1。").arg(pupil->name));
  return true;
}

bool PracticeWindow::renamePupil() {
  const auto pupil = currentPupil();
  if (!pupil || !recording()) return false;
  const auto name = askText(QStringLiteral("改名"), QStringLiteral("新名字："), pupil->name);
  if (!name) return false;
  if (!store_->renamePupil(pupil->id, *name)) {
    say(store_->problem());
    return false;
  }
  loadPupils(pupil->id);
  // The message shows the typed name with spaces trimmed from both ends.
  say(QStringLiteral("已改名为 %1。").arg(name->trimmed()));
  return true;
}

bool PracticeWindow::removePupil() {
  const auto pupil = currentPupil();
  if (!pupil || !recording()) return false;
  if (!askYesNo(QStringLiteral("删除学生 %1？他的全部练习记录和错题本也会一起删除，不能恢复。")
                    .arg(pupil->name)))
    return false;
  if (!store_->removePupil(pupil->id)) {
    say(store_->problem());
    return false;
  }
  // No id to choose, so the first remaining pupil, if any, becomes current.
  loadPupils(std::nullopt);
  say(QStringLiteral("已删除学生 %1。").arg(pupil->name));
  return true;
}

// ---- a practice ----

bool PracticeWindow::startPractice() {
  // Refused while a practice runs.
  if (inPractice()) return false;
  const practice::Options options = shownOptions();
  // The pupil and options of the click: the draw lets window events through, and a click on
  // the list meanwhile does not move the practice to another pupil.
  const auto pupil = currentPupil();
  // A pupil is needed only while recording; without records a practice runs for nobody.
  if (recording() && !pupil) {
    say(QStringLiteral("请先选一个学生（或添加一个）。"));
    return false;
  }
  // The click returns false for now; drawAhead calls startPractice again when its draw ends.
  if (drawingAhead_) {
    startWhenDrawn_ = true;  // the draw ahead is for these options or is drawn again at once
    return false;
  }
  Drawn drawn;
  // A draw ahead is reused when count, operands, range and operations match; the feedback setting
  // may differ.
  if (ahead_ && sameDraw(ahead_->options, options)) {
    drawn = std::move(ahead_->drawn);
  } else {
    drawn = source_.draw(options);
  }
  // Cleared in both cases, so a set drawn ahead serves at most one practice.
  ahead_.reset();
  if (!drawn.problem.isEmpty()) {
    say(drawn.problem);
    return false;
  }
  // The options and pupil of this practice, fixed for its records and feedback even if the home
  // page changes.
  practiceOptions_ = options;
  practicePupil_ = pupil;
  return begin(std::move(drawn.questions), practice::Kind::Draw);
}

void PracticeWindow::drawAheadSoon() {
  // With no open source there is nothing to draw ahead.
  if (source_.isOpen()) aheadTimer_->start();
}

void PracticeWindow::drawAhead() {
  // drawingAhead_ stops a second draw starting from events let through by the one under way.
  if (drawingAhead_ || inPractice() || !source_.isOpen()) return;
  const practice::Options options = shownOptions();
  // No operation checked, or a matching set already waits: nothing to draw.
  if (options.ops.isEmpty() || (ahead_ && sameDraw(ahead_->options, options))) return;
  ahead_.reset();
  drawingAhead_ = true;
  Drawn drawn = source_.draw(options);  // lets window events through: a click waits for it
  drawingAhead_ = false;
  // A draw that fails is made again by 开始练习, which says why.
  if (drawn.problem.isEmpty()) ahead_ = Ahead{options, std::move(drawn)};
  // startPractice uses the fresh set only if the shown options still match it; otherwise it draws
  // again itself.
  if (startWhenDrawn_) {
    startWhenDrawn_ = false;
    startPractice();
  } else if (!sameDraw(options, shownOptions())) {
    drawAheadSoon();  // the options changed while it drew
  }
}

bool PracticeWindow::startMistakes() {
  if (inPractice()) return false;
  // Needs a pupil and an open store; a read-only store still gives the book.
  const auto pupil = currentPupil();
  if (!pupil || !store_->isOpen()) {
    say(QStringLiteral("请先选一个学生。"));
    return false;
  }
  // The feedback setting and the count asked for come from the options shown.
  practiceOptions_ = shownOptions();
  practicePupil_ = pupil;
  // mistakeQuestions is given the pupil's book and the count shown.
  std::vector<Question> questions =
      mistakeQuestions(store_->mistakes(pupil->id), practiceOptions_.count);
  if (questions.empty()) {
    say(QStringLiteral("%1的错题本是空的，没有要练的错题。").arg(pupil->name));
    return false;
  }
  // The practice has as many questions as the book gave: its score is out of those.
  practiceOptions_.count = static_cast<int>(questions.size());
  return begin(std::move(questions), practice::Kind::Mistakes);
}

bool PracticeWindow::startFor(const StartRequest& request) {
  std::optional<practice::Pupil> pupil;
  if (store_->isOpen()) {
    // The pupil is found by name. An unknown name is added only while recording; with a read-only
    // store the practice runs with no pupil.
    pupil = store_->pupilNamed(request.pupil);
    if (!pupil && recording()) {
      pupil = store_->addPupil(request.pupil);
      if (!pupil) {
        say(store_->problem());
        return false;
      }
    }
  }
  if (pupil) {
    loadPupils(pupil->id);
    // The request is applied over the pupil's stored options, which loadPupils has just shown
    // through pupilChosen.
    const practice::Options options = request.applyTo(store_->options(pupil->id));
    loading_ = true;
    showOptions(options);
    loading_ = false;
    // Saved here because loading_ kept optionsEdited from saving them.
    if (recording() && !store_->setOptions(pupil->id, options)) recordFailed();
  } else {
    loading_ = true;
    // Without a pupil, the request is applied over what the controls show, and nothing is saved.
    showOptions(request.applyTo(shownOptions()));
    loading_ = false;
  }
  return request.mistakes ? startMistakes() : startPractice();
}

bool PracticeWindow::inPractice() const {
  // A finished session stays for the end page but no longer counts as a practice.
  return session_ && !session_->finished() && (page() == Page::Question || page() == Page::Paused);
}

// Sets up the state of one practice. It never fails itself; the return value passes through the
// start methods.
bool PracticeWindow::begin(std::vector<Question> questions, practice::Kind kind) {
  kind_ = kind;
  session_ = std::make_unique<Session>(std::move(questions), clockSource_);
  practiceId_.reset();
  keptAt_ = 0;
  feedbackPending_ = false;
  tabs_->setCurrentIndex(0);
  // Other tabs stay out of reach until finish or backHome enables the bar again.
  tabs_->tabBar()->setEnabled(false);  // the other pages wait until the practice ends
  showQuestion();
  tick_->start();
  // The question is on screen (painted at once by showQuestion); now it is written.
  recordStart();
  return true;
}

void PracticeWindow::recordStart() {
  const auto& pupil = practicePupil_;
  // Nothing is written without a session, a pupil of the practice or a writable store.
  if (!session_ || !pupil || !recording()) return;
  practiceId_ = store_->beginPractice(pupil->id, kind_, practiceOptions_);
  // Positions start at 1.
  const Question& first = session_->item(1).question;
  if (!practiceId_ || !store_->questionShown(*practiceId_, 1, first.text, first.expected)) {
    // If either write fails, practiceId_ is cleared so that no later answer or time is written for
    // this practice.
    practiceId_.reset();
    recordFailed();
  } else {
    // Success clears the status line of earlier messages.
    say(QString());
  }
}

void PracticeWindow::showQuestion() {
  // The position is read before session_->shown() is called, and that number labels the progress
  // and picks the question.
  const int n = session_->position();
  session_->shown();
  progress_->setText(QStringLiteral("%1 / %2").arg(n).arg(session_->count()));
  question_->setText(session_->item(n).question.text);
  answer_->clear();
  // The field was read-only while the last answer's result was shown.
  answer_->setReadOnly(false);
  feedback_->clear();
  refreshClock();
  stack_->setCurrentWidget(questionPage_);
  answer_->setFocus();
  // Painted now rather than at the platform's next frame: the pupil waits for nothing else.
  questionPage_->repaint();
}

void PracticeWindow::submitAnswer() {
  // Ignored off the question page, while a result is shown, or without a running session.
  if (page() != Page::Question || feedbackPending_ || !session_ || session_->finished()) return;
  // Read before answer, which moves the session on: this position finds the item just answered,
  // and position + 1 the next question.
  const int position = session_->position();
  if (!session_->answer(answer_->text())) return;  // nothing typed: nothing happens
  const Item& item = session_->item(position);
  if (practiceId_) {
    std::optional<practice::Store::Shown> next;
    if (!session_->finished()) {
      const Question& q = session_->item(position + 1).question;
      // The next question goes with the answer, so one store call records both; after the last
      // question there is none.
      next = practice::Store::Shown{q.text, q.expected};
    }
    if (!store_->answerGiven(*practiceId_, position, *item.given, item.seconds, next)) {
      recordFailed();
      practiceId_.reset();  // the records stop here rather than skip a question
    }
  }
  // Right or wrong shows only when the pupil chose to see it at once and the delay is positive. A
  // delay of 0 moves on at once.
  if (practiceOptions_.feedbackAtOnce && feedbackMs_ > 0) {
    feedbackPending_ = true;
    answer_->setReadOnly(true);
    feedback_->setStyleSheet(item.right ? QStringLiteral("color: #1b7f2a;")
                                        : QStringLiteral("color: #c0262d;"));
    feedback_->setText(item.right
                           ? QStringLiteral("✓ 对了")
                           : QStringLiteral("✗ 不对，应该是 %1").arg(item.question.expected));
    feedbackTimer_->start(feedbackMs_);
    return;
  }
  advance();
}

// Reached from the feedback timer, from resume after a pause during feedback, and directly from
// submitAnswer.
void PracticeWindow::advance() {
  feedbackPending_ = false;
  if (!session_) return;
  if (session_->finished())
    finish();
  else
    showQuestion();
}

void PracticeWindow::finish() {
  tick_->stop();
  // The session's time, written as the practice's final time and shown in the end line.
  const double seconds = session_->seconds();
  if (practiceId_ && !store_->finishPractice(*practiceId_, seconds)) recordFailed();
  score_->setText(QStringLiteral("得分 %1").arg(session_->score()));
  time_->setText(QStringLiteral("用时 %1").arg(clockText(seconds)));
  speed_->setText(QStringLiteral("每分钟 %1 题").arg(session_->perMinute(), 0, 'f', 1));
  endTable_->setRowCount(session_->count());
  int row = 0;
  for (const Item& item : session_->items()) {
    // A question left without an answer shows an empty cell.
    const QStringList cells = {item.question.text, item.given.value_or(QString()),
                               item.question.expected,
                               item.right ? QStringLiteral("✓") : QStringLiteral("✗ 错")};
    for (int c = 0; c < 4; ++c) {
      auto* cell = new QTableWidgetItem(cells[c]);
      // All four cells of a wrong row get red text on a pink background.
      if (!item.right) {
        cell->setForeground(QColor(0xc0, 0x26, 0x2d));
        cell->setBackground(QColor(0xfd, 0xe8, 0xe8));
      }
      endTable_->setItem(row, c, cell);
    }
    ++row;
  }
  // Said only when nothing was recorded because the store is closed or read-only; a write that
  // failed mid-practice has already left its own message.
  if (!practiceId_ && !recording()) say(storeProblem_ + QStringLiteral(" 这次练习没有记下来。"));
  updateMistakesNote();
  tabs_->tabBar()->setEnabled(true);
  stack_->setCurrentWidget(endPage_);
  drawAheadSoon();  // for 再练一次
}

void PracticeWindow::pause() {
  // Only a question on screen can be paused.
  if (page() != Page::Question || !session_) return;
  // A pending result is not moved on by the timer; resume calls advance for it.
  feedbackTimer_->stop();
  session_->pause();
  tick_->stop();
  // The time so far goes to the records, as the clock stands still until resume.
  keepClock();
  stack_->setCurrentWidget(pausePage_);
  pausePage_->setFocus();
}

void PracticeWindow::resume() {
  if (page() != Page::Paused || !session_) return;
  session_->resume();
  tick_->start();
  // The answer was given before the pause, so the next question or the end comes now.
  if (feedbackPending_) {
    advance();  // the answer was given before the pause
    return;
  }
  refreshClock();
  stack_->setCurrentWidget(questionPage_);  // what was typed is still there
  answer_->setFocus();
}

void PracticeWindow::backHome() {
  // Refused during a practice; quitPractice ends one first.
  if (inPractice()) return;
  session_.reset();
  practiceId_.reset();
  tabs_->tabBar()->setEnabled(true);
  updateMistakesNote();
  stack_->setCurrentWidget(homePage_);
  drawAheadSoon();
}

bool PracticeWindow::quitPractice() {
  if (!inPractice()) return false;
  // The practice never reaches finishPractice, so its records stay unfinished.
  if (!askYesNo(QStringLiteral("不练了吗？这次练习会记为没做完。"))) return false;
  feedbackTimer_->stop();
  feedbackPending_ = false;
  tick_->stop();
  // keepClock needs session_, so the time is written before the session is dropped. Dropping it
  // first also makes inPractice false for backHome.
  keepClock();
  session_.reset();
  backHome();
  return true;
}

void PracticeWindow::refreshClock() {
  if (!session_) return;
  const double seconds = session_->seconds();
  clock_->setText(QStringLiteral("用时 %1").arg(clockText(seconds)));
  // For example, with keptAt_ at 0, the first tick at 10 s or later writes and moves keptAt_
  // there; the next write comes ten seconds after that.
  if (seconds - keptAt_ >= kKeepEvery) keepClock();
}

void PracticeWindow::keepClock() {
  // Nothing is written without a session or a practice in the records.
  if (!session_ || !practiceId_) return;
  keptAt_ = session_->seconds();
  if (!store_->setPracticeSeconds(*practiceId_, keptAt_)) recordFailed();
}

// ---- events ----

bool PracticeWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses in the answer field are looked at. Esc and Enter are consumed so the field
  // never sees them; other keys pass on.
  if (watched == answer_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      pause();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      submitAnswer();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PracticeWindow::closeEvent(QCloseEvent* event) {
  if (inPractice()) {
    // Declining keeps the window open and the practice running.
    if (!askYesNo(QStringLiteral("练习还没做完。现在关闭的话，这次练习记为没做完。要关闭吗？"))) {
      event->ignore();
      return;
    }
    feedbackTimer_->stop();
    // The time so far is written; the practice stays unfinished in the records.
    keepClock();
  }
  event->accept();
}

void PracticeWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The smaller ratio decides. At 480×720 the scale is 0.5, the question gets 24 points and the
  // answer 18.
  const double scale = std::min(static_cast<double>(width()) / kDefaultWidth,
                                static_cast<double>(height()) / kDefaultHeight);
  // The floors keep text readable in a small window: at 200×720 the question has 16 points and the
  // answer 14.
  const int points = std::max(16, static_cast<int>(kQuestionPoints * scale));
  setPoints(question_, points);
  setPoints(answer_, std::max(14, points * 3 / 4));
}

}  // namespace practicewindow
