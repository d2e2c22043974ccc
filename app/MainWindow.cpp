/*
 * Builds the option row, the three buttons and the sheet frame, each at a fixed pixel place under
 * an object name, and chains their tab order. Button clicks reach the owner only through
 * onGenerate, onPrint and onAnswers, so these must be assigned after construction. Placement on a
 * screen is separate: placeOn runs while the window is hidden.
 */
#include "app/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "app/OptionList.h"
#include "platform/AppIcon.h"
#include "questionbank/Tables.h"

namespace app {
namespace {

// Returns the widget as its own type, so callers can go on using that type's setters.
template <typename W>
W* place(W* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

// Labels take no focus, so Tab passes over them.
QLabel* label(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
  auto* l = place(new QLabel(QString::fromUtf8(text), parent), name, x, y, w, h);
  l->setFocusPolicy(Qt::NoFocus);
  return l;
}

QComboBox* list(QWidget* parent, const char* name, QStringList items, int x, int y, int w, int h) {
  auto* c = place(new OptionList(parent), name, x, y, w, h);
  c->setEditable(false);  // a drop-down list without a text field
  c->addItems(items);
  c->setCurrentIndex(0);
  c->setFocusPolicy(Qt::StrongFocus);
  return c;
}

}  // namespace

// For example, a 1920×1040 area at (0,0) and an outer size of 744×588 give (588, 226). A 600-wide
// area gives x = (600-744)/2 = -72, which is clamped to the area's left edge, 0.
QPoint centredTopLeft(const QRect& available, const QSize& outer) {
  const int x = available.left() + (available.width() - outer.width()) / 2;
  const int y = available.top() + (available.height() - outer.height()) / 2;
  return {std::max(x, available.left()), std::max(y, available.top())};
}

QScreen* screenUnderMouse() {
  if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
  return QGuiApplication::primaryScreen();
}

void MainWindow::placeOn(QScreen* screen) {
  // With no screen at all, the window stays where Qt puts it.
  if (!screen) return;
  setScreen(screen);
  move(centredTopLeft(screen->availableGeometry(), QSize(kOuterWidth, kOuterHeight)));
}

MainWindow::MainWindow() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setWindowIcon(platform::programIcon());
  // Fixed size, minimize and close but no maximize button.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  // The client height of 560 is the option row's 40 pixels plus the sheet frame's 520.
  setFixedSize(kClientWidth, kClientHeight);

  label(this, "标签1", "题目数:", 5, 8, 43, 24);
  questionCount_ =
      list(this, "组合框1", {"100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"},
           48, 10, 47, 24);
  label(this, "标签2", "运算元数:", 100, 8, 59, 24);
  operandCount_ = list(this, "组合框2", {"2", "3", "4"}, 157, 10, 47, 24);
  label(this, "标签3", "范围:", 214, 8, 32, 24);
  QStringList ranges;
  // Application reads the range list's current text as the range, so each item is its number as
  // written.
  for (int r : questionbank::kRanges) ranges << QString::number(r);
  range_ = list(this, "组合框3", ranges, 247, 10, 47, 24);
  label(this, "标签4", "以内", 297, 8, 32, 24);
  label(this, "标签5", "运算符:", 332, 8, 40, 24);
  const char* names[4] = {"选择框1", "选择框2", "选择框3", "选择框4"};
  for (int i = 0; i < 4; ++i) {
    const char* tick = questionbank::kOperations[size_t(i)].tick;
    operations_[i] =
        place(new QCheckBox(QString::fromUtf8(tick), this), names[i], 379 + 43 * i, 9, 36, 24);
    operations_[i]->setFocusPolicy(Qt::StrongFocus);
  }
  // One operation starts checked, so the first draw has at least one operation.
  operations_[0]->setChecked(true);
  auto* generate =
      place(new QPushButton(QStringLiteral("生成练习题"), this), "按钮1", 545, 7, 80, 26);
  auto* print = place(new QPushButton(QStringLiteral("打印"), this), "按钮2", 632, 7, 45, 26);
  auto* answers = place(new QPushButton(QStringLiteral("答案"), this), "按钮3", 686, 7, 45, 26);
  for (QPushButton* b : {generate, print, answers}) {
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(true);  // Enter presses the focused button, as Space does
  }
  // Same size as the sheet control that Application creates inside it, 737×520.
  sheetFrame_ = place(new QFrame(this), "外形框1", 0, 40, 737, 520);
  sheetFrame_->setFocusPolicy(Qt::NoFocus);

  // Tab order: the lists, the checkboxes, then the buttons, left to right.
  QWidget* order[] = {questionCount_, operandCount_,  range_,   operations_[0], operations_[1],
                      operations_[2], operations_[3], generate, print,          answers};
  // Links each widget to the next one: ten widgets take nine calls.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  // An unset handler is skipped: calling an empty std::function would throw.
  connect(generate, &QPushButton::clicked, this, [this] {
    if (onGenerate) onGenerate();
  });
  connect(print, &QPushButton::clicked, this, [this] {
    if (onPrint) onPrint();
  });
  connect(answers, &QPushButton::clicked, this, [this] {
    if (onAnswers) onAnswers();
  });
}

}  // namespace app
