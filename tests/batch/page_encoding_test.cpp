// Each page read in its own encoding (--words visible, --encoding): the prescan of a
// page's first bytes, the labels as browsers read them, and from end to end a table of
// pages under a UTF-8 and a Windows-1251 locale, a WARC response whose HTTP charset
// and <meta> disagree, a mixed tree against its UTF-8 copies, and parts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <memory>

#include "analysis/encoding_prescan.h"
#include "corpus/page_encoding.h"
#include "platform/code_page.h"
#include "sources/header_fields.h"
#include "tests/batch/batch_test_support.h"

namespace keyw {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// "Hello world, hello all", in Russian.
constexpr std::string_view kGreeting = "Привет мир, привет всем";
constexpr std::string_view kGreetingWords = "привет\t2\t";

std::string In(std::string_view charset, std::string_view utf8) {
  const std::unique_ptr<CodePage> code_page = CodePage::ForName(charset);
  EXPECT_NE(code_page, nullptr) << charset;
  return code_page ? code_page->FromUtf8(utf8) : std::string();
}

TEST(PrescanEncoding, FindsTheDeclarationABrowserFollows) {
  const std::string comment = "<!--" + std::string(1100, 'x') + "-->";
  struct Case {
    std::string page;
    std::optional<std::string> label;
    std::optional<std::string> refused = std::nullopt;
  };
  const Case cases[] = {
      {"<meta charset=\"Windows-1251\">", "windows-1251"},
      {"<META CHARSET=koi8-r>", "koi8-r"},
      {"<meta charset=koi8-r/>", std::nullopt, "koi8-r/"},  // an unquoted value runs to ">"
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=KOI8-R\">", "koi8-r"},
      {"<meta content='text/html;charset = \"cp1251\"' http-equiv=content-type>", "cp1251"},
      // A content attribute without http-equiv, a declaration in a comment or in another
      // tag's attribute value: none.
      {"<meta content=\"text/html; charset=koi8-r\">", std::nullopt},
      {"<!-- <meta charset=koi8-r> --><p>", std::nullopt},
      {"<img alt=\"<meta charset=koi8-r>\"><meta charset=utf-8>", "utf-8"},
      // Late in the head, but within the first 1,024 bytes; and past them.
      {"<html><head><title>t</title>" + std::string(900, ' ') + "<meta charset=koi8-r>", "koi8-r"},
      {comment + "<meta charset=koi8-r>", std::nullopt},
      {"<html><meta charset=\"windows", std::nullopt},  // cut off
      // A label that names nothing is passed over, and told when nothing else is followed.
      {"<meta charset=x-klingon><meta charset=koi8-r>", "koi8-r", "x-klingon"},
      {"<meta charset=x-klingon>", std::nullopt, "x-klingon"},
      {"<meta charset=a charset=koi8-r>", std::nullopt, "a"},  // the first of two attributes counts
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><html>", "windows-1251"},
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><meta charset=koi8-r>", "koi8-r"},
      {std::string("<\0?\0x\0m\0l\0", 10), "UTF-16LE"},
  };
  const auto usable = [](std::string_view label) { return label != "x-klingon" && label != "a" && label != "koi8-r/"; };
  for (const Case& c : cases) {
    const PrescannedEncoding found = PrescanEncoding(c.page, usable);
    EXPECT_EQ(found.label, c.label) << c.page.substr(0, 80);
    if (c.refused) EXPECT_EQ(found.refused_label, c.refused) << c.page;
  }
}

TEST(CharsetParameter, TakesTheParameterQuotedOrNot) {
  using header_fields::CharsetParameter;
  EXPECT_EQ(CharsetParameter("text/html; charset=windows-1251"), "windows-1251");
  EXPECT_EQ(CharsetParameter("text/html;Charset=\"koi8-r\"; q=1"), "koi8-r");
  EXPECT_EQ(CharsetParameter("text/html; name=\"a;charset=x\"; charset=utf-8"), "utf-8");
  EXPECT_EQ(CharsetParameter("text/html"), std::nullopt);
  EXPECT_EQ(CharsetParameter("text/html; format=flowed"), std::nullopt);
}

TEST(PageDecoder, ReadsLabelsAsBrowsersDo) {
  PageDecoder decoder(CodePage::Utf8(), EncodingChoice{});
  EXPECT_EQ(decoder.EncodingOfLabel(" CP1251 "), "windows-1251");
  EXPECT_EQ(decoder.EncodingOfLabel("koi8r"), "KOI8-R");
  EXPECT_EQ(decoder.EncodingOfLabel("latin1"), "windows-1252");
  EXPECT_EQ(decoder.EncodingOfLabel("us-ascii"), "windows-1252");
  EXPECT_EQ(decoder.EncodingOfLabel("x-user-defined"), "windows-1252");
  EXPECT_EQ(decoder.EncodingOfLabel("utf-16"), "UTF-16LE");
  EXPECT_EQ(decoder.EncodingOfLabel("gb2312"), "GB18030");
  EXPECT_EQ(decoder.EncodingOfLabel("GBK"), "GB18030");
  EXPECT_EQ(decoder.EncodingOfLabel("euc-kr"), "windows-949");
  EXPECT_EQ(decoder.EncodingOfLabel("x-klingon"), "");
  EXPECT_EQ(decoder.EncodingOfLabel("utf-8,swaplfnl"), "");  // no ICU options through a page
  EXPECT_EQ(decoder.EncodingOfLabel("../utf-8"), "");
  // What ISO-8859-1 calls C1 controls is text in windows-1252.
  std::string scratch;
  EXPECT_EQ(decoder.Decode("<meta charset=latin1>\x93" "caf\xE9\x94", "", false, scratch),
            "<meta charset=latin1>\xE2\x80\x9C" "caf\xC3\xA9\xE2\x80\x9D");
  EXPECT_EQ(decoder.Decoding().replaced, 0u);
  // Invalid bytes become U+FFFD, each counted.
  EXPECT_EQ(decoder.Decode("a\xFF" "b\xC3", "utf-8", false, scratch), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(decoder.Decoding().replaced, 2u);
  EXPECT_EQ(decoder.Decoding().Message("p.htm"),
            "page \"p.htm\" read as UTF-8 with replacement characters: 2 byte sequences are not valid UTF-8");
  // A text that takes three times its bytes in UTF-8 (Thai) is decoded whole.
  const std::string_view thai = decoder.Decode(std::string(3000, '\xA1'), "tis-620", true, scratch);
  EXPECT_EQ(thai.size(), 9000u);
  EXPECT_EQ(thai.substr(8997), "\xE0\xB8\x81");
  EXPECT_EQ(decoder.Decoding().replaced, 0u);
  // --encoding locale reads as the code page always did: no U+FFFD, nothing told.
  PageDecoder locale(CodePage::Utf8(), EncodingChoice{EncodingChoice::Kind::kLocale, ""});
  EXPECT_EQ(locale.Decode("<meta charset=koi8-r>\xF0", "koi8-r", false, scratch), "<meta charset=koi8-r>\xEF\x9F\xB0");
  EXPECT_EQ(locale.Decoding().Message("p.htm"), "");
  EXPECT_EQ(EncodingChoice::Parse("KOI8-R"), (EncodingChoice{EncodingChoice::Kind::kNamed, "KOI8-R"}));
  EXPECT_EQ(EncodingChoice::Parse("x-klingon"), std::nullopt);
}

// keyw-batch in a process of its own, in a locale: its exit status and outputs.
BatchResult RunIn(const TempFolder& tree, std::string_view locale, const std::string& args) {
  const std::string command = "cd '" + tree.path() + "' && LC_ALL=" + std::string(locale) + " HOME='" + tree.path() +
                              "' '" KEYW_BATCH_EXECUTABLE "' " + (args.starts_with("merge ") ? "merge --quiet " + args.substr(6)
                                                                                                : "--quiet " + args) +
                              " 2>err.txt";
  return RunShellCommand(command, tree / "err.txt");
}

// The encoding that --json gives the one page of a run.
std::string JsonEncoding(const std::string& json) {
  const size_t at = json.find("\"encoding\": \"");
  if (at == std::string::npos) return "(none)";
  const size_t from = at + 13;
  return json.substr(from, json.find('"', from) - from);
}

TEST(PageEncodingExecutable, EachPageInItsOwnEncodingUnderAUtf8AndAWindows1251Locale) {
  const std::string greeting(kGreeting);
  const std::string cp1251 = In("windows-1251", greeting);
  const std::string koi8 = In("KOI8-R", greeting);
  const std::string meta_1251 = "<meta charset=\"windows-1251\"><p>";
  struct Case {
    std::string name;
    std::string bytes;
    // Under each locale: the encoding read in, and what standard error tells ("": nothing).
    std::string utf8_encoding;
    std::string utf8_told;
    std::string cp1251_encoding;
    std::string cp1251_told;
    bool utf8_words = true;  // the greeting's words counted under each locale
    bool cp1251_words = true;
  };
  const Case cases[] = {
      {"bom8.htm", "\xEF\xBB\xBF<p>" + greeting, "UTF-8", "", "UTF-8", ""},
      {"bom16le.htm", "\xFF\xFE" + In("UTF-16LE", "<p>" + greeting), "UTF-16LE", "", "UTF-16LE", ""},
      {"bom16be.htm", "\xFE\xFF" + In("UTF-16BE", "<p>" + greeting), "UTF-16BE", "", "UTF-16BE", ""},
      {"meta.htm", meta_1251 + cp1251, "windows-1251", "", "windows-1251", ""},
      {"pragma.htm", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><p>" + koi8, "KOI8-R",
       "", "KOI8-R", ""},
      {"late.htm", "<html><head><title>t</title>" + std::string(900, '\n') + meta_1251 + cp1251, "windows-1251", "",
       "windows-1251", ""},
      {"xml.htm", "<?xml version=\"1.0\" encoding=\"koi8-r\"?><html><p>" + koi8, "KOI8-R", "", "KOI8-R", ""},
      {"utf16meta.htm", "<meta charset=utf-16><p>" + greeting, "UTF-8", "", "UTF-8", ""},
      {"invalid.htm", "<meta charset=utf-8><p>" + greeting + "\xFF", "UTF-8",
       "with replacement characters: 1 byte sequence is not valid UTF-8", "UTF-8",
       "with replacement characters: 1 byte sequence is not valid UTF-8"},
      // Past the first 1,024 bytes the declaration is not seen: the locale decides.
      {"beyond.htm", "<!--" + std::string(1100, '-') + "-->" + meta_1251 + cp1251, "UTF-8",
       "with replacement characters: 19 byte sequences are not valid UTF-8", "windows-1251", "", false},
      {"unknown.htm", "<meta charset=\"x-klingon\"><p>" + greeting, "UTF-8",
       "read as UTF-8: its <meta> names \"x-klingon\", not an encoding it can be read in", "windows-1251",
       "read as windows-1251: its <meta> names \"x-klingon\"", true, false},
      // A plain text has no markup to declare anything.
      {"plain.txt", "<meta charset=utf-8>" + cp1251, "UTF-8", "19 byte sequences are not valid UTF-8", "windows-1251",
       "", false},
  };
  for (const std::string_view locale : {"C.UTF-8", "ru_RU.CP1251"}) {
    const bool utf8 = locale == "C.UTF-8";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.name);
      TempFolder tree;
      tree.Write("site/" + c.name, c.bytes);
      const BatchResult run = RunIn(tree, locale, "--words visible --json j.json --corpus - site");
      const std::string& told = utf8 ? c.utf8_told : c.cp1251_told;
      EXPECT_EQ(run.exit_code, told.empty() ? kBatchDone : kBatchInputLeftOut) << run.err;
      EXPECT_EQ(JsonEncoding(tree.Read("j.json")), utf8 ? c.utf8_encoding : c.cp1251_encoding);
      if (told.empty()) {
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_THAT(run.err, HasSubstr("keyw-batch: page \"site/" + c.name + "\" "));
        EXPECT_THAT(run.err, HasSubstr(told));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);  // told once
      }
      EXPECT_EQ(run.out.find(kGreetingWords) != std::string::npos, utf8 ? c.utf8_words : c.cp1251_words) << run.out;
    }
  }
}

TEST(PageEncodingExecutable, ForcedAndLocaleEncodingsAndUsageErrors) {
  TempFolder tree;
  tree.Write("site/p.htm", "<meta charset=windows-1251><p>" + In("KOI8-R", kGreeting));
  // The page says windows-1251 and is KOI8-R: only --encoding koi8-r reads its words.
  const BatchResult forced = RunIn(tree, "C.UTF-8", "--words visible --encoding koi8r --json j.json --corpus - site");
  EXPECT_EQ(forced.exit_code, kBatchDone) << forced.err;
  EXPECT_THAT(forced.out, HasSubstr(kGreetingWords));
  EXPECT_EQ(JsonEncoding(tree.Read("j.json")), "KOI8-R");
  const BatchResult followed = RunIn(tree, "C.UTF-8", "--words visible --corpus - site");
  EXPECT_THAT(followed.out, Not(HasSubstr(kGreetingWords)));
  // --encoding locale reads as before: invalid UTF-8 bytes kept apart, nothing told.
  const BatchResult locale = RunIn(tree, "C.UTF-8", "--words visible --encoding locale --json j.json --corpus - site");
  EXPECT_EQ(locale.exit_code, kBatchDone);
  EXPECT_EQ(locale.err, "");
  EXPECT_EQ(locale.out, "word\tcount\tfiles\tper_million\tdispersion\n");
  EXPECT_EQ(JsonEncoding(tree.Read("j.json")), "UTF-8");

  struct Usage {
    std::string args;
    std::string error;
  };
  const Usage usages[] = {
      {"--words visible --encoding x-klingon --corpus - site",
       "option --encoding needs \"auto\", \"locale\" or the name of an encoding; \"x-klingon\" is none this system "
       "knows"},
      {"--words visible --encoding '' --corpus - site", "option --encoding needs"},
      {"--encoding koi8-r --corpus - site", "--encoding needs --words visible"},
      {"merge --encoding koi8-r p.part", "merge takes no option --encoding"},
  };
  for (const Usage& usage : usages) {
    const BatchResult run = RunIn(tree, "C.UTF-8", usage.args);
    EXPECT_EQ(run.exit_code, kBatchUsage) << usage.args;
    EXPECT_THAT(run.err, HasSubstr(usage.error)) << usage.args;
  }
}

// The Windows-1251 and KOI8-R pages of a tree, each declared in its own way, give the
// words of their UTF-8 copies.
TEST(PageEncodingExecutable, MixedTreeGivesTheWordsOfItsUtf8Copies) {
  const std::string story = "Ёжик в тумане шёл к медвежонку. Медвежонок ждал ЁЖИКА и считал звёзды";
  TempFolder tree;
  tree.Write("utf8/a.htm", "<p>" + std::string(kGreeting) + "</p>");
  tree.Write("utf8/b.html", "<p>" + story + "</p>");
  tree.Write("utf8/c.txt", story);
  tree.Write("mixed/a.htm", "<meta charset=\"windows-1251\"><p>" + In("windows-1251", kGreeting) + "</p>");
  tree.Write("mixed/b.html",
             "<meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\"><p>" + In("KOI8-R", story) + "</p>");
  tree.Write("mixed/c.txt", "\xEF\xBB\xBF" + story);
  const BatchResult utf8 = RunIn(tree, "C.UTF-8", "--words visible --corpus - --ngrams 2 --phrases p8.tsv utf8");
  const BatchResult mixed = RunIn(tree, "C.UTF-8", "--words visible --corpus - --ngrams 2 --phrases pm.tsv mixed");
  ASSERT_EQ(utf8.exit_code, kBatchDone) << utf8.err;
  ASSERT_EQ(mixed.exit_code, kBatchDone) << mixed.err;
  EXPECT_EQ(mixed.out, utf8.out);
  EXPECT_THAT(mixed.out, HasSubstr("\nёжик\t2\t2\t"));
  EXPECT_EQ(tree.Read("pm.tsv"), tree.Read("p8.tsv"));
}

std::string WarcResponse(std::string_view uri, std::string_view http_head, std::string_view body) {
  const std::string block = "HTTP/1.1 200 OK\r\n" + std::string(http_head) + "\r\n" + std::string(body);
  return "WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: " + std::string(uri) +
         "\r\nContent-Type: application/http; msgtype=response\r\nContent-Length: " + std::to_string(block.size()) +
         "\r\n\r\n" + block + "\r\n\r\n";
}

// The HTTP charset comes before the page's own <meta>; an unknown one is passed over.
TEST(PageEncodingExecutable, WarcResponseCharsetComesBeforeTheMeta) {
  TempFolder tree;
  const std::string koi8 = "<meta charset=\"windows-1251\"><p>" + In("KOI8-R", kGreeting);
  tree.Write("crawl.warc", WarcResponse("http://example.org/a.html", "Content-Type: text/html; charset=KOI8-R\r\n", koi8) +
                               WarcResponse("http://example.org/b.html",
                                            "Content-Type: text/html; charset=\"x-klingon\"\r\n",
                                            "<meta charset=\"windows-1251\"><p>" + In("windows-1251", kGreeting)));
  const BatchResult run = RunIn(tree, "C.UTF-8", "--words visible --corpus c.tsv --json - --archive crawl.warc");
  EXPECT_EQ(run.exit_code, kBatchDone) << run.err;
  EXPECT_THAT(run.out, HasSubstr("\"path\": \"crawl.warc!http://example.org/a.html\""));
  const size_t b = run.out.find("b.html");
  EXPECT_EQ(JsonEncoding(run.out.substr(0, b)), "KOI8-R");
  EXPECT_EQ(JsonEncoding(run.out.substr(b)), "windows-1251");
  const BatchResult corpus = RunIn(tree, "C.UTF-8", "--words visible --corpus - --archive crawl.warc");
  EXPECT_THAT(corpus.out, HasSubstr("привет\t4\t2\t"));
}

TEST(PageEncodingExecutable, MergeRefusesPartsMadeWithOtherEncodings) {
  TempFolder tree;
  tree.Write("one/a.htm", "<p>" + std::string(kGreeting));
  tree.Write("two/b.htm", "<p>" + std::string(kGreeting));
  ASSERT_EQ(RunIn(tree, "C.UTF-8", "--words visible --part one.part one").exit_code, kBatchDone);
  ASSERT_EQ(RunIn(tree, "C.UTF-8", "--words visible --encoding locale --part two.part two").exit_code, kBatchDone);
  ASSERT_EQ(RunIn(tree, "C.UTF-8", "--words visible --encoding auto --part auto.part two").exit_code, kBatchDone);
  const BatchResult refused = RunIn(tree, "C.UTF-8", "merge --corpus - one.part two.part");
  EXPECT_EQ(refused.exit_code, kBatchFailed);
  EXPECT_THAT(refused.err, HasSubstr("Parts \"one.part\" and \"two.part\" were made with different --encoding "
                                     "(--encoding auto, --encoding locale) and cannot be merged"));
  const BatchResult merged = RunIn(tree, "C.UTF-8", "merge --corpus - one.part auto.part");
  EXPECT_EQ(merged.exit_code, kBatchDone) << merged.err;
  EXPECT_THAT(merged.out, HasSubstr("привет\t4\t2\t"));
}

}  // namespace
}  // namespace keyw
