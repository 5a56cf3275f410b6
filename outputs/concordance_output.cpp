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
    std::string_view rows = page.concordance;
    const auto lines = static_cast<long long>(std::count(rows.begin(), rows.end(), '\n'));
    // A page keeps no more lines than the output writes, and counts its other places.
    const long long places = lines + page.places_not_kept;
    if (max_lines_ && written_ + places > *max_lines_) {
      // Only the lines that fit, each whole.
      const long long fit = std::min(*max_lines_ - written_, lines);
      size_t end = 0;
      for (long long i = 0; i < fit; ++i) end = rows.find('\n', end) + 1;
      Write(rows.substr(0, end));
      written_ += fit;
      left_out_ += places - fit;
      return;
    }
    Write(rows);
    written_ += lines;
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
