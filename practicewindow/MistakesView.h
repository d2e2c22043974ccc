#pragma once
// The 错题本 page: a pupil's mistakes book (each question, its right answer, how often it was
// wrong, how many more right answers it needs), 练错题 for that pupil, and a teacher's tools for
// the books of the pupils she ticks: a sheet with its answer key (print preview or a PDF file),
// and the mistakes put into one of the bank's tables.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;

namespace practice {
class Store;
}
namespace sheethost {
class SheetControl;
}

namespace practicewindow {

class MistakesView : public QWidget {
  Q_OBJECT
 public:
  // `programFolder` holds the template and the control; the bank is found from it.
  MistakesView(practice::Store& store, std::string programFolder, QWidget* parent = nullptr);
  ~MistakesView() override;

  // Reads the pupils and the shown book again (after a practice, a new pupil).
  void refresh();
  // Shows this pupil's book.
  void showPupil(std::int64_t pupil);
  std::optional<std::int64_t> shownPupil() const;

  // The teacher's tools, as the buttons run them (the PDF's path comes from choosePdf).
  void printPreview();
  void saveAsPdf();
  void putIntoBank();

  // Where the PDF goes (a file dialog unless a test sets it); empty: not saved.
  std::function<QString()> choosePdf;

  QListWidget* pupilList() const { return pupils_; }
  QTableWidget* bookTable() const { return book_; }
  QComboBox* tableChoice() const { return table_; }
  QLabel* status() const { return status_; }
  // The sheet control, once a sheet was made (tests read its cells).
  sheethost::SheetControl* sheet() const { return sheet_.get(); }

 signals:
  // 练错题 for this pupil: the window starts the practice.
  void practiseMistakes(std::int64_t pupil);

 private:
  std::vector<std::int64_t> tickedPupils() const;
  QListWidgetItem* itemOf(std::int64_t pupil) const;
  bool ensureSheet();
  bool makeSheet(std::vector<QString>& questions);
  void say(const QString& text, bool problem);

  practice::Store& store_;
  std::string programFolder_;
  QListWidget* pupils_;
  QLabel* title_;
  QTableWidget* book_;
  QPushButton* practise_;
  QComboBox* table_;
  QLabel* status_;
  std::unique_ptr<QWidget> sheetHost_;
  std::unique_ptr<sheethost::SheetControl> sheet_;
};

}  // namespace practicewindow
