// The line list on arbitrary bytes: setting the text form splits as the rules say, no
// entry that came from a text holds CR, LF or NUL, reading and setting again changes
// nothing, loading the bytes from a file gives the same list, and the one-pass text form
// of raw bytes agrees with building the list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/line_list.h"
#include "analysis/text_form.h"
#include "fuzz_check.h"
#include "reference.h"

namespace {

using keyw::LineList;
using keyw::fuzz::ExpectEqual;
using keyw::fuzz::Fail;

std::vector<std::string> Entries(const LineList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

void ExpectNoBreaks(const LineList& list, const char* what) {
  for (size_t i = 0; i < list.Count(); ++i) {
    if (list[i].find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
      Fail(std::string(what) + ": entry " + std::to_string(i) + " holds CR, LF or NUL: " +
           keyw::fuzz::Printable(list[i]));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  LineList list;
  list.SetText(input);
  ExpectEqual(Entries(list), keyw::reference::SetText(input), "entries after setting the text");
  ExpectNoBreaks(list, "set from text");
  const std::string text = list.Text();
  ExpectEqual(text, keyw::reference::Text(keyw::reference::SetText(input)), "text form");
  if (text.size() > input.size() * 2 + 2) Fail("text form more than twice as long as the bytes");
  if (const size_t nul = input.find('\0'); nul != std::string_view::npos) {
    LineList head;
    head.SetText(input.substr(0, nul));
    ExpectEqual(Entries(list), Entries(head), "nothing after the first NUL counts");
  }

  LineList again;
  again.SetText(text);
  ExpectEqual(Entries(again), Entries(list), "reading and setting the text again");
  ExpectEqual(again.Text(), text, "text form after the round trip");
  ExpectEqual(keyw::LineListTextOf(input), text, "one-pass text form of the bytes");

  // Appended entries keep their bytes; they are split only by the next round trip.
  LineList appended;
  for (size_t i = 0; i < list.Count(); ++i) appended.Append(list[i]);
  appended.Append(input);
  if (appended.Count() != list.Count() + 1 || appended[appended.Count() - 1] != input) {
    Fail("appending keeps the entry as given");
  }
  LineList resplit;
  resplit.SetText(appended.Text());
  ExpectNoBreaks(resplit, "set from an appended list's text");
  ExpectEqual(Entries(resplit), keyw::reference::SetText(keyw::reference::Text(Entries(appended))),
              "appended list through its text");

  const keyw::fuzz::ScratchFile scratch(input);
  LineList loaded;
  loaded.LoadFromFile(keyw::fuzz::ScratchPath());
  ExpectEqual(Entries(loaded), Entries(list), "loading the bytes from a file");
  return 0;
}
