#pragma once
// The class at a glance: every pupil with his last practice, his average score and speed, and the
// questions most often wrong across the class; the records exported as CSV.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QTableWidget;

namespace practice {
class Store;
}

namespace practicewindow {

class ClassView : public QWidget {
  Q_OBJECT
 public:
  explicit ClassView(practice::Store& store, QWidget* parent = nullptr);

  void refresh();
  // Writes the practices (with `answersToo` one line per question) to the file choosePath gives.
  void exportCsv(bool answersToo);

  // Where the CSV goes (a file dialog unless a test sets it); empty: not saved.
  std::function<QString(bool answersToo)> choosePath;

  QTableWidget* pupilTable() const { return pupils_; }
  QTableWidget* wrongTable() const { return wrong_; }
  QLabel* status() const { return status_; }

 private:
  practice::Store& store_;
  QTableWidget* pupils_;
  QTableWidget* wrong_;
  QLabel* status_;
};

// How the class view shows a number of questions per minute, and an average score.
QString perMinuteText(double perMinute);
QString scoreText(double score);

}  // namespace practicewindow
