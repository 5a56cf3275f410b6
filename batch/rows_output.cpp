// Every file's keyword rows as tab-separated text (--tsv): the rows of each file (made as
// the file is analysed) written as the files come.
#include "batch/outputs.h"
#include "batch/tsv_text.h"

namespace keyw {

namespace {

class RowsOutput : public BatchOutput {
 public:
  RowsOutput(std::string target, std::ostream& out) : BatchOutput(std::move(target), out) {
    Write(kKeywordRowsHeader);
  }

  void AddFile(const PartFileView& file) override { Write(file.tsv); }
};

}  // namespace

std::unique_ptr<BatchOutput> MakeRowsOutput(std::string target, std::ostream& out) {
  return std::make_unique<RowsOutput>(std::move(target), out);
}

}  // namespace keyw
