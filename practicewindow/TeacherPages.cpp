/*
 * Adds the 错题本, 进步 and 全班 pages to the practice window and wires them. Switching tabs refreshes
 * the page that opens and, where a pupil is chosen in the window, shows that pupil. A request from
 * the book to practise a pupil's mistakes selects that pupil, goes to the first tab and starts the
 * practice.
 */
#include "practicewindow/TeacherPages.h"

#include <QTabWidget>

#include "practicewindow/ClassView.h"
#include "practicewindow/MistakesView.h"
#include "practicewindow/PracticeWindow.h"
#include "practicewindow/ProgressView.h"

namespace practicewindow {

void addTeacherPages(PracticeWindow& window, const std::string& programFolder) {
  auto* book = new MistakesView(window.store(), programFolder);
  auto* progress = new ProgressView(window.store());
  auto* wholeClass = new ClassView(window.store());
  window.addPage(book, QStringLiteral("错题本"));
  window.addPage(progress, QStringLiteral("进步"));
  window.addPage(wholeClass, QStringLiteral("全班"));
  QTabWidget* tabs = window.pages();
  // The records change with every practice and every pupil: a page is read when it is opened.
  QObject::connect(tabs, &QTabWidget::currentChanged, book, [=, &window](int index) {
    QWidget* page = tabs->widget(index);
    const auto pupil = window.currentPupil();
    if (page == book) {
      book->refresh();
      if (pupil) book->showPupil(pupil->id);
    } else if (page == progress) {
      progress->refresh();
      if (pupil) progress->showPupil(pupil->id);
    } else if (page == wholeClass) {
      wholeClass->refresh();
    }
  });
  QObject::connect(book, &MistakesView::practiseMistakes, book, [=, &window](std::int64_t pupil) {
    // If the window does not take the pupil, nothing changes.
    if (!window.choosePupil(pupil)) return;
    // The first tab is selected before the practice starts.
    tabs->setCurrentIndex(0);
    window.startMistakes();
  });
}

}  // namespace practicewindow
