/*
 * Shows one pupil's finished practices as two line series over a shared date axis: the score on a
 * fixed 0–100 left axis, and questions per minute on a right axis scaled to the fastest practice.
 * The constructor builds the chart, axes and pupil box, then calls refresh(). refresh() reloads
 * the pupil list from the store and picks whom to show. showPupil() reads that pupil's progress
 * points and replaces both series. Only a user's choice in the box reaches showPupil through the
 * signal, because every change made in code is wrapped in a QSignalBlocker.
 */
#include "practicewindow/ProgressView.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "practice/Store.h"

namespace practicewindow {

ProgressView::ProgressView(practice::Store& store, QWidget* parent)
    : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("进步"));
  pupils_ = new QComboBox;
  chart_ = new QChart;
  scores_ = new QLineSeries;
  scores_->setName(QStringLiteral("得分"));
  scores_->setPointsVisible(true);
  speeds_ = new QLineSeries;
  speeds_->setName(QStringLiteral("每分钟题数"));
  speeds_->setPointsVisible(true);
  chart_->addSeries(scores_);
  chart_->addSeries(speeds_);
  time_ = new QDateTimeAxis;
  time_->setFormat(QStringLiteral("M月d日"));
  time_->setTitleText(QStringLiteral("日期"));
  scoreAxis_ = new QValueAxis;
  scoreAxis_->setRange(0, 100);
  scoreAxis_->setLabelFormat(QStringLiteral("%d"));
  scoreAxis_->setTitleText(QStringLiteral("得分"));
  speedAxis_ = new QValueAxis;
  speedAxis_->setTitleText(QStringLiteral("每分钟题数"));
  chart_->addAxis(time_, Qt::AlignBottom);
  chart_->addAxis(scoreAxis_, Qt::AlignLeft);
  chart_->addAxis(speedAxis_, Qt::AlignRight);
  // Each axis is attached only after both it and the series were added to the chart, as Qt
  // requires.
  scores_->attachAxis(time_);
  scores_->attachAxis(scoreAxis_);
  speeds_->attachAxis(time_);
  speeds_->attachAxis(speedAxis_);
  view_ = new QChartView(chart_);
  view_->setRenderHint(QPainter::Antialiasing);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("学生：")));
  top->addWidget(pupils_);
  top->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(view_, 1);
  // The guard skips index -1, which the box reports when it has no current item.
  connect(pupils_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) showPupil(pupils_->itemData(index).toLongLong());
  });
  refresh();
}

void ProgressView::refresh() {
  // Remembered before the box is cleared, so a refresh keeps showing the same pupil; the value is
  // invalid when the box was empty.
  const QVariant shown = pupils_->currentData();
  {
    // Without the blocker, clear() and the first addItem() would fire currentIndexChanged and draw
    // a pupil in the middle of the rebuild.
    const QSignalBlocker quiet(pupils_);
    pupils_->clear();
    for (const practice::Pupil& p : store_.pupils())
      pupils_->addItem(p.name, QVariant::fromValue<qlonglong>(p.id));
  }
  // The order of preference is the pupil shown before, then the store's lastPupil(), then the
  // first pupil in the list.
  std::optional<std::int64_t> pupil =
      shown.isValid() ? std::optional<std::int64_t>(shown.toLongLong()) : store_.lastPupil();
  if (pupil && pupils_->findData(QVariant::fromValue<qlonglong>(*pupil)) < 0)
    pupil.reset();  // removed meanwhile
  if (!pupil && pupils_->count() > 0) pupil = pupils_->itemData(0).toLongLong();
  if (pupil) {
    showPupil(*pupil);
  } else {
    // With no pupils at all, both series are emptied so no earlier pupil's lines stay on screen.
    scores_->clear();
    speeds_->clear();
    chart_->setTitle(QStringLiteral("还没有学生。"));
  }
}

void ProgressView::showPupil(std::int64_t pupil) {
  // Ids that are not in the box are ignored, so the chart never shows a pupil that cannot be
  // chosen.
  const int at = pupils_->findData(QVariant::fromValue<qlonglong>(pupil));
  if (at < 0) return;
  {
    // Blocked so that selecting the row does not call showPupil again through the connection made
    // in the constructor.
    const QSignalBlocker quiet(pupils_);
    pupils_->setCurrentIndex(at);
  }
  const std::vector<practice::ProgressPoint> points = store_.progress(pupil);
  QList<QPointF> scores, speeds;
  scores.reserve(static_cast<qsizetype>(points.size()));
  speeds.reserve(static_cast<qsizetype>(points.size()));
  double fastest = 0;
  for (const practice::ProgressPoint& p : points) {
    // The x value is milliseconds since the epoch, the unit a QDateTimeAxis plots.
    const double x = static_cast<double>(p.when.toMSecsSinceEpoch());
    scores.append({x, static_cast<double>(p.score)});
    speeds.append({x, p.perMinute});
    fastest = std::max(fastest, p.perMinute);
  }
  // Whole series at once: one repaint, not one a point.
  scores_->replace(scores);
  speeds_->replace(speeds);
  chart_->setTitle(
      points.empty()
          ? QStringLiteral("%1 还没有做完的练习。").arg(pupils_->itemText(at))
          : QStringLiteral("%1 的进步（%2 次练习）").arg(pupils_->itemText(at)).arg(points.size()));
  if (points.empty()) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    time_->setRange(now.addDays(-7), now);
  } else {
    // The range runs from the front point's time to the back point's, so the points are expected
    // oldest first.
    QDateTime first = points.front().when.toLocalTime(), last = points.back().when.toLocalTime();
    // One practice, or several at the same instant, would give a zero-width range, so it is
    // widened by a day on each side.
    if (first == last) first = first.addDays(-1), last = last.addDays(1);
    time_->setRange(first, last);
  }
  // Rounded up to a multiple of 5, and never below 10: a fastest speed of 12.3 gives ceil(2.46)·5
  // = 15, and 4 gives 5, which is raised to 10.
  speedAxis_->setRange(0, std::max(10.0, std::ceil(fastest / 5) * 5));
}

}  // namespace practicewindow
