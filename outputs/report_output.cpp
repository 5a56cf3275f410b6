// The keyword report: every file's report line in list order, then the ending with the
// frequent words, as the window's batch run writes it.
#include "analysis/line_list.h"
#include "analysis/report.h"
#include "outputs/output.h"

namespace keyw {

namespace {

class ReportOutput : public Output {
 public:
  ReportOutput(std::string target, std::ostream& out) : Output(std::move(target), out) {}

  void AddPage(const PageRecordView& page) override { report_.Append(page.report_line); }

  void End(const RunEnd& run) override {
    AppendReportEnding(report_, run.frequent_words);
    Write(report_.Text());
  }

 private:
  LineList report_;
};

}  // namespace

std::unique_ptr<Output> MakeReportOutput(std::string target, std::ostream& out) {
  return std::make_unique<ReportOutput>(std::move(target), out);
}

}  // namespace keyw
