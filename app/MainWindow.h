#pragma once
// The program's one window: the practice options along the top, three command buttons, and the
// sheet frame below that the sheet control fills.
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QPushButton;

namespace app {

constexpr char kCaption[] = "MorviaV3.2 https://morvia.org";
constexpr int kClientWidth = 737;
constexpr int kClientHeight = 560;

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

 private:
  QComboBox* questionCount_;
  QComboBox* operandCount_;
  QComboBox* range_;
  QCheckBox* operations_[4];
  QFrame* sheetFrame_;
};

}  // namespace app
