// Every file's keyword rows as tab-separated text (--tsv): the rows of each file (made as
// the file is analysed) written as the files come.
#include "corpus/page_tables.h"
#include "outputs/output.h"

namespace keyw {

namespace {

class RowsOutput : public Output {
 public:
  RowsOutput(std::string target, std::ostream& out) : Output(std::move(target), out) {
    Write(kKeywordRowsHeader);
  }

  void AddPage(const PageRecordView& page) override { Write(page.tsv); }
};

}  // namespace

std::unique_ptr<Output> MakeRowsOutput(std::string target, std::ostream& out) {
  return std::make_unique<RowsOutput>(std::move(target), out);
}

}  // namespace keyw
