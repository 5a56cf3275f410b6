// The main window, Form1 of class TForm1: the folder box, the mask box, the search and
// batch buttons, the list of found files, the two word tables, the memo with the clicked
// file's text, the progress bar, and the hidden buttons Button1 and Button2 that chain
// the analysis of one file. The handlers wire the search (search/) and the analysis
// chain (analysis/) together; the work itself lives there.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "analysis/file_analysis.h"
#include "analysis/keyword_selection.h"
#include "analysis/progress.h"
#include "analysis/tag_text_parser.h"
#include "analysis/working_state.h"
#include "search/file_search.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace keyw {

struct FileAnalysis;
class FragmentMemo;
class FileListBox;
class FolderBox;
class MemoBox;
class ProgressBar;
class WordTable;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  // A window whose search lists folders through lister (which must outlive it).
  explicit TForm1(FolderLister& lister, QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, in declaration order.
  TagTextParser JvHTMLParser1;
  QPushButton* Button1;
  QPushButton* Button2;
  WordTable* ListView1;
  keyw::ProgressBar* ProgressBar;
  QPushButton* btnSearch;
  QPushButton* btnCancel;
  FolderBox* JvDirectoryBox1;
  QLabel* Label4;
  QLineEdit* Edit1;
  FileListBox* ListBox2;
  FileSearch JvSearchFile1;
  QPushButton* Button3;
  WordTable* ListView2;
  MemoBox* Memo1;

  // Handlers. A failure thrown by one ends it and every handler that triggered it; it is
  // caught where the user's action entered the window and shown in the error box.
  void Button1Click(QObject* Sender);
  void JvHTMLParser1KeyFound(QObject* Sender, std::string_view Key, std::string_view Results,
                             std::string_view OriginalLine);
  void Button2Click(QObject* Sender);
  void btnSearchClick(QObject* Sender);
  void JvSearchFile1FindFile(QObject* Sender, std::string_view AName);
  void Button3Click(QObject* Sender);
  void ListBox2Click(QObject* Sender);
  void JvSearchFile1Progress(QObject* Sender);
  void ListView1DblClick(QObject* Sender);

  // Programmatic click: runs the button's handler at once and to its end, also for a
  // hidden button. Failures go to the caller.
  void Click(QPushButton* button);

  // The shared working state of the analysis steps.
  WorkingState& State() { return state_; }

  // The memo's text as bytes, every line followed by CR LF; empty while the memo shows
  // a page whose fragments overlap too much to be made (see MemoModel).
  const std::string& MemoText() const { return *memo_text_; }
  // The memo's text held as ranges of the page, for such a page; else null.
  const FragmentMemo* MemoModel() const { return memo_model_.get(); }

  // Where the batch run writes its report (the user's home folder unless a test moves it).
  void SetReportPath(std::string path) { report_path_ = std::move(path); }
  const std::string& ReportPath() const { return report_path_; }

  // True while a batch run or a single-file analysis runs.
  bool AnalysisRunning() const { return analysis_running_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class WindowProgress;
  class WindowTables;
  class AnalysisScope;

  void BuildControls();
  // Moves the focus to the next (or previous) control of the keyboard order.
  void MoveFocus(bool next);
  // The user changed the file list's selection: shows the selected file, now or, when
  // a file is being shown, as soon as that ends.
  void UserSelectedFile();
  // Runs a handler that the user started: counts it as running (a close waits for it),
  // shows a failure in the error box.
  template <class Handler>
  void RunUserAction(Handler&& handler);
  // Lets queued events run, at most every few milliseconds, bringing the views up to date.
  void ThrottledPump();
  // Brings the file list, its selection, the progress bar and (with_tables) the word
  // tables up to date with what the handlers have done.
  void SyncViews(bool with_tables = true);
  void SetMemoText(std::string text);
  // Shows a page whose fragments overlap too much to be made, from its text form.
  void SetMemoModel(std::string page_text);
  // The word step and the count of a page whose fragments overlap too much to be made,
  // each stretch of them taken whole; fills counted_words_ for Button2Click.
  void NormaliseOverlappingText(std::string page_text);
  // The word step of the fragments in WordList, counting the words as they come instead
  // of listing them; fills counted_words_ for Button2Click and leaves WordList empty.
  void NormaliseFragments();
  void SelectInMemo(size_t char_position, size_t char_length);
  void SetCaptionBytes(std::string_view caption);
  // Shows one file's analysis as the chain of Button1 and Button2 would have left it.
  void ApplyAnalysis(FileAnalysis& analysis);

  WorkingState state_;
  // Shared with the memo, which reads a large ASCII text from these bytes.
  std::shared_ptr<const std::string> memo_text_ = std::make_shared<const std::string>();
  std::shared_ptr<const FragmentMemo> memo_model_;
  // Set by the parser's scan of a page whose fragments overlap too much, for the handler
  // that started the scan.
  std::optional<std::string> overlapping_text_;
  // The counted words of the file in hand, for Button2Click, with the text they lie in.
  struct CountedWords;
  std::unique_ptr<CountedWords> counted_words_;
  std::string report_path_;
  std::unique_ptr<WindowProgress> progress_;
  std::unique_ptr<WindowTables> tables_;
  QScrollArea* scroll_area_ = nullptr;
  // Set every few milliseconds by pump_ticker_: a loop pass asks a flag instead of the
  // clock, which costs a system call on some machines.
  std::atomic<bool> pump_due_{true};
  std::jthread pump_ticker_;
  QElapsedTimer views_timer_;
  QElapsedTimer table_flush_timer_;
  int batch_selection_ = -1;  // file list entry the batch run has reached, not yet shown
  std::string batch_caption_;  // the batch run's progress caption, not yet shown
  // The first table's rows of the last file the batch run applied, not yet shown: the
  // table shows only the file it has reached when the window paints.
  std::vector<TableRow> batch_table1_;
  bool batch_table1_due_ = false;
  int handler_depth_ = 0;
  bool close_pending_ = false;
  bool analysis_running_ = false;
  bool viewing_file_ = false;  // ListBox2Click runs
  bool view_again_ = false;    // the user moved the selection while it ran
  int viewed_row_ = -1;        // the entry ListBox2Click showed last
};

}  // namespace keyw
