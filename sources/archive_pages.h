// The pages of archives, for keyw-batch --archive: the entries of zip and tar files and
// the page records of WARC files, read in archive order, one archive after the other,
// and handed to the analysing threads as the files of a folder are.
//
// A zip or tar entry is named "ARCHIVE!/path/inside" and passes the masks by the name
// after its last "/", as a file does; folders are passed over. A WARC record is named
// "ARCHIVE!URI" (so a URI that ends in "/" gives an empty name in the report); it is a
// page when it is a response or resource record whose HTTP Content-Type, or its own
// for a record that holds no HTTP message, is HTML, XHTML or plain text (warc.h). Its
// page is what follows the HTTP head, with chunked transfer and gzip or deflate content
// coding undone. Masks apply to a record's URI, by its last segment, only when they
// were given explicitly.
//
// What cannot be read is told and left out of every output: an archive that cannot be
// opened or is damaged, gzip data lost between records (the records after it are read),
// and an archive without a single entry or record unless the file is empty ("cannot
// read archive ..."); an entry or record that is damaged or truncated, a link inside an
// archive (not followed) and a segmented record ("cannot read page ..."). The size a
// header gives is a claim: a page that claims more bytes than it holds is truncated, and
// one fails as a file larger than kMaxReadBytes does only when that many bytes are there.
// Memory that runs out loses the page in hand and the rest of its archive, told as
// damage is; the next archive is read.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive_reading.h"
#include "search/masks.h"
#include "sources/page_source.h"
#include "sources/warc.h"

namespace keyw {

class ArchivePages final : public PageSource {
 public:
  // masks_given: the masks were given explicitly, so WARC records pass them too.
  ArchivePages(std::vector<std::string> archives, const std::string& masks, bool masks_given);
  ~ArchivePages() override;

  std::optional<size_t> Total() const override { return std::nullopt; }
  bool Next(PageAdmission& admission, size_t stop_after, SourcePage* page) override;

 private:
  bool NextLocked(PageAdmission& admission, size_t stop_after, SourcePage* page);
  // Gives page the next index and lets it in with room for size.
  uint64_t Admit(PageAdmission& admission, SourcePage* page, uint64_t size);
  // Each fills *page and returns true when it found the next page (or what could not be
  // read), false when the archive has nothing more.
  bool NextEntry(PageAdmission& admission, SourcePage* page);
  bool NextRecord(PageAdmission& admission, SourcePage* page);
  void CloseArchive();
  // At the end of the current archive: closes it, and tells it as the next page when it
  // held nothing (true).
  bool Ended(PageAdmission& admission, SourcePage* page);
  // What could not be read, as the next page; page_lost: a page was lost (else only
  // the archive is named).
  void Unread(PageAdmission& admission, SourcePage* page, std::string path, std::string message, bool page_lost);
  // A record that holds no page, as the next page: passed over without a loss.
  void PassNotPage(PageAdmission& admission, SourcePage* page, std::string path, NotPageKind kind,
                   const std::string& why);

  std::mutex mutex_;
  std::vector<std::string> archives_;
  size_t archive_index_ = 0;  // the archive being read, or the next to open
  std::unique_ptr<ArchiveReader> reader_;
  std::unique_ptr<WarcReader> warc_;  // the WARC records of reader_'s stream
  size_t items_ = 0;                  // entries or records of the current archive so far
  bool told_ = false;                 // damage of the current archive was told
  MaskSet masks_;
  bool warc_masks_;
  size_t next_index_ = 0;
  bool admitted_ = false;  // the page in hand has its index and room
  bool stopped_ = false;
};

}  // namespace keyw
