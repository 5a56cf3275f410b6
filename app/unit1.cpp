#include "app/unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

#include "analysis/file_analysis.h"
#include "analysis/files_analysed_ahead.h"
#include "analysis/fragment_memo.h"
#include "analysis/report.h"
#include "analysis/text_form.h"
#include "analysis/word_normaliser.h"
#include "app/byte_memo_text.h"
#include "app/file_list_box.h"
#include "app/fragment_memo_text.h"
#include "app/folder_box.h"
#include "app/icons.h"
#include "app/memo_box.h"
#include "app/progress_bar.h"
#include "app/window_services.h"
#include "app/word_table.h"
#include "platform/app_paths.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/failure.h"
#include "search/masks.h"

namespace keyw {

namespace {

constexpr int kPumpIntervalMs = 15;
// Files a batch run's worker thread may analyse ahead of the window.
constexpr unsigned kFilesAheadPerThread = 16;
constexpr int kViewsIntervalMs = 40;
constexpr int kTableFlushIntervalMs = 200;

}  // namespace

// The analysis loops' progress: the bar's exact range and position, and a pump that runs
// the event loop at most every few milliseconds so that a million words do not cost a
// million event-loop runs.
class TForm1::WindowProgress final : public Progress {
 public:
  explicit WindowProgress(TForm1& form) : form_(form) {}
  void SetMax(long long max) override { form_.ProgressBar->SetMax(max); }
  void SetPosition(long long position) override { form_.ProgressBar->SetPosition(position); }
  void Pump() override { form_.ThrottledPump(); }

 private:
  TForm1& form_;
};

// The word tables as the keyword selection fills them.
class TForm1::WindowTables final : public KeywordTables {
 public:
  explicit WindowTables(TForm1& form) : form_(form) {}
  void ClearTable1() override { form_.ListView1->wordModel()->Clear(); }
  void AddRow(int table, std::string_view caption, std::string_view word) override {
    (table == 1 ? form_.ListView1 : form_.ListView2)->wordModel()->AddRow(caption, word);
  }

 private:
  TForm1& form_;
};

// Marks a batch run or single-file analysis as running: the file list, "Button3" and
// "Найти" start nothing until it ends, however it ends.
class TForm1::AnalysisScope {
 public:
  explicit AnalysisScope(TForm1& form)
      : form_(form),
        search_enabled_(form.btnSearch->isEnabled()),
        batch_enabled_(form.Button3->isEnabled()) {
    form_.analysis_running_ = true;
    form_.btnSearch->setEnabled(false);
    form_.Button3->setEnabled(false);
  }
  ~AnalysisScope() {
    form_.analysis_running_ = false;
    form_.btnSearch->setEnabled(search_enabled_);
    form_.Button3->setEnabled(batch_enabled_);
    form_.SyncViews();
  }

 private:
  TForm1& form_;
  bool search_enabled_;
  bool batch_enabled_;
};

TForm1::TForm1(QWidget* parent) : TForm1(SystemFolderLister(), parent) {}

TForm1::TForm1(FolderLister& lister, QWidget* parent)
    : QWidget(parent),
      JvSearchFile1(lister),
      report_path_(ReportFilePath()),
      progress_(std::make_unique<WindowProgress>(*this)),
      tables_(std::make_unique<WindowTables>(*this)) {
  setObjectName(QStringLiteral("Form1"));
  BuildControls();
  pump_ticker_ = std::jthread([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPumpIntervalMs));
      pump_due_.store(true, std::memory_order_relaxed);
    }
  });

  LineList rule;
  rule.SetText("New\r\n>\r\n<\r\n-1\r\n0\r\n");
  JvHTMLParser1.SetParser(rule);
  JvHTMLParser1.SetOnKeyFound([this](std::string_view key, std::string_view results,
                                     std::string_view original_line) {
    JvHTMLParser1KeyFound(nullptr, key, results, original_line);
  });
  JvHTMLParser1.SetOnOverlap([this](std::string text) { overlapping_text_ = std::move(text); });
  JvSearchFile1.OnFindFile = [this](std::string_view name) { JvSearchFile1FindFile(nullptr, name); };
  JvSearchFile1.OnProgress = [this] { JvSearchFile1Progress(nullptr); };

  connect(btnSearch, &QPushButton::clicked, this, [this] {
    if (!analysis_running_) RunUserAction([this] { btnSearchClick(btnSearch); });
  });
  // Stopping a search is a change of ours: the search ends after the entry in hand.
  connect(btnCancel, &QPushButton::clicked, this, [this] { JvSearchFile1.Abort(); });
  connect(Button3, &QPushButton::clicked, this, [this] {
    if (!analysis_running_) RunUserAction([this] { Button3Click(Button3); });
  });
  connect(ListBox2, &FileListBox::userSelected, this, &TForm1::UserSelectedFile);
  connect(ListView1, &QAbstractItemView::doubleClicked, this,
          [this] { RunUserAction([this] { ListView1DblClick(ListView1); }); });
  // The hidden buttons have no user to click them; the program calls Click().
}

// The words of the file in hand, counted where they lie: in its fragments, or, for a
// page whose fragments overlap too much to be made, in its text form.
struct TForm1::CountedWords {
  LineList fragments;
  std::string text;
  WordCounts counts;
};

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  setFont(font);
  // Designed for a text height of 13 pixels; other fonts scale the design in proportion.
  const double scale = QFontMetrics(font).height() / 13.0;
  auto s = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };

  setWindowTitle(QStringLiteral("Form1"));
  setWindowIcon(ApplicationIcon());
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  scroll_area_ = new QScrollArea(this);
  scroll_area_->setObjectName(QStringLiteral("ScrollArea"));
  scroll_area_->setFrameShape(QFrame::NoFrame);
  scroll_area_->setWidgetResizable(true);
  // The scroll area is no stop of the keyboard order, and a click on the background
  // leaves the focus where it is.
  scroll_area_->setFocusPolicy(Qt::NoFocus);
  auto* client = new QWidget;
  client->setObjectName(QStringLiteral("Client"));
  client->setBackgroundRole(QPalette::Button);
  scroll_area_->setWidget(client);
  layout->addWidget(scroll_area_, 1);

  auto place = [&](QWidget* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QLatin1String(name));
    w->setGeometry(s(left), s(top), s(width), s(height));
  };

  // Creation order is stacking order: "Найти" is made after "Остановить" and lies on it.
  JvDirectoryBox1 = new FolderBox(client);
  place(JvDirectoryBox1, "JvDirectoryBox1", 8, 16, 481, 21);
  JvDirectoryBox1->setText(QDir::homePath() + QLatin1Char('/'));
  btnCancel = new QPushButton(CrossPicture(), QStringLiteral("Остановить"), client);
  place(btnCancel, "btnCancel", 502, 14, 89, 27);
  btnSearch = new QPushButton(MagnifierPicture(), QStringLiteral("Найти"), client);
  place(btnSearch, "btnSearch", 502, 15, 89, 25);
  for (QPushButton* b : {btnCancel, btnSearch}) b->setIconSize(QSize(16, 16));
  Label4 = new QLabel(QStringLiteral("Расширения для поиска:"), client);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->move(s(8), s(40));
  Label4->adjustSize();
  Button3 = new QPushButton(QStringLiteral("Button3"), client);
  place(Button3, "Button3", 512, 48, 75, 25);
  Edit1 = new QLineEdit(QStringLiteral("*.htm;*html;*.txt"), client);
  place(Edit1, "Edit1", 8, 56, 481, 21);
  ListBox2 = new FileListBox(client);
  place(ListBox2, "ListBox2", 8, 80, 481, 57);
  Button1 = new QPushButton(QStringLiteral("Button1"), client);
  place(Button1, "Button1", 512, 80, 75, 25);
  Button2 = new QPushButton(QStringLiteral("Button2"), client);
  place(Button2, "Button2", 512, 112, 75, 25);
  for (QPushButton* b : {Button1, Button2}) {
    b->setVisible(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
  ListView1 = new WordTable(client);
  place(ListView1, "ListView1", 8, 144, 289, 97);
  ListView2 = new WordTable(client);
  place(ListView2, "ListView2", 303, 144, 290, 97);
  Memo1 = new MemoBox(client);
  place(Memo1, "Memo1", 8, 248, 585, 145);
  SetMemoText("Memo1\r\n");

  ProgressBar = new keyw::ProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setFixedHeight(s(12));
  layout->addWidget(ProgressBar);

  // Scroll bars appear when the window is smaller than its controls' extent.
  int right = 0;
  int bottom = 0;
  for (QWidget* w : client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    right = std::max(right, w->geometry().right() + 1);
    bottom = std::max(bottom, w->geometry().bottom() + 1);
  }
  client->setMinimumSize(right, bottom);

  // Keyboard order; the hidden buttons and the progress bar take no focus.
  QWidget::setTabOrder(ListView1, btnSearch);
  QWidget::setTabOrder(btnSearch, btnCancel);
  // The folder box hands its focus to its edit, and Qt's focus walk stops at such a box
  // wherever the box itself lies in the chain; left where it was made, it would lie where
  // the order wraps round, and a walk on from the memo would land in the folder box. So
  // the box goes in front of its edit (setTabOrder takes no box without focus, and would
  // put the edit in place of a box that hands its focus on).
  JvDirectoryBox1->setFocusProxy(nullptr);
  JvDirectoryBox1->setFocusPolicy(Qt::TabFocus);
  QWidget::setTabOrder(btnCancel, JvDirectoryBox1);
  QWidget::setTabOrder(JvDirectoryBox1, JvDirectoryBox1->edit());
  JvDirectoryBox1->setFocusPolicy(Qt::NoFocus);
  JvDirectoryBox1->setFocusProxy(JvDirectoryBox1->edit());
  QWidget::setTabOrder(JvDirectoryBox1->edit(), Edit1);
  QWidget::setTabOrder(Edit1, ListBox2);
  QWidget::setTabOrder(ListBox2, Button3);
  QWidget::setTabOrder(Button3, ListView2);
  QWidget::setTabOrder(ListView2, Memo1);
  ListView1->setFocus();
  // Ctrl+Tab and Ctrl+Shift+Tab walk the same order from every control, the memo too,
  // which keeps Tab for itself: without them a keyboard user could not leave it.
  auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
  connect(next, &QShortcut::activated, this, [this] { MoveFocus(true); });
  auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
  connect(previous, &QShortcut::activated, this, [this] { MoveFocus(false); });

  move(78, 64);
  resize(s(613), s(416));
}

void TForm1::MoveFocus(bool next) {
  focusNextPrevChild(next);  // the window's order, from the control that has the focus
  // What Tab does too: the scroll area brings the control into view.
  if (QWidget* focus = focusWidget()) scroll_area_->ensureWidgetVisible(focus);
}

template <class Handler>
void TForm1::RunUserAction(Handler&& handler) {
  ++handler_depth_;
  try {
    handler();
  } catch (const Failure& failure) {
    ShowErrorBox(failure.what());
  } catch (const std::bad_alloc&) {
    ShowErrorBox("Out of memory");
  } catch (const std::exception& failure) {
    ShowErrorBox(failure.what());
  }
  SyncViews();
  --handler_depth_;
  if (handler_depth_ == 0 && close_pending_) {
    close_pending_ = false;
    close();
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A close that arrives through a pump waits until every running handler has ended.
  if (handler_depth_ > 0 || JvSearchFile1.Running()) {
    close_pending_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

void TForm1::Click(QPushButton* button) {
  if (button == Button1) {
    Button1Click(button);
  } else if (button == Button2) {
    Button2Click(button);
  } else if (button == Button3) {
    Button3Click(button);
  } else if (button == btnSearch) {
    btnSearchClick(button);
  } else if (button == btnCancel) {
    JvSearchFile1.Abort();
  }
}

void TForm1::ThrottledPump() {
  if (!pump_due_.load(std::memory_order_relaxed)) return;
  pump_due_.store(false, std::memory_order_relaxed);
  // The views repaint what changed since they last caught up, which costs more than the
  // pump: they catch up at a rate the eye cannot tell from every pump. Merging the
  // tables costs their whole length, so they catch up less often still.
  if (!views_timer_.isValid() || views_timer_.elapsed() >= kViewsIntervalMs) {
    views_timer_.start();
    const bool tables_due =
        !table_flush_timer_.isValid() || table_flush_timer_.elapsed() >= kTableFlushIntervalMs;
    if (tables_due) table_flush_timer_.start();
    SyncViews(tables_due);
  }
  PumpMessages();
}

void TForm1::SyncViews(bool with_tables) {
  ListBox2->fileModel()->Flush();
  if (batch_selection_ >= 0) {
    ListBox2->selectRowQuietly(batch_selection_);
    batch_selection_ = -1;
  }
  if (!batch_caption_.empty()) {
    SetCaptionBytes(batch_caption_);
    batch_caption_.clear();
  }
  if (batch_table1_due_) {
    tables_->ClearTable1();
    for (const TableRow& row : batch_table1_) tables_->AddRow(1, row.caption, row.word);
    batch_table1_due_ = false;
  }
  // The first table holds one file's rows and is always brought up to date; the second
  // gathers a whole batch, so merging it costs more and happens less often.
  ListView1->wordModel()->Flush();
  if (with_tables) ListView2->wordModel()->Flush();
  ProgressBar->Sync();
}

void TForm1::SetCaptionBytes(std::string_view caption) { setWindowTitle(ToQt(caption)); }

void TForm1::SetMemoModel(std::string page_text) {
  Memo1->SetText(QString());  // the old text goes before the new one is made
  memo_text_ = std::make_shared<const std::string>();
  memo_model_.reset();
  auto model = std::make_shared<const FragmentMemo>(std::move(page_text), kProgramParserRule[1][0],
                                                    kProgramParserRule[2][0], CodePage::Current());
  memo_model_ = model;
  Memo1->SetText(std::make_shared<FragmentMemoText>(std::move(model)));
}

void TForm1::SetMemoText(std::string text) {
  Memo1->SetText(QString());  // the old text goes before the new one is made
  memo_model_.reset();
  memo_text_ = std::make_shared<const std::string>(std::move(text));
  // A large text of one unit per byte is read from its bytes as the memo needs it; a
  // small one is held whole, as a change of it is told to an assistive technology with
  // both texts.
  if (memo_text_->size() > static_cast<size_t>(MemoBox::kAnnouncedTextChars) && ByteUnits() != nullptr) {
    if (std::shared_ptr<const ByteMemoText> by_bytes = ByteMemoText::Make(memo_text_, ByteUnits())) {
      Memo1->SetText(std::shared_ptr<const keyw::MemoText>(std::move(by_bytes)));
      return;
    }
  }
  // The memo breaks its lines at LF: each CR LF becomes one LF, and the last line's break
  // goes. The text is decoded a slice at a time straight into the memo's one string,
  // which no character needs more UTF-16 units than bytes to fill.
  QString shown(static_cast<qsizetype>(memo_text_->size()), Qt::Uninitialized);
  QChar* out = shown.data();
  qsizetype kept = 0;
  ForEachDecodedSlice(*memo_text_, [&](QStringView units) {
    const QChar* in = units.data();
    for (qsizetype i = 0, n = units.size(); i < n; ++i) {
      if (in[i] == u'\r' && i + 1 < n && in[i + 1] == u'\n') continue;
      if (kept == shown.size()) {  // not expected; grow rather than write past the end
        shown.resize(shown.size() * 2 + 16);
        out = shown.data();
      }
      out[kept++] = in[i];
    }
  });
  if (kept > 0 && out[kept - 1] == u'\n') --kept;
  shown.truncate(kept);
  // Characters of several bytes leave room unused, up to half of it for two-byte letters.
  if (shown.capacity() - kept > kept / 8) shown.squeeze();
  Memo1->SetText(std::move(shown));
}

void TForm1::SelectInMemo(size_t char_position, size_t char_length) {
  const CodePage& cp = CodePage::Current();
  const std::string_view text(*memo_text_);
  const size_t start_byte = cp.ByteOffsetOfChar(text, char_position);
  const std::string_view word = text.substr(start_byte, cp.ByteOffsetOfChar(text.substr(start_byte), char_length));
  Memo1->select(ShownLength(text.substr(0, start_byte)), ShownLength(word));
}

// ---- The analysis chain of one file ----

void TForm1::JvHTMLParser1KeyFound(QObject*, std::string_view, std::string_view Results,
                                   std::string_view) {
  state_.WordList.Append(Results);
  progress_->Pump();
}

void TForm1::Button1Click(QObject*) {
  // What the list held (the fragments the single-file view has shown) is let go, not
  // kept for the refill: the page's words are counted in a list of their own.
  state_.WordList.Release();
  counted_words_.reset();
  overlapping_text_.reset();
  JvHTMLParser1.ScanCurrentFile();
  if (overlapping_text_) {
    std::string text = std::move(*overlapping_text_);
    overlapping_text_.reset();
    NormaliseOverlappingText(std::move(text));
  } else {
    NormaliseFragments();
  }
  Click(Button2);
}

void TForm1::NormaliseFragments() {
  progress_->Pump();
  // The words mostly lie in the fragments, where the counts refer to them; a page of
  // distinct words would otherwise be listed once as words and then copied once more.
  auto counted = std::make_unique<CountedWords>();
  counted->fragments.Swap(state_.WordList);
  counted->counts.SetStableBytes(counted->fragments.Bytes());
  WordNormaliser normaliser(CodePage::Current());
  normaliser.SetWordSink(&counted->counts);
  for (size_t i = 0, n = counted->fragments.Count(); i < n; ++i) normaliser.AddFragment(counted->fragments[i]);
  const long long entries = normaliser.Finish().entry_count;
  // The length test walks the entries.
  progress_->SetMax(entries);
  for (long long i = 0; i < entries; ++i) {
    progress_->SetPosition(i);
    progress_->Pump();
  }
  counted_words_ = std::move(counted);
}

void TForm1::NormaliseOverlappingText(std::string page_text) {
  progress_->Pump();
  auto counted = std::make_unique<CountedWords>();
  counted->text = std::move(page_text);
  counted->counts.SetStableBytes(counted->text);
  WordNormaliser normaliser(CodePage::Current());
  normaliser.SetWordSink(&counted->counts);
  AddPageFragments(counted->text, normaliser, [this] { progress_->Pump(); });
  const long long entries = normaliser.Finish().entry_count;
  // The length test walks the entries; there are far too many to show each.
  progress_->SetMax(entries);
  if (entries > 0) progress_->SetPosition(entries - 1);
  progress_->Pump();
  counted_words_ = std::move(counted);
}

void TForm1::Button2Click(QObject*) {
  if (counted_words_) {
    const std::unique_ptr<CountedWords> counted = std::move(counted_words_);
    state_.WordList.Clear();
    counted->counts.ReleaseLookup();  // only read from here on
    CountAndSelect(counted->counts, state_.ReportList, state_.FrequentWords, state_.CurrentFilePath,
                   CodePage::Current(), Collator::Current(), *progress_, *tables_);
  } else {
    CountAndSelect(state_.WordList, state_.ReportList, state_.FrequentWords, state_.CurrentFilePath,
                   CodePage::Current(), Collator::Current(), *progress_, *tables_);
  }
  // The second table gathers the rows of a whole batch, and a progress bar repaints at
  // once when it changes: both are brought up to date at the pumps and when the user's
  // action ends, not after every file.
  ListView1->wordModel()->Flush();
}

// ---- The search ----

void TForm1::btnSearchClick(QObject*) {
  btnSearch->setEnabled(false);
  btnCancel->setEnabled(true);
  btnSearch->hide();
  btnCancel->show();
  struct Idle {  // the buttons go back to idle however the search ends
    TForm1& form;
    ~Idle() {
      form.btnSearch->setEnabled(true);
      form.btnCancel->setEnabled(false);
      form.btnSearch->show();
      form.btnCancel->hide();
      form.ListBox2->fileModel()->Flush();
    }
  } idle{*this};

  ListBox2->fileModel()->Clear();
  JvSearchFile1.SetFileMasks(SplitMasks(FromQt(Edit1->text())));
  JvSearchFile1.SetRootDirectory(FromQt(JvDirectoryBox1->text()));
  JvSearchFile1.Search();
}

void TForm1::JvSearchFile1FindFile(QObject*, std::string_view AName) {
  // Listed exactly as found: a name may end in blanks or control bytes here, and
  // without them it would name another file, or none.
  ListBox2->fileModel()->Append(AName);
}

void TForm1::JvSearchFile1Progress(QObject*) { ThrottledPump(); }

// ---- Runs ----

void TForm1::UserSelectedFile() {
  if (analysis_running_) {
    // A batch run moves the selection on by itself; a selection made while one file is
    // analysed is analysed once that ends, so the file shown is the file selected.
    if (viewing_file_) view_again_ = true;
    return;
  }
  RunUserAction([this] { ListBox2Click(ListBox2); });
  while (view_again_) {
    view_again_ = false;
    const int row = ListBox2->selectedRow();
    if (row >= 0 && row != viewed_row_) RunUserAction([this] { ListBox2Click(ListBox2); });
  }
}

void TForm1::ListBox2Click(QObject*) {
  AnalysisScope running(*this);
  viewing_file_ = true;
  struct Viewed {
    bool& flag;
    ~Viewed() { flag = false; }
  } viewed{viewing_file_};
  state_.ReportList.Clear();
  const long long index = ListBox2->selectedRow();
  viewed_row_ = static_cast<int>(index);
  auto entry = [this, index]() -> std::string {
    if (index < 0 || static_cast<size_t>(index) >= ListBox2->fileModel()->Count()) {
      throw Failure("List index out of bounds (" + std::to_string(index) + ")");
    }
    return ListBox2->fileModel()->At(static_cast<size_t>(index));
  };
  SetCaptionBytes(FileNamePart(entry()));
  overlapping_text_.reset();
  JvHTMLParser1.SetFileName(entry());
  if (overlapping_text_) {
    // Fragments that add up to several times the page are shown from the page's text.
    std::string text = std::move(*overlapping_text_);
    overlapping_text_.reset();
    SetMemoModel(std::move(text));
    Click(Button1);
    return;
  }

  // The memo's text is sized first, so it is built in one buffer without regrowing.
  size_t memo_bytes = 0;
  for (size_t i = 0, n = state_.WordList.Count(); i < n; ++i) {
    const size_t length = TrimText(state_.WordList[i]).size();
    if (length > 0) memo_bytes += length + 2;
  }
  std::string memo;
  memo.reserve(memo_bytes);
  for (size_t i = 0, n = state_.WordList.Count(); i < n; ++i) {
    const std::string_view line = TrimText(state_.WordList[i]);
    if (line.empty()) continue;
    memo.append(line);
    memo.append("\r\n");
  }
  SetMemoText(std::move(memo));
  Click(Button1);
}

void TForm1::ListView1DblClick(QObject*) {
  const int row = ListView1->selectedRow();
  if (row < 0) return;
  const auto& rows = ListView1->wordModel()->Rows();
  if (static_cast<size_t>(row) >= rows.size()) return;
  const std::string word = rows[static_cast<size_t>(row)].word;
  if (memo_model_) {
    const std::shared_ptr<const FragmentMemo> model = memo_model_;
    const WordContext context = model->FindContext(word);
    ShowMessageBox(context.excerpt);
    if (context.position > 0) {
      const FragmentMemo::Shown shown = model->ShownRange(context.position - 1, CodePage::Current().CharCount(word));
      Memo1->select(static_cast<qsizetype>(shown.start), static_cast<qsizetype>(shown.length));
    }
    Memo1->setFocus();
    return;
  }
  const WordContext context = FindWordContext(*memo_text_, word, CodePage::Current());
  ShowMessageBox(context.excerpt);
  // A word that is not in the memo selects nothing.
  if (context.position > 0) SelectInMemo(context.position - 1, CodePage::Current().CharCount(word));
  Memo1->setFocus();
}

void TForm1::Button3Click(QObject*) {
  AnalysisScope running(*this);
  state_.ReportList.Clear();
  ListView2->wordModel()->Clear();
  const size_t n = ListBox2->fileModel()->Count();
  // Worker threads analyse the files ahead of this loop, which applies each file's
  // result in list order exactly as the chain of Button1 and Button2 would leave it.
  // While the run goes on the list cannot change: the search is disabled and clicks on
  // the list start nothing.
  std::vector<std::string> paths;
  paths.reserve(n);
  for (size_t i = 0; i < n; ++i) paths.push_back(ListBox2->fileModel()->At(i));
  const unsigned hardware = std::thread::hardware_concurrency();
  // The bar shows the range of few files: it is measured only for those.
  FilesAnalysedAhead ahead(std::move(paths), CodePage::Current(), Collator::Current(), hardware == 0 ? 1 : hardware,
                           kFilesAheadPerThread,
                           AnalysisOptions{.selection_range = true, .selection_range_later = true});
  pump_due_.store(true, std::memory_order_relaxed);  // the first file always lets the window catch up
  for (size_t i = 0; i < n; ++i) {
    // The selection only shows when the window paints, which happens at a pump: it is
    // moved there (and when the run ends) rather than for every file.
    batch_selection_ = static_cast<int>(i);
    const std::string path = ListBox2->fileModel()->At(i);
    state_.CurrentFilePath = path;
    progress_->Pump();
    // Like the selection, the caption shows at the next pump.
    batch_caption_ = std::to_string(i) + "/" + std::to_string(static_cast<long long>(ListBox2->fileModel()->Count()) - 1);
    JvHTMLParser1.SetFileNameWithoutScan(path);
    std::optional<FileAnalysis> analysis;
    while (!(analysis = ahead.TakeNext(std::chrono::milliseconds(kPumpIntervalMs)))) ThrottledPump();
    ApplyAnalysis(*analysis);
  }
  AppendReportEnding(state_.ReportList, state_.FrequentWords);
  state_.ReportList.SaveToFile(report_path_);
}

void TForm1::ApplyAnalysis(FileAnalysis& analysis) {
  // What the word step and the count leave behind: the bar's last range and position,
  // both tables, the report line and the frequent words; the word list is empty.
  state_.WordList.Clear();
  // Each pass sets the range, then walks it; the last pass's range decides what stays.
  if (analysis.measure_selection_range) {
    ProgressBar->SetWalkedRangeLater(
        [measure = analysis.measure_selection_range] { return measure(Collator::Current()); });
  } else {
    ProgressBar->SetMax(analysis.selection_range);
    if (analysis.selection_range > 0) ProgressBar->SetPosition(analysis.selection_range - 1);
  }
  // Table 1 is filled at the next paint, from the last file applied by then.
  batch_table1_ = std::move(analysis.table1);
  batch_table1_due_ = true;
  for (const TableRow& row : analysis.table2) tables_->AddRow(2, row.caption, row.word);
  state_.ReportList.Append(analysis.report_line);
  state_.FrequentWords += analysis.frequent_words_added;
}

}  // namespace keyw
