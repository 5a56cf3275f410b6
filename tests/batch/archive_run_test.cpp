// Pages read from archives (--archive): zip and tar.gz files of a tree give the
// folder's report, a WARC's page records are found, unpacked and named by their URIs
// (plain and with a gzip member per record alike), for any --jobs and through parts; and
// what cannot be read is told and left out (exit 3): damaged gzip data with what comes
// after it still read, sizes that headers claim but the bytes do not bear out, memory
// that runs out, files of zeros. The fixtures are made here, with libarchive's writer
// and zlib.
#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "sources/http_body.h"
#include "sources/warc.h"
#include "platform/byte_coding.h"
#include "platform/file_reading.h"
#include "tests/batch/batch_test_support.h"
#include "tests/support/deflated.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The constructor lets a test write an entry as a short brace list: two values make a file, a
// third makes a folder, and a fourth turns it into a link, as in {"l.htm", "", false, "a.htm"}.
// WriteArchive looks at folder before symlink, so an entry with both set is written as a folder.
struct ArchiveEntry {
  ArchiveEntry(std::string entry_path, std::string entry_bytes, bool is_folder = false, std::string link = "")
      : path(std::move(entry_path)), bytes(std::move(entry_bytes)), folder(is_folder), symlink(std::move(link)) {}
  std::string path;
  std::string bytes;
  bool folder = false;
  std::string symlink;  // a link to this target instead of a file
};

// Writes an archive of the entries, in their order: "zip", "stored.zip" (its texts as
// they are), "tar" or "tar.gz".
void WriteArchive(const std::string& target, const std::string& kind, const std::vector<ArchiveEntry>& entries) {
  archive* writer = archive_write_new();
  // Both "zip" and "stored.zip" end this way, so they share the format and differ in the
  // compression option alone. Other kinds become a tar, and of those just "tar.gz" gets the gzip
  // filter; a misspelt kind would quietly give a plain tar.
  if (kind.ends_with("zip")) {
    archive_write_set_format_zip(writer);
    if (kind == "stored.zip") archive_write_set_format_option(writer, "zip", "compression", "store");
  } else {
    // The restricted pax format writes plain ustar headers unless an entry needs more. TarClaiming
    // relies on that when it looks for a name at the start of a 512-byte block and patches the
    // fields at their fixed offsets.
    archive_write_set_format_pax_restricted(writer);
    if (kind == "tar.gz") archive_write_add_filter_gzip(writer);
  }
  // A failed ASSERT_EQ returns from this helper alone, which is why the helper is void; the
  // calling test goes on and fails later at what it reads.
  ASSERT_EQ(archive_write_open_filename(writer, target.c_str()), ARCHIVE_OK) << archive_error_string(writer);
  for (const ArchiveEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    if (e.folder) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (!e.symlink.empty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.symlink.c_str());
      archive_entry_set_perm(entry, 0777);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      // The size has to be set before archive_write_header, because a tar header stands in front
      // of its data and tells how many bytes follow it.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
    }
    archive_write_header(writer, entry);
    // Folders, links and empty files consist of their header alone, so no data call is made for
    // them.
    if (!e.bytes.empty()) archive_write_data(writer, e.bytes.data(), e.bytes.size());
    archive_entry_free(entry);
  }
  // Closing writes what ends the archive (a tar's zero blocks, a zip's central directory) and
  // flushes the gzip filter. The tests read the file right after this function returns, so it must
  // be complete by then.
  archive_write_close(writer);
  archive_write_free(writer);
}

// Puts the body into HTTP's chunked coding, with an extension on each size line and a trailer
// field at the end, which a decoder has to skip. A body of 10 bytes in chunks of 7 becomes pieces
// of "7;ext=1" and "3;ext=1", then the closing zero chunk. The chunk size must not be 0, or the
// loop would not move on.
std::string Chunked(std::string_view body, size_t chunk) {
  std::string out;
  for (size_t at = 0; at < body.size(); at += chunk) {
    const std::string_view piece = body.substr(at, chunk);
    // Room for the longest line: 16 hex digits of a 64-bit size, the 8 characters after them and
    // the terminating null make 25.
    char size[32];
    std::snprintf(size, sizeof size, "%zx;ext=1\r\n", piece.size());
    out += size;
    out += piece;
    out += "\r\n";
  }
  return out + "0\r\nX-Trailer: y\r\n\r\n";
}

// Builds one WARC record. Content-Length counts the block alone, not the two line breaks that
// close the record, so a reader has to step over those by itself. An empty uri leaves the target
// header out, as the warcinfo records here need.
std::string WarcRecord(std::string_view type, std::string_view uri, std::string_view content_type,
                       std::string_view block) {
  std::string record = "WARC/1.0\r\nWARC-Type: " + std::string(type) + "\r\n";
  if (!uri.empty()) record += "WARC-Target-URI: " + std::string(uri) + "\r\n";
  record += "Content-Type: " + std::string(content_type) + "\r\nContent-Length: " + std::to_string(block.size()) +
            "\r\n\r\n" + std::string(block) + "\r\n\r\n";
  return record;
}

// The caller ends each header with its own line break; what is added here is the empty line
// between the headers and the body.
std::string HttpResponse(std::string_view headers, std::string_view body) {
  return "HTTP/1.1 200 OK\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

// The counts decide where a word shows up in the expected reports. alpha (12 times) and beta (11)
// also reach the last line, the one for the whole run, while gamma (5), delta (6) and plain (4)
// stand in their page's line alone. Changing a count can therefore change kCrawlReport and the
// other literal reports.
const std::string kPageA = "<p>" + Repeat("alpha", 12) + Repeat("gamma", 5) + "</p>";
const std::string kPageB = "<b>" + Repeat("beta", 11) + "</b>";
const std::string kPageC = "<i>" + Repeat("delta", 6) + "</i>";
const std::string kText = "<p>" + Repeat("plain", 4) + "</p>";

// The records of a small crawl, each one string: the pages among them are, in order,
// a.html (chunked), b.htm (gzip), the resource c.txt and the folder URI "d/".
std::vector<std::string> CrawlRecords() {
  // Tests address these records by index: 2 is a.html, 3 is b.htm and 5 is c.txt, so a record
  // added before them breaks those tests. The URI of b.htm stands in angle brackets, which must
  // not reach the page's name, and the image carries markup with 20 times alpha, which would show
  // in the report if images were read.
  return {
      WarcRecord("warcinfo", "", "application/warc-fields", "software: test\r\n"),
      WarcRecord("request", "http://example.org/a.html", "application/http; msgtype=request",
                 "GET /a.html HTTP/1.1\r\n\r\n"),
      WarcRecord("response", "http://example.org/a.html", "application/http; msgtype=response",
                 HttpResponse("Content-Type: text/html; charset=utf-8\r\nTransfer-Encoding: chunked\r\n",
                              Chunked(kPageA, 7))),
      WarcRecord("response", "<http://example.org/x/b.htm>", "application/http;msgtype=response",
                 HttpResponse("content-type: TEXT/HTML\r\nContent-Encoding: gzip\r\n", Deflated(kPageB))),
      WarcRecord("response", "http://example.org/logo.png", "application/http; msgtype=response",
                 HttpResponse("Content-Type: image/png\r\n", "\x89PNG<p>" + Repeat("alpha", 20))),
      WarcRecord("resource", "file:///notes/c.txt", "text/plain", kText),
      WarcRecord("response", "http://example.org/d/", "application/http; msgtype=response",
                 HttpResponse("Content-Type: application/xhtml+xml\r\nContent-Encoding: deflate\r\n",
                              Deflated(kPageC, -15))),
      WarcRecord("metadata", "http://example.org/d/", "application/warc-fields", "outlink: x\r\n"),
  };
}

// One line per page in the order of the records, named by the last segment of its URI. The URI
// ending in "d/" has an empty last segment, so the line for delta starts right at the separator.
constexpr std::string_view kCrawlReport =
    "a.html**=|=**,alpha,gamma\r\n"
    "b.htm**=|=**,beta\r\n"
    "c.txt**=|=**,plain\r\n"
    "**=|=**,delta\r\n"
    "\r\n\r\n\r\n"
    ",alpha,beta\r\n";

// Serves for records and for gzip members alike, since both formats allow simple concatenation: a
// WARC file is its records in a row, and a gzip file may hold several members.
std::string Joined(const std::vector<std::string>& records) {
  std::string all;
  for (const std::string& record : records) all += record;
  return all;
}

// GoogleTest makes a new fixture object for each test, so tree_ starts as a new folder every time
// and file names such as crawl.warc can be used again in other tests.
class ArchiveRun : public ::testing::Test {
 protected:
  BatchResult Run(std::vector<std::string> args) { return RunBatchCommand(args); }

  TempFolder tree_;
};

// The run over the plain folder is the yardstick: the same bytes are written as files and as
// archive entries in the same order, so both archives must give its report byte for byte, whether
// one job reads them or three.
TEST_F(ArchiveRun, ZipAndTarGzOfATreeGiveTheFoldersReportForAnyJobs) {
  // One file per folder level, so that the folder's order of finding is fixed; a file
  // that no mask takes and an empty file.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"site/a.htm", kPageA}, {"site/sub/b.html", kPageB}, {"site/sub/deeper/c.txt", kText},
      {"site/sub/deeper/deepest/skip.css", kPageA}, {"site/sub/deeper/deepest/further/e.htm", ""}};
  std::vector<ArchiveEntry> entries;
  for (const auto& [path, bytes] : files) {
    tree_.Write(path, bytes);
    entries.push_back({path, bytes});
  }
  // The folder's own entry goes second, between a.htm and sub/b.html, to show that a folder in the
  // middle of an archive neither becomes a page nor upsets the order of those after it.
  entries.insert(entries.begin() + 1, ArchiveEntry{"site/sub/", "", true});
  WriteArchive(tree_ / "site.zip", "zip", entries);
  WriteArchive(tree_ / "site.tar.gz", "tar.gz", entries);

  const BatchResult folder = Run({"--output", "-", "--json", tree_ / "folder.json", tree_ / "site"});
  ASSERT_EQ(folder.exit_code, kBatchDone) << folder.err;
  // Pins the start of the yardstick itself. Without this, a folder run that found nothing would
  // equal an archive run that found nothing, and the comparisons below would pass.
  ASSERT_THAT(folder.out, ::testing::StartsWith("a.htm**=|=**,alpha,gamma\r\nb.html**=|=**,beta\r\n"));
  for (const char* archive : {"site.zip", "site.tar.gz"}) {
    for (const char* jobs : {"1", "3"}) {
      SCOPED_TRACE(std::string(archive) + " --jobs " + jobs);
      const BatchResult run =
          Run({"--archive", "--jobs", jobs, "--output", "-", "--json", tree_ / "archive.json", tree_ / archive});
      EXPECT_EQ(run.exit_code, kBatchDone) << run.err;
      EXPECT_EQ(run.out, folder.out);
      // A page in an archive is named by the archive's path, "!/" and the entry's path; the
      // report's lines hold just the last part, so the full name is looked for in the JSON.
      EXPECT_THAT(tree_.Read("archive.json"), HasSubstr(tree_ / archive + "!/site/sub/deeper/c.txt"));
    }
  }
}

// --content main reads an archive's pages as it reads a folder's: the main text of each.
TEST_F(ArchiveRun, MainTextOfAnArchivesPagesIsTheFoldersMainText) {
  // The navigation is made of links and the footer stands outside the article, so "navword" is in
  // the page's visible text but not in its main text.
  std::string page = "<body><nav><a href=\"/\">navword</a> <a href=\"/x\">navword</a></nav><article>";
  for (int i = 0; i < 4; ++i) page += "<p>" + Repeat("alpha", 12) + ", with a comma, " + Repeat("gamma", 5) + "</p>";
  page += "</article><footer>footword</footer></body>";
  const std::vector<ArchiveEntry> entries = {{"site/a.htm", page}, {"site/sub/c.txt", kText}};
  for (const ArchiveEntry& entry : entries) tree_.Write(entry.path, entry.bytes);
  WriteArchive(tree_ / "site.tar.gz", "tar.gz", entries);
  // "--corpus -" sends the corpus table to standard output while the report goes to a file, so
  // run.out below is the table and not the report.
  const std::vector<std::string> main = {"--words", "visible", "--content", "main", "--corpus", "-"};
  std::vector<std::string> from_folder = {"--output", tree_ / "folder.txt", "--sort", tree_ / "site"};
  from_folder.insert(from_folder.begin(), main.begin(), main.end());
  const BatchResult folder = Run(from_folder);
  ASSERT_EQ(folder.exit_code, kBatchDone) << folder.err;
  // Four paragraphs with 12 times alpha make 48 uses, in 1 page.
  EXPECT_THAT(folder.out, HasSubstr("\nalpha\t48\t1\t"));
  EXPECT_THAT(folder.out, ::testing::Not(HasSubstr("navword")));
  std::vector<std::string> from_archive = {"--output", tree_ / "archive.txt", "--archive", tree_ / "site.tar.gz"};
  from_archive.insert(from_archive.begin(), main.begin(), main.end());
  const BatchResult archive = Run(from_archive);
  EXPECT_EQ(archive.exit_code, kBatchDone) << archive.err;
  EXPECT_EQ(archive.out, folder.out);
}

TEST_F(ArchiveRun, WarcPagesAreFoundUnpackedAndNamedByTheirUris) {
  const std::vector<std::string> records = CrawlRecords();
  tree_.Write("crawl.warc", Joined(records));
  std::string gzipped;
  // Each record becomes a gzip member of its own, the usual layout of a .warc.gz, which lets a
  // reader start again at the next member.
  for (const std::string& record : records) gzipped += Deflated(record);
  tree_.Write("crawl.warc.gz", gzipped);

  for (const char* archive : {"crawl.warc", "crawl.warc.gz"}) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(archive) + " --jobs " + jobs);
      const BatchResult run = Run({"--archive", "--jobs", jobs, "--output", "-", "--tsv", tree_ / "rows.tsv",
                                   tree_ / archive});
      EXPECT_EQ(run.exit_code, kBatchDone) << run.err;
      EXPECT_EQ(run.out, kCrawlReport);
      // The request, the image and the crawl's own records are passed over silently here; naming
      // them takes --verbose.
      EXPECT_EQ(run.err, "");
      // The record gives this URI in angle brackets; the name in the table has none.
      EXPECT_THAT(tree_.Read("rows.tsv"), HasSubstr(tree_ / archive + "!http://example.org/x/b.htm\t"));
    }
  }
  // Masks given explicitly take the records by their URIs' last segments.
  const BatchResult masked = Run({"--archive", "--masks", "*.htm", "--output", "-", tree_ / "crawl.warc"});
  EXPECT_EQ(masked.exit_code, kBatchDone) << masked.err;
  // The mask "*.htm" takes b.htm but not a.html, c.txt or the page with the empty name, so a
  // single page line is left and beta alone reaches the last line.
  EXPECT_EQ(masked.out, "b.htm**=|=**,beta\r\n\r\n\r\n\r\n,beta\r\n");
}

// What a crawler writes beside the pages (its own records, requests, revisits, redirects
// and error pages) is passed over without a loss: counted by kind in the JSON account,
// named with --verbose, the same through parts and a merge. A record's media type, not
// its URI, says whether it is markup or plain text, and a WET file's conversion records
// are plain-text pages.
TEST_F(ArchiveRun, RecordsThatHoldNoPageArePassedOverCountedAndNamedWhenAsked) {
  // HttpResponse has a fixed status of 200, so this builds its own head to make the 404 and 301
  // responses as well.
  auto response = [](std::string_view uri, std::string_view status, std::string_view type, std::string_view body) {
    return WarcRecord("response", uri, "application/http; msgtype=response",
                      "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: " + std::string(type) + "\r\n\r\n" +
                          std::string(body));
  };
  const std::vector<std::string> records = {
      WarcRecord("warcinfo", "", "application/warc-fields", "software: crawler\r\n"),
      WarcRecord("request", "http://example.org/a.html", "application/http; msgtype=request", "GET /a.html HTTP/1.1\r\n\r\n"),
      response("http://example.org/a.html", "200 OK", "text/html", kPageA),
      response("http://example.org/robots.txt", "404 Not Found", "text/html", "<p>File not found</p>"),
      response("http://example.org/old", "301 Moved Permanently", "text/html", "<a href=a.html>moved</a>"),
      WarcRecord("revisit", "http://example.org/a.html", "application/http; msgtype=response", "HTTP/1.1 200 OK\r\n\r\n"),
      WarcRecord("resource", "metadata://crawler.example/log", "text/plain", "fetched a.html\r\n"),
      response("http://example.org/notes.txt", "200 OK", "text/html", "<p>tagged words</p><script>hidden()</script>"),
      response("http://example.org/README", "200 OK", "text/plain", "x < y plain"),
      WarcRecord("conversion", "http://example.org/b.html", "text/plain", "converted text"),
  };
  tree_.Write("crawl.warc", Joined(records));
  const std::string archive = tree_ / "crawl.warc";
  // Ten records, four of them pages. The other six are one request, one revisit, the 404 and the
  // 301, and two crawl records: the warcinfo and the resource whose URI starts with "metadata:",
  // which is passed over although its type is text/plain.
  const std::string not_pages =
      "\"not_pages\": {\"requests\": 1, \"revisits\": 1, \"responses_not_2xx\": 2, \"crawl_records\": 2}";
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const BatchResult run = Run({"--archive", "--jobs", jobs, "--words", "visible", "--json", tree_ / "run.json",
                                 "--corpus", tree_ / "run.tsv", archive});
    ASSERT_EQ(run.exit_code, kBatchDone) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string json = tree_.Read("run.json");
    EXPECT_THAT(json, HasSubstr(not_pages));
    for (const char* page : {"a.html", "notes.txt", "README", "b.html"}) {
      // The closing quote makes sure that the name ends here and is not the start of a longer one.
      EXPECT_THAT(json, HasSubstr("crawl.warc!http://example.org/" + std::string(page) + "\""));
    }
    for (const char* not_page : {"robots.txt", "/old", "metadata:"}) EXPECT_THAT(json, Not(HasSubstr(not_page)));
    const std::string corpus = tree_.Read("run.tsv");
    // The line break before and the tab after make these whole words of the table: "\np\t" does
    // not match the row of "plain". README is text/plain, so the "<" in it opens no tag and "y"
    // counts as a word.
    for (const char* word : {"\ntagged\t", "\ny\t", "\nplain\t", "\nconverted\t"}) {
      EXPECT_THAT(corpus, HasSubstr(word));
    }
    // "hidden" and "p" would appear if notes.txt were taken for plain text because of its URI,
    // though its type is text/html. "found" and "moved" come from the texts of the 404 and the
    // 301.
    for (const char* word : {"\nhidden\t", "\np\t", "\nfound\t", "\nmoved\t"}) EXPECT_THAT(corpus, Not(HasSubstr(word)));
  }
  const BatchResult verbose = Run({"--archive", "--verbose", "--json", tree_ / "v.json", archive});
  ASSERT_EQ(verbose.exit_code, kBatchDone) << verbose.err;
  // A warcinfo record has no target URI, so it is named by the byte at which it begins.
  EXPECT_THAT(verbose.err, HasSubstr("passed over \"" + archive + "!record at byte 0\": a warcinfo record, no page\n"));
  EXPECT_THAT(verbose.err,
              HasSubstr("passed over \"" + archive + "!http://example.org/robots.txt\": an HTTP 404 response, no page\n"));
  EXPECT_THAT(verbose.err, HasSubstr("passed over 6 archive records that hold no page: 1 request, 1 revisit, "
                                     "2 responses not 2xx, 2 crawl records\n"));

  // The part is made without --words, just as v.json was, since the merged JSON is compared with
  // v.json byte for byte. The counts of passed-over records therefore have to travel in the part
  // file: the merge is given no archive to count them from.
  ASSERT_EQ(Run({"--archive", "--part", tree_ / "1.part", archive}).exit_code, kBatchDone);
  const BatchResult merged = RunBatchCommand(
      {"merge", "--verbose", "--output", tree_ / "m.txt", "--json", tree_ / "merged.json", tree_ / "1.part"});
  ASSERT_EQ(merged.exit_code, kBatchDone) << merged.err;
  EXPECT_EQ(tree_.Read("merged.json"), tree_.Read("v.json"));
  EXPECT_THAT(merged.err, HasSubstr("passed over 6 archive records"));
}

TEST_F(ArchiveRun, ArchivesThroughPartsMergeIntoOneRunsOutputs) {
  tree_.Write("crawl.warc", Joined(CrawlRecords()));
  WriteArchive(tree_ / "site.tar.gz", "tar.gz", {{"a.htm", kPageA}, {"b/b.html", kPageB}});
  // Gives one set of five output options per prefix, so the whole run and the merge write the same
  // kinds of files under different names and can be compared extension by extension.
  auto outputs = [&](const std::string& prefix) {
    return std::vector<std::string>{"--output", tree_ / (prefix + ".txt"), "--json", tree_ / (prefix + ".json"),
                                    "--corpus", tree_ / (prefix + ".corpus"), "--tsv", tree_ / (prefix + ".tsv"),
                                    "--html", tree_ / (prefix + ".html")};
  };
  std::vector<std::string> whole = outputs("whole");
  whole.insert(whole.end(), {"--archive", tree_ / "crawl.warc", tree_ / "site.tar.gz"});
  ASSERT_EQ(Run(whole).exit_code, kBatchDone);
  // The list names the archives, FOLDER names the run as the operands did.
  tree_.Write("one.lst", tree_ / "crawl.warc" + "\n");
  tree_.Write("two.lst", tree_ / "site.tar.gz" + "\n");
  // Both part runs get this same text as their operand, the two paths with a space between them,
  // though each one reads just the archive in its list.
  const std::string folder = tree_ / "crawl.warc" + " " + tree_ / "site.tar.gz";
  ASSERT_EQ(Run({"--archive", "--files-from", tree_ / "one.lst", "--part", tree_ / "1.part", folder}).exit_code,
            kBatchDone);
  ASSERT_EQ(Run({"--archive", "--files-from", tree_ / "two.lst", "--part", tree_ / "2.part", folder}).exit_code,
            kBatchDone);
  std::vector<std::string> merge = {"merge"};
  for (const std::string& arg : outputs("merged")) merge.push_back(arg);
  // The parts are passed in the order of the whole run's operands, crawl.warc first; the outputs
  // list pages in that order and are compared byte for byte.
  merge.insert(merge.end(), {tree_ / "1.part", tree_ / "2.part"});
  ASSERT_EQ(Run(merge).exit_code, kBatchDone);
  for (const char* extension : {".txt", ".json", ".corpus", ".tsv", ".html"}) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(tree_.Read(std::string("whole") + extension), tree_.Read(std::string("merged") + extension));
  }
}

TEST_F(ArchiveRun, DamageIsToldAndLeftOutInOrderWithExit3) {
  std::vector<std::string> records = CrawlRecords();
  // A broken chunk in a.html, then b.htm whole, then a record cut short.
  records[2] = WarcRecord("response", "http://example.org/a.html", "application/http",
                          HttpResponse("Content-Type: text/html\r\nTransfer-Encoding: chunked\r\n", "zz\r\nx\r\n"));
  const std::string last = WarcRecord("resource", "http://example.org/cut.html", "text/html", kPageA);
  // A record ends with 4 bytes of line breaks, so taking 20 bytes off also removes the last 16
  // bytes of the page. Taking off 4 or fewer would leave the block whole.
  tree_.Write("cut.warc", records[2] + records[3] + last.substr(0, last.size() - 20));
  tree_.Write("notes.txt", "just some text\n");
  WriteArchive(tree_ / "links.zip", "zip", {{"a.htm", kPageA}, {"l.htm", "", false, "a.htm"}});
  // Letters that gzip cannot make much smaller, so that half the file ends inside a.htm.
  std::string noise;
  // A linear congruential generator with a fixed start, so the bytes are the same in each run. The
  // low bits of such a generator repeat after a short while, hence the shift by 16 before a letter
  // is chosen; the overflow of the unsigned product is defined and wanted.
  for (uint32_t x = 1; noise.size() < 200000;) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>('a' + (x >> 16) % 26);
  }
  // a.htm comes first and is by far the larger entry, so the cut falls inside it and b.htm is lost
  // as well. The message for a.htm covers that with "nothing after it can be read".
  WriteArchive(tree_ / "whole.tar.gz", "tar.gz", {{"a.htm", kPageA + noise}, {"b.htm", kPageB}});
  const std::string whole = tree_.Read("whole.tar.gz");
  tree_.Write("cut.tar.gz", whole.substr(0, whole.size() / 2));

  const BatchResult run = Run({"--archive", "--jobs", "2", "--output", "-", tree_ / "cut.warc", tree_ / "notes.txt",
                               tree_ / "missing.zip", tree_ / "links.zip", tree_ / "cut.tar.gz"});
  EXPECT_EQ(run.exit_code, kBatchInputLeftOut);
  // The a.htm line comes from links.zip, not from the damaged tar.gz. The last line follows the
  // order of the pages, which is why beta stands before alpha here and after it in kCrawlReport.
  EXPECT_EQ(run.out,
            "b.htm**=|=**,beta\r\n"
            "a.htm**=|=**,alpha,gamma\r\n"
            "\r\n\r\n\r\n"
            ",beta,alpha\r\n");
  const std::string cut = tree_ / "cut.warc";
  // With two jobs the messages still have to come in the order of the operands. Six losses are
  // told but four counted: the count takes in the pages a.html, cut.html, l.htm and a.htm, and not
  // the two archives that could not be read at all.
  EXPECT_EQ(run.err,
            "keyw-batch: cannot read page \"" + cut + "!http://example.org/a.html\": its chunked transfer coding is broken\n"
            "keyw-batch: cannot read page \"" + cut + "!http://example.org/cut.html\": the WARC record is truncated; "
            "nothing after it can be read\n"
            "keyw-batch: cannot read archive \"" + tree_ / "notes.txt" + "\": it is no WARC, zip or tar file\n"
            "keyw-batch: cannot read archive \"" + tree_ / "missing.zip" + "\": Cannot open file \"" +
            tree_ / "missing.zip" + "\". No such file or directory\n"
            "keyw-batch: cannot read page \"" + tree_ / "links.zip" + "!/l.htm\": a link inside the archive (to \"a.htm\") "
            "is not followed\n"
            "keyw-batch: cannot read page \"" + tree_ / "cut.tar.gz" + "!/a.htm\": truncated gzip input; nothing after it "
            "can be read\n"
            "keyw-batch: done, 4 files left out\n");
}

// Some of libarchive's reasons end with a line break of their own; a message is one line.
TEST_F(ArchiveRun, LibarchivesReasonIsOneLineOfItsMessage) {
  WriteArchive(tree_ / "sized.zip", "zip", {{"a.htm", kPageA}, {"b.htm", kPageB}});
  std::string zip = tree_.Read("sized.zip");
  // a.htm's size 5 bytes more than it holds, wherever the zip tells it: its local header
  // (0 when a descriptor after the data tells it), that descriptor, the central directory.
  std::string size;
  PutFixed32(size, static_cast<uint32_t>(kPageA.size() + 5));
  // Each offset is that of the uncompressed size, counted from its signature: 22 in the local
  // header, 12 in the data descriptor and 24 in the central directory. All the copies that hold
  // the size have to be changed alike, so that they agree with each other and differ from the data
  // alone.
  for (const auto& [signature, at] :
       {std::pair("PK\x03\x04", 22), std::pair("PK\x07\x08", 12), std::pair("PK\x01\x02", 24)}) {
    // The first match belongs to a.htm, the first entry written, so b.htm keeps its right size and
    // is still readable.
    const size_t found = zip.find(signature);
    // Skips a place that does not exist in this zip or does not hold the size, such as a local
    // header with 0 there.
    if (found == std::string::npos || DecodeFixed32(zip.data() + found + at) != kPageA.size()) continue;
    zip.replace(found + at, 4, size);
  }
  tree_.Write("sized.zip", zip);
  const BatchResult run = Run({"--archive", "--output", "-", tree_ / "sized.zip"});
  EXPECT_EQ(run.exit_code, kBatchInputLeftOut);
  EXPECT_EQ(run.err, "keyw-batch: cannot read page \"" + tree_ / "sized.zip" +
                         "!/a.htm\": ZIP uncompressed data is wrong size (read " + std::to_string(kPageA.size()) +
                         ", expected " + std::to_string(kPageA.size() + 5) + ")\nkeyw-batch: done, 1 file left out\n");
}

// Any cut or damaged byte of a WARC.gz, plain or gzip per record, ends in a report and
// the loss told (exit 0 or 3), never in a crash, a hang or a failure.
TEST_F(ArchiveRun, EveryTruncationAndDamagedByteOfAWarcIsToldOrHarmless) {
  // The cut file and the damaged file are read in one run, so a loss in the first must not keep
  // the second from being handled. Steps of 5 bytes keep the number of runs down while still
  // reaching headers, sizes and compressed data.
  const std::vector<std::string> records = CrawlRecords();
  std::string gzipped;
  for (const std::string& record : records) gzipped += Deflated(record);
  for (const std::string& whole : {Joined(records), gzipped}) {
    for (size_t at = 0; at < whole.size(); at += 5) {
      SCOPED_TRACE("byte " + std::to_string(at) + " of " + std::to_string(whole.size()));
      tree_.Write("cut.warc", whole.substr(0, at));
      std::string damaged = whole;
      // XOR with a value other than 0 changes the byte whatever it was, so the damaged file
      // differs from the whole one in each round.
      damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
      tree_.Write("damaged.warc", damaged);
      const BatchResult run =
          Run({"--archive", "--jobs", "2", "--output", "-", tree_ / "cut.warc", tree_ / "damaged.warc"});
      EXPECT_TRUE(run.exit_code == kBatchDone || run.exit_code == kBatchInputLeftOut) << run.err;
      // Checks both directions: exit code 3 without a message fails, and so does a message with
      // exit code 0. A cut at the very start or between two records loses nothing that a reader
      // could notice, so exit code 0 is allowed there.
      EXPECT_EQ(run.exit_code == kBatchInputLeftOut, run.err.find("cannot read ") != std::string::npos) << run.err;
    }
  }
}

// Where each string of parts begins when they are joined.
std::vector<size_t> Starts(const std::vector<std::string>& parts) {
  // The result has one element more than parts, the total length, so part i covers bytes starts[i]
  // to starts[i + 1] - 1 for the last part too. For "ab" and "cde" it is 0, 2, 5.
  std::vector<size_t> starts;
  size_t at = 0;
  for (const std::string& part : parts) {
    starts.push_back(at);
    at += part.size();
  }
  starts.push_back(at);
  return starts;
}

void PutLittleEndian(std::string* out, uint64_t value, int bytes) {
  // Lowest byte first, as zip fields are stored: 10 in 2 bytes becomes 0A 00. The count must not
  // exceed 8, because shifting a 64-bit value by 64 or more is undefined.
  for (int i = 0; i < bytes; ++i) *out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A tar file of a.htm and big.htm whose header claims `claim` bytes, though it holds
// only its few.
std::string TarClaiming(const TempFolder& tree, uint64_t claim) {
  WriteArchive(tree / "claim-source.tar", "tar", {{"a.htm", kPageA}, {"big.htm", "<p>cut</p>"}});
  std::string tar = tree.Read("claim-source.tar");
  // Tar headers start at multiples of 512, so the search goes block by block. The null is part of
  // the comparison, so that a longer name with the same beginning does not match; the loop has no
  // other end than finding the entry just written.
  size_t header = 0;
  while (tar.compare(header, 8, std::string("big.htm\0", 8)) != 0) header += 512;
  // The size field is 11 octal digits and a null, enough for sizes below 8 GiB. A claim of
  // 1610612736 is written as 14000000000.
  char size[12];
  std::snprintf(size, sizeof size, "%011llo", static_cast<unsigned long long>(claim));
  tar.replace(header + 124, 12, std::string(size, 11) + '\0');
  // The header's checksum is taken with its own 8 bytes counted as spaces, so they are blanked
  // first. This has to follow the change of the size: with the old sum the header itself would be
  // rejected and the claimed size would not be tried.
  tar.replace(header + 148, 8, 8, ' ');
  unsigned sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(tar[header + i]);
  char checksum[8];
  // Six octal digits are enough, since 512 bytes of 255 add up to 130560, which is 377000 in
  // octal. A null and a space fill the field.
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  tar.replace(header + 148, 8, std::string(checksum, 6) + '\0' + ' ');
  return tar;
}

// A zip file read as a stream: a.htm, then big.htm whose header claims `claim` bytes.
std::string ZipClaiming(uint32_t claim) {
  std::string zip;
  // The size is passed apart from the text, so that a header can claim more than follows it. No
  // central directory is written, which leaves the local headers as the sole source for a reader.
  auto entry = [&](const std::string& name, const std::string& text, uint32_t size) {
    zip += "PK\x03\x04";
    PutLittleEndian(&zip, 10, 2);  // the version needed
    PutLittleEndian(&zip, 0, 2);   // flags
    PutLittleEndian(&zip, 0, 2);   // stored
    PutLittleEndian(&zip, 0, 4);   // time and date
    PutLittleEndian(&zip, crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())), 4);
    // The compressed size and then the uncompressed one; they are equal because the entry is
    // stored.
    PutLittleEndian(&zip, size, 4);
    PutLittleEndian(&zip, size, 4);
    PutLittleEndian(&zip, name.size(), 2);
    PutLittleEndian(&zip, 0, 2);
    zip += name + text;
  };
  // This entry is honest, so the tests can check that the page before the damage is still read.
  entry("a.htm", kPageA, static_cast<uint32_t>(kPageA.size()));
  entry("big.htm", "<p>cut cut</p>", claim);
  return zip;
}

// A tar file of one sparse entry: text, then zeros that take no room in the file up to
// size bytes.
void WriteSparseTar(const std::string& target, const std::string& name, uint64_t size, const std::string& text) {
  archive* writer = archive_write_new();
  archive_write_set_format_pax_restricted(writer);
  ASSERT_EQ(archive_write_open_filename(writer, target.c_str()), ARCHIVE_OK);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(size));
  // The sparse map has one stretch of data, the text at offset 0; the rest up to size is a hole
  // that reads as zeros. The map must be set before the header is written, since the archive
  // carries it ahead of the data, and just the text is passed as data below.
  archive_entry_sparse_add_entry(entry, 0, static_cast<la_int64_t>(text.size()));
  archive_write_header(writer, entry);
  archive_write_data(writer, text.data(), text.size());
  archive_entry_free(entry);
  archive_write_close(writer);
  archive_write_free(writer);
}

TEST_F(ArchiveRun, GzipDamageInAWarcIsToldWhereItLiesAndTheRecordsAfterItRead) {
  const std::vector<std::string> records = CrawlRecords();
  std::vector<std::string> members;
  for (const std::string& record : records) members.push_back(Deflated(record));
  // c.txt's record stored as it is, so that a byte of its text can be changed.
  members[5] = Deflated(records[5], 31, 0);
  const std::vector<size_t> at = Starts(members);
  // Replaces a byte without changing a length, so the offsets in at hold for the result too.
  auto damaged = [&](size_t member, size_t byte, char to) {
    std::vector<std::string> copy = members;
    copy[member][byte] = to;
    return Joined(copy);
  };
  // Puts the bytes in front of the given member, so they begin at at[member] and push the later
  // members back.
  auto between = [&](size_t member, const std::string& bytes) {
    std::vector<std::string> copy = members;
    copy.insert(copy.begin() + static_cast<ptrdiff_t>(member), bytes);
    return Joined(copy);
  };
  // Both ends are included, as in the messages; hence the - 1 where the end is the start of the
  // next member.
  auto span = [](size_t first, size_t last) { return std::to_string(first) + " to " + std::to_string(last); };
  struct Case {
    const char* name;
    std::string bytes;
    std::string told;
    int lost;  // the record that is lost with the damage, if any
  };
  // Byte 1 of a member is the second of gzip's two magic bytes, so changing it leaves nothing that
  // looks like a member; byte 3 holds the flags, whose top bit is reserved. Extra bytes between
  // members cost no record: 2 bytes at at[1] are told as at[1] to at[1] + 1, and the 5 bytes of
  // "junk\n" as the end to the end + 4.
  const Case cases[] = {
      {"the second member's magic", damaged(1, 1, 't'),
       "bytes " + span(at[1], at[2] - 1) + " are no gzip member and are left out", 1},
      {"a line break between members", between(1, "\r\n"),
       "bytes " + span(at[1], at[1] + 1) + " are no gzip member and are left out", -1},
      {"zeros between members", between(3, std::string(512, '\0')),
       "bytes " + span(at[3], at[3] + 511) + " are no gzip member and are left out", -1},
      {"a reserved flag", damaged(3, 3, '\x80'),
       "the gzip member at byte " + std::to_string(at[3]) + " is damaged (unknown header flags set); bytes " +
           span(at[3], at[4] - 1) + " are left out",
       3},
      {"a changed byte of text", damaged(5, members[5].find("plain") + 2, 'x'),
       "the gzip member at byte " + std::to_string(at[5]) + " is damaged (its CRC-32 does not match its text); bytes " +
           span(at[5], at[6] - 1) + " are left out",
       5},
      {"bytes after the last member", Joined(members) + "junk\n",
       "bytes " + span(at.back(), at.back() + 4) + " are no gzip member and are left out", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The report is the one of the records that are left.
    std::vector<std::string> left = records;
    // The expected report comes from a run over the remaining records, not from a literal. With -1
    // the whole crawl remains. Record 1 is a request, so its loss is told though no page is
    // missing; losing 3 or 5 takes b.htm or c.txt out of the report.
    if (c.lost >= 0) left.erase(left.begin() + c.lost);
    tree_.Write("left.warc", Joined(left));
    const BatchResult expected = Run({"--archive", "--output", "-", tree_ / "left.warc"});
    ASSERT_EQ(expected.exit_code, kBatchDone);
    tree_.Write("crawl.warc.gz", c.bytes);
    const BatchResult run = Run({"--archive", "--jobs", "2", "--output", "-", tree_ / "crawl.warc.gz"});
    EXPECT_EQ(run.exit_code, kBatchInputLeftOut);
    // The message must be the whole of standard error: no line with a count of files left out
    // follows, as no page by name was lost.
    EXPECT_EQ(run.err, "keyw-batch: cannot read archive \"" + tree_ / "crawl.warc.gz" + "\": " + c.told + "\n");
    EXPECT_EQ(run.out, expected.out);
  }
}

TEST_F(ArchiveRun, DamagedGzipDataOfATarGzIsToldAndLeftOutAsADamagedZipEntryIs) {
  const std::vector<ArchiveEntry> entries = {{"a.htm", kPageA}, {"b.htm", kPageB}};
  WriteArchive(tree_ / "site.tar", "tar", entries);
  // Stored without compression in a single member, so that "beta" can be found and changed in
  // place; the data still unpacks, and the CRC at the member's end is what shows the damage.
  std::string tar_gz = Deflated(tree_.Read("site.tar"), 31, 0);
  tar_gz[tar_gz.find("beta") + 1] = 'x';
  tree_.Write("site.tar.gz", tar_gz);
  // Stored for the same reason: the text must stand in the zip as it is for the find below.
  WriteArchive(tree_ / "site.zip", "stored.zip", entries);
  std::string zip = tree_.Read("site.zip");
  zip[zip.find("beta") + 1] = 'x';
  tree_.Write("site.zip", zip);

  // A zip entry has a check of its own; the tar.gz's one gzip member holds both entries,
  // so both are left out with it.
  const BatchResult from_zip = Run({"--archive", "--output", "-", tree_ / "site.zip"});
  EXPECT_EQ(from_zip.exit_code, kBatchInputLeftOut);
  EXPECT_THAT(from_zip.err, HasSubstr("cannot read page \"" + tree_ / "site.zip" + "!/b.htm\": ZIP bad CRC"));
  EXPECT_THAT(from_zip.out, HasSubstr("a.htm"));
  EXPECT_THAT(from_zip.out, Not(HasSubstr("b.htm")));
  const BatchResult from_tar_gz = Run({"--archive", "--output", "-", tree_ / "site.tar.gz"});
  EXPECT_EQ(from_tar_gz.exit_code, kBatchInputLeftOut);
  EXPECT_EQ(from_tar_gz.err, "keyw-batch: cannot read archive \"" + tree_ / "site.tar.gz" +
                                 "\": the gzip member at byte 0 is damaged (its CRC-32 does not match its text); "
                                 "bytes 0 to " + std::to_string(tar_gz.size() - 1) + " are left out\n");
  // a.htm is undamaged but shares the member whose check failed, and since nothing tells where in
  // the member the damage lies, none of its entries may reach the report.
  EXPECT_THAT(from_tar_gz.out, Not(HasSubstr(".htm")));

  // Bytes after the gzip data of a tar.gz are told as well; its entries are read.
  WriteArchive(tree_ / "junk.tar.gz", "tar.gz", entries);
  // The length before the junk is added is also the offset of the first junk byte, so the four
  // bytes lie at end to end + 3. It has to be read before the next line rewrites the file.
  const size_t end = tree_.Read("junk.tar.gz").size();
  tree_.Write("junk.tar.gz", tree_.Read("junk.tar.gz") + "junk");
  const BatchResult with_junk = Run({"--archive", "--output", "-", tree_ / "junk.tar.gz"});
  EXPECT_EQ(with_junk.exit_code, kBatchInputLeftOut);
  EXPECT_EQ(with_junk.err, "keyw-batch: cannot read archive \"" + tree_ / "junk.tar.gz" + "\": bytes " +
                               std::to_string(end) + " to " + std::to_string(end + 3) +
                               " are no gzip member and are left out\n");
  EXPECT_THAT(with_junk.out, ::testing::StartsWith("a.htm**=|=**,alpha,gamma\r\nb.htm**=|=**,beta\r\n"));
}

TEST_F(ArchiveRun, ASizeClaimedButNotThereIsATruncatedPageAndTooLargeOnlyWhenThere) {
  const std::string first = WarcRecord("resource", "http://example.org/a.html", "text/html", kPageA);
  // A whole record, then one whose header claims the given length while just the bytes of kPageB
  // follow it.
  auto claiming = [&](const std::string& length) {
    return first +
           "WARC/1.0\r\nWARC-Type: resource\r\nWARC-Target-URI: http://example.org/cut.html\r\n"
           "Content-Type: text/html\r\nContent-Length: " +
           length + "\r\n\r\n" + kPageB;
  };
  tree_.Write("claim.warc", claiming("1610612736"));  // 1.5 GiB
  // The largest 64-bit value, 2^64 - 1: adding a position to it wraps around to a small number, so
  // a bounds check made by such a sum would take the record for complete.
  tree_.Write("claim-most.warc", claiming("18446744073709551615"));
  // 3 << 29 is 1610612736, the same claim as in the WARC above; it also fits the 32-bit size
  // fields of the zip.
  tree_.Write("claim.tar", TarClaiming(tree_, uint64_t{3} << 29));
  tree_.Write("claim.zip", ZipClaiming(uint32_t{3} << 29));
  struct Case {
    const char* archive;
    const char* page;
    const char* reason;
  };
  const Case cases[] = {
      {"claim.warc", "!http://example.org/cut.html", "the WARC record is truncated"},
      {"claim-most.warc", "!http://example.org/cut.html", "the WARC record is truncated"},
      {"claim.tar", "!/big.htm", "Truncated tar archive"},
      {"claim.zip", "!/big.htm", "Truncated ZIP file data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const BatchResult run = Run({"--archive", "--output", "-", tree_ / c.archive});
    EXPECT_EQ(run.exit_code, kBatchInputLeftOut);
    // The claims are larger than a page may be, yet the reason told is that the bytes are missing:
    // the size is judged by what can be read, not by the header.
    EXPECT_EQ(run.err, "keyw-batch: cannot read page \"" + tree_ / c.archive + c.page + "\": " + c.reason +
                           "; nothing after it can be read\nkeyw-batch: done, 1 file left out\n");
    // The prefix fits both names of the first page, a.html in the WARC files and a.htm in the tar
    // and the zip.
    EXPECT_THAT(run.out, ::testing::StartsWith("a.htm"));
  }
  // 1.5 GiB that are there (zeros that take no room in the file) are too large to read.
  WriteSparseTar(tree_ / "huge.tar", "huge.htm", uint64_t{3} << 29, kPageB);
  const BatchResult huge = Run({"--archive", "--output", "-", tree_ / "huge.tar"});
  // A page that is really too large ends the run with a failure, where a truncated one is left out
  // and the run goes on.
  EXPECT_EQ(huge.exit_code, kBatchFailed);
  EXPECT_EQ(huge.err, "keyw-batch: Cannot open file \"" + tree_ / "huge.tar" + "!/huge.htm\". File too large.\n");
}

// keyw-batch under a limit of its address space of 512 MiB, with --jobs 1; its standard
// error.
BatchResult RunWithLittleMemory(const TempFolder& tree, const std::string& args) {
  // ulimit -v counts in KiB, so 524288 is 512 MiB. The limit is set in the shell that then becomes
  // the command through exec, so the test's own process keeps its memory. args goes into the
  // command as it is; the caller has to quote the paths in it.
  const std::string command = "ulimit -v 524288 && exec '" KEYW_BATCH_EXECUTABLE "' --jobs 1 " + args + " 2>'" +
                              tree / "err.txt" + "'";
  return RunShellCommand(command, tree / "err.txt");
}

TEST_F(ArchiveRun, AClaimedSizeIsNotReservedAndMemoryRunningOutLosesOnlyItsArchive) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of address space for its shadow memory: the
  // command cannot start under the limit.
  GTEST_SKIP() << "a limit of the address space leaves no room for AddressSanitizer";
#endif
  // Archives of a few KB whose headers claim 1 GiB - 1: nothing that large is set aside
  // for them.
  tree_.Write("claim.tar", TarClaiming(tree_, (uint64_t{1} << 30) - 1));
  // 1 GiB - 1 is twice what the limit allows, so setting the claimed size aside would end in "Out
  // of memory"; the truncation messages expected below show that this does not happen.
  tree_.Write("claim.zip", ZipClaiming((uint32_t{1} << 30) - 1));
  // An entry of 900 MB that is there, as zeros that take no room in the file: too much
  // for the memory, not for the limit of a page.
  WriteSparseTar(tree_ / "huge.tar", "huge.htm", uint64_t{900} << 20, kPageB);
  tree_.Write("crawl.warc", Joined(CrawlRecords()));
  const std::string q = "'";
  // The order matters: crawl.warc comes after huge.tar, so its pages in the report show that the
  // memory was given back and the run went on.
  const BatchResult run = RunWithLittleMemory(tree_, "--archive --output - " + q + tree_ / "claim.tar" + q + " " + q +
                                                         tree_ / "claim.zip" + q + " " + q + tree_ / "huge.tar" + q +
                                                         " " + q + tree_ / "crawl.warc" + q);
  EXPECT_EQ(run.exit_code, kBatchInputLeftOut);
  EXPECT_EQ(run.err, "keyw-batch: cannot read page \"" + tree_ / "claim.tar" +
                         "!/big.htm\": Truncated tar archive; nothing after it can be read\n"
                         "keyw-batch: cannot read page \"" + tree_ / "claim.zip" +
                         "!/big.htm\": Truncated ZIP file data; nothing after it can be read\n"
                         "keyw-batch: cannot read page \"" + tree_ / "huge.tar" +
                         "!/huge.htm\": Out of memory; nothing after it can be read\n"
                         "keyw-batch: done, 3 files left out\n");
  // The pages of the archive after it are read.
  EXPECT_THAT(run.out, HasSubstr("b.htm**=|=**,beta\r\nc.txt**=|=**,plain\r\n"));
}

TEST_F(ArchiveRun, AFileOfZerosIsToldAsNoArchiveAndAnEmptyFileIsNot) {
  // 10 MiB of zeros, far more than the 65536 bytes named in the message, while short.tar has 1024,
  // fewer than that, and gets the wording for a file seen to its end. Two zero blocks of 512 bytes
  // are also how a tar ends, so without the check for zeros short.tar would pass for an empty tar.
  tree_.Write("crawl.warc.gz", std::string(size_t{10} << 20, '\0'));
  tree_.Write("short.tar", std::string(1024, '\0'));
  tree_.Write("empty.warc", "");
  // A valid gzip member with nothing in it: unlike the file of 0 bytes this is told, but without a
  // word about zeros.
  tree_.Write("nothing.warc.gz", Deflated(""));
  tree_.Write("breaks.warc", "\r\n\r\n");
  struct Case {
    std::string archive;
    std::string told;  // nothing for an empty archive
  };
  // /dev/zero has no end, so its case finishes only if the look for zeros stops after a bounded
  // read.
  const Case cases[] = {
      {tree_ / "crawl.warc.gz", "it holds no file or record, and its first 65536 bytes are zeros"},
      {"/dev/zero", "it holds no file or record, and its first 65536 bytes are zeros"},
      {tree_ / "short.tar", "it holds no file or record, and its 1024 bytes are all zeros"},
      {tree_ / "nothing.warc.gz", "it holds no file or record"},
      {tree_ / "breaks.warc", "it holds no file or record"},
      {tree_ / "empty.warc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const BatchResult run = Run({"--archive", "--output", "-", c.archive});
    EXPECT_EQ(run.exit_code, c.told.empty() ? kBatchDone : kBatchInputLeftOut);
    EXPECT_EQ(run.err, c.told.empty() ? "" : "keyw-batch: cannot read archive \"" + c.archive + "\": " + c.told + "\n");
  }
}

TEST_F(ArchiveRun, AStreamOfLineBreaksThatNeverEndsIsRefused) {
  // A pipe whose writer never stops: it is refused after a bounded read.
  const std::string fifo = tree_ / "endless.warc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Once the command closes its end of the pipe, the next write raises SIGPIPE, which would end
  // the whole test program. Ignored, it makes fwrite return a short count, and that ends the
  // writer's loop. This must be in place before the thread starts.
  std::signal(SIGPIPE, SIG_IGN);
  // Opening a FIFO for writing waits until someone opens it for reading, so the writer needs a
  // thread of its own while this one starts the command.
  std::thread writer([&] {
    FILE* out = std::fopen(fifo.c_str(), "w");
    if (out == nullptr) return;
    const std::string breaks(65536, '\n');
    while (std::fwrite(breaks.data(), 1, breaks.size(), out) == breaks.size()) {
    }
    std::fclose(out);
  });
  const BatchResult run = Run({"--archive", "--output", "-", fifo});
  // Joined before the checks: a thread still joinable when its object is destroyed would terminate
  // the program.
  writer.join();
  EXPECT_EQ(run.exit_code, kBatchInputLeftOut);
  EXPECT_EQ(run.err, "keyw-batch: cannot read archive \"" + fifo + "\": it is no WARC, zip or tar file\n");
}

TEST(HttpBody, CodingsAreUndoneAndBrokenOnesNamed) {
  const std::string page = "<p>" + Repeat("word", 50) + "</p>";
  struct Case {
    const char* name;
    HttpHead head;
    std::string body;
    std::string expected;  // the page, or the reason it fails
  };
  // Where both codings are given, the body was packed first and chunked afterwards, so the chunks
  // must be undone first. Chunk sizes are hexadecimal: "g" is no digit, and "10" claims 16 bytes
  // where one follows. Under "deflate" both forms have to work, with zlib's header (15) and
  // without it (-15).
  const Case cases[] = {
      {"none", {"text/html", "", ""}, page, page},
      {"chunked", {"text/html", "chunked", ""}, Chunked(page, 9), page},
      {"gzip then chunked", {"text/html", "chunked", "gzip"}, Chunked(Deflated(page), 5), page},
      {"zlib deflate", {"text/html", "", "deflate"}, Deflated(page, 15), page},
      {"raw deflate", {"text/html", "", "deflate"}, Deflated(page, -15), page},
      {"two gzip members", {"text/html", "", "x-gzip"}, Deflated("<p>a") + Deflated("b</p>"), "<p>ab</p>"},
      {"bad chunk size", {"text/html", "chunked", ""}, "g\r\nx\r\n0\r\n\r\n", "its chunked transfer coding is broken"},
      {"short chunk", {"text/html", "chunked", ""}, "10\r\nx\r\n", "its chunked transfer coding is broken"},
      {"cut gzip", {"text/html", "", "gzip"}, Deflated(page).substr(0, 20), "its gzip content coding is broken: it ends too early"},
      {"brotli", {"text/html", "", "br"}, "x", "its content coding \"br\" is not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // DecodeHttpBody unpacks in place, so it gets a copy; the case itself is const.
    std::string body = c.body;
    bool too_large = false;
    std::string reason;
    const bool ok = DecodeHttpBody(c.head, &body, kMaxReadBytes, &too_large, &reason);
    EXPECT_FALSE(too_large);
    // One comparison serves both outcomes: the unpacked page on success and the reason on failure.
    // A case that succeeds when it should fail shows its body against the expected reason.
    EXPECT_EQ(ok ? body : reason, c.expected);
  }
  // A small body that unpacks past the limit stops there.
  std::string bomb = Deflated(std::string(1 << 20, 'a'));
  bool too_large = false;
  std::string reason;
  // 1 MiB of one letter packs into little, so the packed body tells nothing about the size; the
  // limit of 1000 has to be applied to the bytes as they come out. The flag tells this refusal
  // apart from a broken coding, which also returns false.
  EXPECT_FALSE(DecodeHttpBody({"text/html", "", "gzip"}, &bomb, 1000, &too_large, &reason));
  EXPECT_TRUE(too_large);
}

}  // namespace
}  // namespace keyw
