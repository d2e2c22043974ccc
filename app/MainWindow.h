#pragma once
// The program's one window: the practice options along the top, three command buttons, and the
// sheet frame below that the sheet control fills.
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QPushButton;
class QScreen;

namespace app {

constexpr char kCaption[] = "MorviaV3.2 https://morvia.org";
constexpr int kClientWidth = 737;
constexpr int kClientHeight = 560;
// The outer size, frame included; the window system reports the frame only once the window shows.
constexpr int kOuterWidth = 744;
constexpr int kOuterHeight = 588;

// Where the outer top-left corner of a window of size `outer` goes on a screen's available area:
// centred, then moved right and down as needed so that the corner, with the options and buttons
// beside it, is on the area even when the area is smaller than the window.
QPoint centredTopLeft(const QRect& available, const QSize& outer);
// The screen that holds the mouse pointer, else the primary screen (null when there is none).
QScreen* screenUnderMouse();

class MainWindow : public QWidget {
 public:
  MainWindow();

  // The handlers of the three buttons.
  std::function<void()> onGenerate, onPrint, onAnswers;

  QComboBox* questionCount() const { return questionCount_; }
  QComboBox* operandCount() const { return operandCount_; }
  QComboBox* range() const { return range_; }
  QCheckBox* operation(int index) const { return operations_[index]; }
  QFrame* sheetFrame() const { return sheetFrame_; }
  // Centres the (hidden) window on `screen` as centredTopLeft says.
  void placeOn(QScreen* screen);

 private:
  QComboBox* questionCount_;
  QComboBox* operandCount_;
  QComboBox* range_;
  QCheckBox* operations_[4];
  QFrame* sheetFrame_;
};

}  // namespace app
