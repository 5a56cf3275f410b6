// The JSON account (--json): every file's object (FileJson, made as the file is analysed)
// written as the files come, then the frequent words.
#include "analysis/report.h"
#include "formats/json_text.h"
#include "outputs/output.h"
#include "platform/code_page.h"

namespace keyw {

namespace {

class JsonOutput : public Output {
 public:
  JsonOutput(std::string target, std::ostream& out) : Output(std::move(target), out) {
    Write("{\n  \"files\": [");
  }

  void AddPage(const PageRecordView& page) override {
    Write(any_file_ ? ",\n" : "\n");
    Write(page.json);
    any_file_ = true;
  }

  void End(const RunEnd& run) override {
    const CodePage& code_page = CodePage::Current();
    std::string ending = any_file_ ? "\n  ],\n" : "],\n";
    if (run.not_pages.Total() > 0) {
      // Archive records that held no page (only an archive's run has them).
      static constexpr const char* kKinds[kNotPageKinds] = {"requests", "revisits", "responses_not_2xx",
                                                            "crawl_records"};
      ending += "  \"not_pages\": {";
      for (size_t kind = 0; kind < kNotPageKinds; ++kind) {
        ending += std::string(kind > 0 ? ", " : "") + "\"" + kKinds[kind] + "\": " +
                  std::to_string(run.not_pages.counts[kind]);
      }
      ending += "},\n";
    }
    ending += "  \"frequent_words\": [";
    bool first = true;
    ForEachListedWord(run.frequent_words, [&](std::string_view word) {
      if (!first) ending += ", ";
      AppendJsonString(ending, word, code_page);
      first = false;
    });
    ending += "]\n}\n";
    Write(ending);
  }

 private:
  bool any_file_ = false;
};

}  // namespace

std::unique_ptr<Output> MakeJsonOutput(std::string target, std::ostream& out) {
  return std::make_unique<JsonOutput>(std::move(target), out);
}

}  // namespace keyw
