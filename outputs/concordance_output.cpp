// The concordance as tab-separated text (--concordance): each page's places as the file
// is added, in the order of the report, up to --kwic-max lines; then, when that cut
// any, a last line with an empty path and the number of places left out.
#include <algorithm>

#include "corpus/concordance.h"
#include "outputs/output.h"

namespace keyw {

namespace {

class ConcordanceOutput : public Output {
 public:
  ConcordanceOutput(std::string target, std::ostream& out, std::optional<long long> max_lines)
      : Output(std::move(target), out), max_lines_(max_lines) {}

  void AddPage(const PageRecordView& page) override {
    Start();
    if (page.concordance_file != nullptr) {
      page.concordance_file->ForEachPiece([&](std::string_view piece) { AddRows(piece); });
    } else {
      AddRows(page.concordance);
    }
    // A page keeps no more lines than the output writes, and counts its other places.
    left_out_ += page.places_not_kept;
  }

  void End(const RunEnd& /*run*/) override {
    Start();
    if (left_out_ > 0) Write("\t" + std::to_string(left_out_) + "\t\t\t\n");
  }

 private:
  void Start() {
    if (started_) return;
    started_ = true;
    Write(kConcordanceHeader);
  }

  // Writes rows (whole lines, or a piece of them that the next piece goes on with) as far
  // as they fit under the most lines, and counts the lines past it.
  void AddRows(std::string_view rows) {
    if (!max_lines_) {
      Write(rows);
      return;
    }
    size_t fit = 0;
    for (size_t at = 0; at < rows.size();) {
      const size_t newline = rows.find('\n', at);
      const size_t next = newline == std::string_view::npos ? rows.size() : newline + 1;
      const bool fits = written_ < *max_lines_;
      if (fits) fit = next;
      if (newline != std::string_view::npos) ++(fits ? written_ : left_out_);
      at = next;
    }
    Write(rows.substr(0, fit));
  }

  std::optional<long long> max_lines_;
  bool started_ = false;
  long long written_ = 0;
  long long left_out_ = 0;
};

}  // namespace

std::unique_ptr<Output> MakeConcordanceOutput(std::string target, std::ostream& out,
                                                   std::optional<long long> max_lines) {
  return std::make_unique<ConcordanceOutput>(std::move(target), out, max_lines);
}

}  // namespace keyw
