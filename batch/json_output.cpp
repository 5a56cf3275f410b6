// The JSON account (--json): every file's object (FileJson, made as the file is analysed)
// written as the files come, then the frequent words.
#include "batch/json_text.h"
#include "batch/outputs.h"
#include "platform/code_page.h"

namespace keyw {

namespace {

class JsonOutput : public BatchOutput {
 public:
  JsonOutput(std::string target, std::ostream& out) : BatchOutput(std::move(target), out) {
    Write("{\n  \"files\": [");
  }

  void AddFile(const PartFileView& file) override {
    Write(any_file_ ? ",\n" : "\n");
    Write(file.json);
    any_file_ = true;
  }

  void End(const RunEnd& run) override {
    const CodePage& code_page = CodePage::Current();
    std::string ending = any_file_ ? "\n  ],\n" : "],\n";
    // The frequent words line holds ",word" per word, and no word holds ",".
    ending += "  \"frequent_words\": [";
    const std::string_view frequent_words = run.frequent_words;
    bool first = true;
    size_t start = 0;
    while (start < frequent_words.size()) {
      const size_t comma = frequent_words.find(',', start);
      const size_t end = comma == std::string_view::npos ? frequent_words.size() : comma;
      if (end > start) {
        if (!first) ending += ", ";
        AppendJsonString(ending, frequent_words.substr(start, end - start), code_page);
        first = false;
      }
      start = end + 1;
    }
    ending += "]\n}\n";
    Write(ending);
  }

 private:
  bool any_file_ = false;
};

}  // namespace

std::unique_ptr<BatchOutput> MakeJsonOutput(std::string target, std::ostream& out) {
  return std::make_unique<JsonOutput>(std::move(target), out);
}

}  // namespace keyw
