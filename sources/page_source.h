// Where a run's pages come from, in order: the files of a list (sources/file_list.h), read
// from disk by the thread that analyses each, or the entries of archives
// (sources/archive_pages.h), read here. A source hands each page to an analysing thread
// with its room admitted (analysis/page_admission.h), and names what it could not read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "analysis/page_admission.h"
#include "platform/paths.h"

namespace keyw {

// A message about input passed over, in the order the run names it: a folder that could
// not be entered, a page gone, an archive or entry that could not be read, or a file
// that --keep-going left out.
struct PassedOver {
  bool file_left_out = false;  // true: a page that is missing from every output
  std::string text;
  bool operator==(const PassedOver&) const = default;
};

// A record of an archive that holds no page of the web: passed over without a loss,
// counted by kind, and named only when asked.
enum class NotPageKind { kRequest, kRevisit, kResponseNot2xx, kCrawlRecord };
inline constexpr size_t kNotPageKinds = 4;

struct NotPage {
  NotPageKind kind;
  std::string text;  // the record named, and why it is no page
};

// The records passed over as no pages, by kind.
struct NotPageTally {
  std::array<long long, kNotPageKinds> counts{};
  void Add(NotPageKind kind, long long count = 1) { counts[static_cast<size_t>(kind)] += count; }
  long long Total() const {
    long long total = 0;
    for (const long long count : counts) total += count;
    return total;
  }
  bool operator==(const NotPageTally&) const = default;
};

// How a page's text is read for its visible words: by its name (a *.txt file is plain
// text), or as its media type says (an archive's record).
enum class TextKind { kByName, kPlain, kMarkup };

// A page as a source hands it to an analysing thread, with its room admitted.
struct SourcePage {
  size_t index = 0;
  std::string path;                  // as the outputs name it
  std::optional<std::string> bytes;  // read already (an archive's entry); none: path is read
  PathStatus looked_up;              // for a file to read: what LookUpPath found
  // The charset its transport names (a WARC record's HTTP Content-Type, or the record's
  // own for a resource), as written; empty: none.
  std::string charset;
  uint64_t room = 0;                 // for PageAdmission::Leave
  // No page at all: an archive or an archive's entry that could not be read, told with
  // this message and left out of every output.
  std::optional<PassedOver> unread;
  std::string failure;  // the page fails as a file that cannot be read
  std::optional<NotPage> not_page;  // no page at all: a record about the crawl
  TextKind text_kind = TextKind::kByName;
};

class PageSource {
 public:
  virtual ~PageSource() = default;
  // The number of pages, when it is known before they are taken.
  virtual std::optional<size_t> Total() const = 0;
  // The next page in order (indexes 0, 1, ...) into *page, let in through admission;
  // false after the last. Called from every analysing thread. Pages behind index
  // `stop_after` need not be read: a page before them failed.
  virtual bool Next(PageAdmission& admission, size_t stop_after, SourcePage* page) = 0;
};

}  // namespace keyw
