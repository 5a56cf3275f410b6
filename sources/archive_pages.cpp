#include "sources/archive_pages.h"

#include <cerrno>

#include "analysis/keyword_selection.h"
#include "platform/failure.h"
#include "platform/file_reading.h"
#include "platform/paths.h"
#include "sources/header_fields.h"
#include "sources/http_body.h"

namespace keyw {

namespace {

// An HTTP head longer than this is taken for damage.
constexpr size_t kMaxHttpHeadBytes = size_t{1} << 20;

std::string TooLarge(const std::string& path) {
  return "Cannot open file " + Quoted(path) + ". " + SystemErrorText(EFBIG);
}

// Whether a record's URI names something of the web (http, https, ftp; or a file, as
// some tools archive them) rather than of the crawler (metadata:, dns:, filedesc:...).
bool IsWebUri(std::string_view uri) {
  const size_t colon = uri.find(':');
  if (colon == std::string_view::npos) return true;  // no scheme: a name as a file has it
  std::string scheme(uri.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "file";
}

std::string WithEnd(std::string reason, bool fatal) {
  if (fatal) reason += "; nothing after it can be read";
  return reason;
}

}  // namespace

ArchivePages::ArchivePages(std::vector<std::string> archives, const std::string& masks, bool masks_given)
    : archives_(std::move(archives)), masks_(SplitMasks(masks)), warc_masks_(masks_given) {}

ArchivePages::~ArchivePages() = default;

void ArchivePages::CloseArchive() {
  warc_.reset();
  reader_.reset();
  items_ = 0;
  told_ = false;
  ++archive_index_;
}

void ArchivePages::Unread(PageAdmission& admission, SourcePage* page, std::string path, std::string message,
                        bool page_lost) {
  Admit(admission, page, 0);
  page->path = std::move(path);
  page->unread = PassedOver{page_lost, std::move(message)};
  told_ = true;
}

void ArchivePages::PassNotPage(PageAdmission& admission, SourcePage* page, std::string path, NotPageKind kind,
                               const std::string& why) {
  Admit(admission, page, 0);
  page->not_page = NotPage{kind, "passed over " + Quoted(path) + ": " + why + ", no page"};
  page->path = std::move(path);
}

bool ArchivePages::Next(PageAdmission& admission, size_t stop_after, SourcePage* page) {
  std::lock_guard<std::mutex> lock(mutex_);
  admitted_ = false;
  try {
    return NextLocked(admission, stop_after, page);
  } catch (...) {
    // Out of memory, say: the page in hand, or the archive, is told and left out, as
    // damage is, and the next archive is read. The rest of this one is not: its reader
    // may have been left halfway. The page keeps its place and its room when it had them.
    const std::string failure = CaughtFailure();
    if (!admitted_) {
      page->index = next_index_++;
      page->room = admission.Enter(page->index, 0);
    }
    const std::string archive = archive_index_ < archives_.size() ? archives_[archive_index_] : "";
    const bool page_lost = !page->path.empty();
    if (!page_lost) page->path = archive;
    page->bytes.reset();
    page->failure.clear();
    page->unread = PassedOver{page_lost, std::string(page_lost ? "cannot read page " : "cannot read archive ") +
                                             Quoted(page->path) + ": " + WithEnd(failure, reader_ != nullptr)};
    CloseArchive();
    return true;
  }
}

uint64_t ArchivePages::Admit(PageAdmission& admission, SourcePage* page, uint64_t size) {
  page->index = next_index_++;
  page->room = admission.Enter(page->index, size);
  admitted_ = true;
  return page->room;
}

bool ArchivePages::NextLocked(PageAdmission& admission, size_t stop_after, SourcePage* page) {
  while (!stopped_) {
    if (next_index_ > stop_after) {
      // A page before failed: nothing after it is wanted.
      stopped_ = true;
      break;
    }
    if (archive_index_ >= archives_.size()) return false;
    const std::string& archive = archives_[archive_index_];
    if (!reader_) {
      try {
        reader_ = std::make_unique<ArchiveReader>(archive);
      } catch (const Failure& failure) {
        Unread(admission, page, archive, "cannot read archive " + Quoted(archive) + ": " + failure.InFull(), false);
        CloseArchive();
        return true;
      }
    }
    if (warc_ ? NextRecord(admission, page) : NextEntry(admission, page)) return true;
  }
  return false;
}

bool ArchivePages::NextEntry(PageAdmission& admission, SourcePage* page) {
  const std::string& archive = archives_[archive_index_];
  for (;;) {
    ArchiveReader::Entry entry;
    std::optional<ArchiveDamage> damage;
    if (!reader_->Next(&entry, &damage)) {
      if (!damage) return Ended(admission, page);
      Unread(admission, page, archive, "cannot read archive " + Quoted(archive) + ": " + WithEnd(damage->reason, damage->fatal),
           false);
      if (damage->fatal) CloseArchive();
      return true;
    }
    if (entry.type == ArchiveReader::EntryType::kStream) {
      warc_ = std::make_unique<WarcReader>(
          [reader = reader_.get()](std::optional<ArchiveDamage>* block_damage) { return reader->NextBlock(block_damage); });
      return NextRecord(admission, page);
    }
    ++items_;
    if (entry.type == ArchiveReader::EntryType::kFolder) continue;
    if (!masks_.Matches(FileNamePart(entry.path))) continue;
    std::string path = archive + "!" + (entry.path.starts_with('/') ? "" : "/") + entry.path;
    if (entry.type == ArchiveReader::EntryType::kLink) {
      Unread(admission, page, path,
           "cannot read page " + Quoted(path) + ": a link inside the archive (to " + Quoted(entry.link_target) +
               ") is not followed",
           true);
      return true;
    }
    page->path = std::move(path);
    // The size the header claims is only a claim: a page is too large when its bytes
    // are there, and one that claims more than can be read is read without keeping its
    // bytes, to tell which it is. The room it is let in with is what is reserved at once.
    const uint64_t claim = entry.size.value_or(0);
    const bool keep = claim <= kMaxReadBytes;
    Admit(admission, page, keep ? claim : 0);
    std::string bytes;
    if (keep) bytes.reserve(static_cast<size_t>(page->room));
    uint64_t read = 0;
    // A device or a pipe in the archive is read as the search's files are: a page
    // without words.
    while (entry.type == ArchiveReader::EntryType::kFile) {
      const std::string_view block = reader_->NextBlock(&damage);
      if (damage) {
        page->unread = PassedOver{true, "cannot read page " + Quoted(page->path) + ": " +
                                           WithEnd(damage->reason, damage->fatal)};
        if (damage->fatal) CloseArchive();
        return true;
      }
      if (block.empty()) break;
      read += block.size();
      if (read > kMaxReadBytes) {
        page->failure = TooLarge(page->path);
        return true;
      }
      if (keep) bytes.append(block);
    }
    if (!keep) {
      page->unread = PassedOver{true, "cannot read page " + Quoted(page->path) + ": it holds " + std::to_string(read) +
                                         " bytes, not the " + std::to_string(claim) + " its header claims"};
      return true;
    }
    page->room = admission.Grow(page->room, bytes.size());
    page->bytes = std::move(bytes);
    return true;
  }
}

bool ArchivePages::Ended(PageAdmission& admission, SourcePage* page) {
  // An archive without a single entry or record is told, unless the file is empty: a
  // file of zeros (what a crash leaves) reads as an empty tar file.
  const ArchiveReader::FirstBytes first = reader_->First();
  if (items_ > 0 || told_ || first.size == 0) {
    CloseArchive();
    return false;
  }
  std::string why = "it holds no file or record";
  if (first.leading_zeros == first.size) {
    why += first.whole ? ", and its " + std::to_string(first.size) + " bytes are all zeros"
                       : ", and its first " + std::to_string(first.size) + " bytes are zeros";
  } else if (first.leading_zeros > 0) {
    why += ", and it begins with " + std::to_string(first.leading_zeros) + " zero bytes";
  }
  const std::string& archive = archives_[archive_index_];
  Unread(admission, page, archive, "cannot read archive " + Quoted(archive) + ": " + why, false);
  CloseArchive();
  return true;
}

bool ArchivePages::NextRecord(PageAdmission& admission, SourcePage* page) {
  const std::string& archive = archives_[archive_index_];
  for (;;) {
    WarcReader::Record record;
    std::optional<ArchiveDamage> damage;
    if (!warc_->NextRecord(&record, &damage)) {
      if (!damage) return Ended(admission, page);
      // Bytes that are no record at the very start: no WARC, nor a zip or tar file.
      const std::string reason = items_ == 0 && !told_ && damage->reason.starts_with("no WARC record at byte 0")
                                     ? "it is no WARC, zip or tar file"
                                     : WithEnd(damage->reason, damage->fatal);
      Unread(admission, page, archive, "cannot read archive " + Quoted(archive) + ": " + reason, false);
      // Gzip data lost between records: the records after it are read.
      if (damage->fatal) CloseArchive();
      return true;
    }
    ++items_;
    const std::string type = record.type;
    if (type == "warcinfo" || type == "metadata" || type == "request" || type == "revisit") {
      // What a crawler writes beside the pages: about the crawl, the requests it sent, and
      // pages it saw again unchanged (counted once, where they were first seen).
      const std::string name =
          archive + "!" + (record.target_uri.empty() ? "record at byte " + std::to_string(record.offset) : record.target_uri);
      const NotPageKind kind = type == "request"   ? NotPageKind::kRequest
                               : type == "revisit" ? NotPageKind::kRevisit
                                                   : NotPageKind::kCrawlRecord;
      PassNotPage(admission, page, name, kind, "a " + type + " record");
      return true;
    }
    // A conversion is the text of a page another record holds (a WET file's records).
    const bool conversion = type == "conversion" && IsPlainTextMediaType(record.content_type);
    if (type != "response" && type != "resource" && !conversion) continue;
    if (warc_masks_ && !masks_.Matches(FileNamePart(record.target_uri))) continue;
    std::string path = archive + "!" + record.target_uri;
    if (type == "resource" && !IsWebUri(record.target_uri)) {
      // The crawler's own files (its log, its arguments), named by a URI of its own.
      PassNotPage(admission, page, path, NotPageKind::kCrawlRecord, "a resource of the crawler, not of the web");
      return true;
    }
    // A response holds an HTTP message, unless its own Content-Type says otherwise.
    const bool http =
        type == "response" && (IsHttpMediaType(record.content_type) || record.content_type.empty());
    HttpHead head;
    if (http) {
      std::string head_bytes;
      if (!warc_->ReadHead(kMaxHttpHeadBytes, &head_bytes, &damage)) {
        Unread(admission, page, path, "cannot read page " + Quoted(path) + ": " + WithEnd(damage->reason, damage->fatal),
             true);
        if (damage->fatal) CloseArchive();
        return true;
      }
      if (!ParseHttpHead(head_bytes, &head)) {
        Unread(admission, page, path, "cannot read page " + Quoted(path) + ": it holds no HTTP response", true);
        return true;
      }
      if (head.status < 200 || head.status > 299) {
        // A redirect, an error page, or no status: not the page its URI names.
        PassNotPage(admission, page, path, NotPageKind::kResponseNot2xx,
                    head.status == 0 ? "an HTTP response without a status" : "an HTTP " + std::to_string(head.status) + " response");
        return true;
      }
      if (!IsPageMediaType(head.content_type)) continue;
      page->text_kind = IsPlainTextMediaType(head.content_type) ? TextKind::kPlain : TextKind::kMarkup;
    } else if (!IsPageMediaType(record.content_type)) {
      continue;
    } else {
      page->text_kind = IsPlainTextMediaType(record.content_type) ? TextKind::kPlain : TextKind::kMarkup;
    }
    if (record.segmented) {
      Unread(admission, page, path,
           "cannot read page " + Quoted(path) + ": its content is split over several records, which is not read", true);
      return true;
    }
    page->path = std::move(path);
    page->charset = header_fields::CharsetParameter(http ? head.content_type : record.content_type).value_or("");
    const uint64_t size = warc_->Left();
    // The Content-Length is only a claim: a page is too large when its bytes are there,
    // and a record cut short is told as such, however much it claims.
    const bool keep = size <= kMaxReadBytes;
    Admit(admission, page, keep ? size : 0);
    std::string bytes;
    if (!warc_->Read(keep ? size : kMaxReadBytes + 1, keep ? &bytes : nullptr, &damage)) {
      page->unread = PassedOver{true, "cannot read page " + Quoted(page->path) + ": " +
                                         WithEnd(damage->reason, damage->fatal)};
      if (damage->fatal) CloseArchive();
      return true;
    }
    if (!keep) {
      page->failure = TooLarge(page->path);
      return true;
    }
    if (http) {
      bool too_large = false;
      std::string reason;
      if (!DecodeHttpBody(head, &bytes, kMaxReadBytes, &too_large, &reason)) {
        if (too_large) {
          page->failure = TooLarge(page->path);
        } else {
          page->unread = PassedOver{true, "cannot read page " + Quoted(page->path) + ": " + reason};
        }
        return true;
      }
    }
    page->room = admission.Grow(page->room, bytes.size());
    page->bytes = std::move(bytes);
    return true;
  }
}

}  // namespace keyw
