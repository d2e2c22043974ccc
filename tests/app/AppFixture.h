#pragma once
// A program folder made in the test from the staged files, the application started in it, and a
// watcher that closes modal boxes the way a user does (find the box, press its button).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <set>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "tests/support/App.h"
#include "tests/support/Run.h"

struct SeenBox {
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  bool mainWindowVisible = false;
  QString kind;  // class name of the modal window
  QStringList buttonTexts;
};

class ModalWatcher {
 public:
  explicit ModalWatcher(app::Application* application) : application_(application) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  std::vector<SeenBox> seen;
  // Looked at first for each modal window while it is open; true when it dealt with the window.
  std::function<bool(QWidget*)> handle;

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (handle && handle(modal)) return;
    SeenBox box;
    box.kind = QString::fromLatin1(modal->metaObject()->className());
    box.title = modal->windowTitle();
    box.mainWindowVisible = application_->window() && application_->window()->isVisible();
    if (auto* mb = qobject_cast<QMessageBox*>(modal)) {
      box.text = mb->text();
      box.icon = mb->icon();
      box.buttons = static_cast<int>(mb->buttons().size());
      for (QAbstractButton* b : mb->buttons()) box.buttonTexts << b->text();
      seen.push_back(box);
      mb->button(QMessageBox::Ok)->click();
    } else {
      seen.push_back(box);
      modal->close();
    }
  }
  app::Application* application_;
  QTimer timer_;
};

class AppTest : public testing::Test {
 protected:
  QApplication& qt = testsupport::application();
  testsupport::ScratchDir folder{"programfolder"};
  app::Application application;
  ModalWatcher watcher{&application};

  // Links the staged program files into the test's program folder, leaving out `missing`.
  void makeFolder(std::set<std::string> missing = {}) {
    namespace fs = std::filesystem;
    const fs::path stage = testsupport::stageFolder();
    fs::create_directories(folder.path() / "data");
    for (const char* file :
         {"gscellpro.ocx", "data.dll", "liblz4.dll", "muban.qtm", "data/data.db"}) {
      if (missing.count(file)) continue;
      fs::path source = stage / file;
      if (fs::is_symlink(source)) source = fs::read_symlink(source);
      fs::create_symlink(source, folder.path() / file);
    }
  }
  void start() {
    application.start(folder.path().string());
    QApplication::processEvents();
  }
  sheethost::SheetControl& sheet() { return *application.globals().sheetControl; }
};
