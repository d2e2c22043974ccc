#pragma once
// A pupil's progress: the score and the questions per minute of each finished practice over time,
// in one chart (two value axes, a date axis).
#include <QWidget>
#include <cstdint>

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace practice {
class Store;
}

namespace practicewindow {

class ProgressView : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressView(practice::Store& store, QWidget* parent = nullptr);

  // Reads the pupils and the shown pupil's practices again.
  void refresh();
  void showPupil(std::int64_t pupil);

  QComboBox* pupilChoice() const { return pupils_; }
  QLineSeries* scores() const { return scores_; }
  QLineSeries* speeds() const { return speeds_; }
  QChartView* chartView() const { return view_; }

 private:
  practice::Store& store_;
  QComboBox* pupils_;
  QChartView* view_;
  QChart* chart_;
  QLineSeries* scores_;
  QLineSeries* speeds_;
  QDateTimeAxis* time_;
  QValueAxis* scoreAxis_;
  QValueAxis* speedAxis_;
};

}  // namespace practicewindow
