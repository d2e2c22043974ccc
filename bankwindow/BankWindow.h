#pragma once
// The window of morvia-bank ("Morvia 题库"): the sixteen tables of the program folder's question
// bank with their row counts, the rules of a rebuild with a live preview, a teacher's own questions
// in and out of one table, and putting a backup back.
//
// It shows the bank the program uses and changes the one a change writes, with their backups
// where platform::bankPlace says: a portable folder's own, or in an installed folder the user's
// own bank (made by her first change) in her data folder. Every change goes through bankedit,
// which backs the bank up first and changes it all or nothing. Failures are the program's error
// box; successes are said in the window's status line.
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "bankedit/BankEdit.h"
#include "platform/DataFolder.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace bankwindow {

// "加法 20以内": how the window names a table to a teacher.
QString tableTitle(const bankedit::Table& table);

// The content scrolls, so the window fits a small screen and a long message only makes it taller.
// Arrow keys move between tables inside a grid, Tab and Shift+Tab move between controls, and Esc
// closes the window as it closes its dialogs.
class BankWindow : public QWidget {
 public:
  // `programFolder` is the program's folder, already the current directory.
  explicit BankWindow(const std::string& programFolder);
  ~BankWindow() override;

  // Run once the window is shown: says plainly when this user may not change the bank, then reads
  // the bank's tables (a bank that cannot be read is reported).
  void startUp();

  // The commands behind the buttons.
  void rebuildBank();
  void importQuestions();
  void exportQuestions();
  void restoreBackup();
  // 恢复默认题库: an installed folder's user goes back to its bank (hers is backed up, then
  // removed).
  void restoreDefaultBank();

  // Where file and backup choices come from: dialogs by default; tests put their answers here.
  // An empty result means the user cancelled.
  std::function<QString(const QString& caption)> chooseImportFile;
  std::function<QString(const QString& caption, const QString& suggested)> chooseExportFile;
  std::function<QString(const std::vector<bankedit::BackupFile>& newestFirst)> chooseBackup;

  // The rules the controls show, and the table chosen in the grids.
  bankedit::Rules rules() const;
  bankedit::Table currentTable() const;
  void setCurrentTable(const bankedit::Table& table);

  // The parts a user sees, for tests and pictures.
  QComboBox* carryChoice() const { return carry_; }
  QComboBox* borrowChoice() const { return borrow_; }
  QCheckBox* tensBox() const { return tens_; }
  QCheckBox* trivialBox() const { return trivial_; }
  QCheckBox* withinRangeBox() const { return withinRange_; }
  // The bank's rules as it recorded them (or that they are unknown) and its own questions' tables.
  QLabel* recordLabel() const { return record_; }
  QCheckBox* appendBox() const { return append_; }
  QTableWidget* bankGrid() const { return bankGrid_; }
  QTableWidget* previewGrid() const { return previewGrid_; }
  QListWidget* sampleList() const { return samples_; }
  QLabel* previewProblem() const { return previewProblem_; }
  QListWidget* badLines() const { return badLines_; }
  QLabel* badLinesTitle() const { return badLinesTitle_; }
  QProgressBar* progressBar() const { return progress_; }
  QLabel* statusLine() const { return status_; }
  QLabel* tooFewLine() const { return tooFew_; }  // tables too small for a sheet
  QPushButton* rebuildButton() const { return rebuild_; }
  QPushButton* stopButton() const { return stop_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* restoreButton() const { return restore_; }
  QPushButton* restoreDefaultButton() const { return restoreDefault_; }
  QLabel* bankLabel() const { return intro_; }
  // Where the bank and its backups are now, and the bank a change writes.
  const platform::BankPlace& place() const { return place_; }
  bankedit::Bank changedBank() const;
  // Row counts as the bank grid shows them (-1: missing or unreadable), in the fixed table order.
  std::vector<int> shownCounts() const;

  QSize sizeHint() const override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildGrid(QTableWidget* grid);
  void locate();  // finds the bank in use again (a change or 恢复默认题库 may move it)
  void fitToScreen();
  void refreshCounts();
  void showRecord(const bankedit::BankInfo& info);
  void updatePreview();
  void updateSamples();
  void updateButtons();
  bool mayChange();  // false, after saying so, when this user may not change the bank
  void setBusy(bool busy);
  void say(const QString& text);
  void showBadLines(const std::vector<bankedit::LineProblem>& problems, int more = 0);

  std::string programFolder_;
  platform::BankPlace place_;
  bankedit::Bank bank_;  // the bank in use
  QLabel* intro_ = nullptr;
  QPushButton* restoreDefault_ = nullptr;
  QString writeProblem_;
  bool bankReadable_ = false;
  bool busy_ = false;
  bool stopRequested_ = false;
  bankedit::Preview preview_;

  QScrollArea* scroll_ = nullptr;
  QTableWidget* bankGrid_ = nullptr;
  QTableWidget* previewGrid_ = nullptr;
  QComboBox* carry_ = nullptr;
  QComboBox* borrow_ = nullptr;
  QCheckBox* tens_ = nullptr;
  QCheckBox* trivial_ = nullptr;
  QCheckBox* withinRange_ = nullptr;
  QLabel* record_ = nullptr;
  bool rulesShown_ = false;  // the controls were set to the bank's recorded rules
  QCheckBox* append_ = nullptr;
  QListWidget* samples_ = nullptr;
  QLabel* previewProblem_ = nullptr;
  QLabel* tableLabel_ = nullptr;
  QLabel* tooFew_ = nullptr;
  QListWidget* badLines_ = nullptr;
  QLabel* badLinesTitle_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* rebuild_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* import_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* restore_ = nullptr;
};

}  // namespace bankwindow
