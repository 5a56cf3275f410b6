// The main text from the page's layout: boilerplate left out, paragraphs scored into the
// blocks around them, the best block and its good siblings kept, their link lists and
// forms left out again (analysis/main_text.h). Each step is a pass over the elements,
// in document order (a parent before its children) or against it (children first).
#include "analysis/main_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace keyw {

namespace {

// What one try leaves out beyond what is never text.
struct Attempt {
  bool boilerplate_names = true;  // elements named as boilerplate
  bool weigh_names = true;        // class and id names weigh on the scores
};

constexpr Attempt kAttempts[] = {{true, true}, {false, true}, {false, false}};

// A main text shorter than this is tried again with less left out.
constexpr uint64_t kEnoughChars = 500;
// The characters that make a paragraph.
constexpr uint32_t kParagraphChars = 25;
// How many blocks above a paragraph its score reaches.
constexpr int kScoredLevels = 5;
// A label: a link or a classed inline element of at most so many bytes and words; one
// that a page repeats so many times is its template.
constexpr size_t kLabelBytes = 16;
constexpr std::ptrdiff_t kLabelWords = 3;
constexpr uint32_t kLabelRepeats = 6;
// A block's own text shorter than this, half of it links or more, is a line of links.
constexpr uint32_t kLinkLineChars = 40;
// The blocks after the best that may show it to be one section of several.
constexpr int kRunnersUp = 4;
constexpr int kSectionsTogether = 3;
// What a <main> or <article> landmark adds to its score.
constexpr float kLandmarkBonus = 25;

bool IsNeverText(PageTag tag) {
  switch (tag) {
    case PageTag::kNav: case PageTag::kAside: case PageTag::kFooter: case PageTag::kForm:
    case PageTag::kFieldset: case PageTag::kButton: case PageTag::kSelect: case PageTag::kTextarea:
    case PageTag::kInput: case PageTag::kIframe: case PageTag::kObject: case PageTag::kEmbed:
    case PageTag::kDialog: case PageTag::kMenu: case PageTag::kNoscript:
      return true;
    default:
      return false;
  }
}

// Blocks whose own text may be a line of the page's furniture: not the items, cells,
// paragraphs and headings of a text, which a list or table of links shows as such.
bool IsLineHolder(PageTag tag) {
  return tag == PageTag::kDiv || tag == PageTag::kSection || tag == PageTag::kHeader || tag == PageTag::kOther ||
         tag == PageTag::kArticle || tag == PageTag::kMain;
}

bool IsList(PageTag tag) { return tag == PageTag::kUl || tag == PageTag::kOl || tag == PageTag::kDl; }

// Whether a block's own text is a paragraph that scores for the blocks around it.
bool ScoresAsParagraph(const PageElement& element) {
  if (element.chars < kParagraphChars) return false;
  switch (element.tag) {
    case PageTag::kRoot: case PageTag::kHtml: case PageTag::kBody: case PageTag::kInline: case PageTag::kA:
    case PageTag::kLi: case PageTag::kDt: case PageTag::kDd: case PageTag::kTh: case PageTag::kH1:
      return false;
    default:
      return true;
  }
}

// Where a block's score starts, from its tag.
float TagScore(PageTag tag) {
  switch (tag) {
    case PageTag::kDiv: return 5;
    case PageTag::kPre: case PageTag::kTd: case PageTag::kBlockquote: return 3;
    case PageTag::kAddress: case PageTag::kOl: case PageTag::kUl: case PageTag::kDl: case PageTag::kDd:
    case PageTag::kDt: case PageTag::kLi: case PageTag::kForm: return -3;
    case PageTag::kTh: case PageTag::kH1: case PageTag::kH2: case PageTag::kH3: case PageTag::kH4:
    case PageTag::kH5: case PageTag::kH6: return -5;
    default: return 0;
  }
}

// The finding of one page's main text; its arrays serve each try.
class MainTextFinder {
 public:
  explicit MainTextFinder(const PageLayout& layout) : layout_(layout), elements_(layout.elements) {
    const size_t n = elements_.size();
    left_out_.resize(n);
    chars_.resize(n);
    link_chars_.resize(n);
    commas_.resize(n);
    paragraphs_.resize(n);
    items_.resize(n);
    images_.resize(n);
    children_.resize(n);
    children_seen_.resize(n);
    score_.resize(n);
    scored_.resize(n);
    kept_.resize(n);
    FindRepeatedLabels();
    FindLinkLines();
  }

  // Appends the main text of one try to out.
  void Find(const Attempt& attempt, std::string& out) {
    attempt_ = attempt;
    LeaveOutBoilerplate();
    AddUpSubtrees();
    FindMainLandmark();
    ScoreParagraphs();
    const uint32_t top = TopBlock();
    KeepTopAndSiblings(top);
    LeaveOutLinkBlocks(top);
    Write(out);
  }

 private:
  int NameWeight(const PageElement& element) const { return attempt_.weigh_names ? element.name_weight : 0; }

  // The text of a link or a classed inline element outside code, when it is short enough
  // to be a label (a few words); else empty.
  std::string_view LabelOf(uint32_t i) const {
    const PageElement& element = elements_[i];
    const bool candidate = (element.hints & (page_hint::kLink | page_hint::kClassed)) != 0 &&
                           (element.hints & page_hint::kInCode) == 0 && element.first_run < element.end_run;
    if (!candidate) return {};
    const size_t begin = layout_.runs[element.first_run].begin;
    const size_t end = layout_.RunEnd(element.end_run - 1);
    if (end - begin > 4 * kLabelBytes) return {};
    std::string_view text = std::string_view(layout_.text).substr(begin, end - begin);
    const size_t first = text.find_first_not_of(" \n");
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(" \n") - first + 1);
    if (text.size() > kLabelBytes || std::count(text.begin(), text.end(), ' ') >= kLabelWords) return {};
    return text;
  }

  // Labels that the page repeats again and again ("Source", "Read more", "1.0.0", "Reply")
  // are its template, wherever they stand.
  void FindRepeatedLabels() {
    repeated_label_.assign(elements_.size(), 0);
    std::unordered_map<std::string_view, uint32_t> counts;
    for (uint32_t i = 1; i < elements_.size(); ++i) {
      const std::string_view label = LabelOf(i);
      if (!label.empty()) ++counts[label];
    }
    for (uint32_t i = 1; i < elements_.size(); ++i) {
      const std::string_view label = LabelOf(i);
      if (!label.empty() && counts[label] >= kLabelRepeats) repeated_label_[i] = 1;
    }
  }

  // Blocks whose own text is a short line made mostly of links ("1.0.0 · Source",
  // "Tags: a, b"): the page's furniture, not its text; their own text is left out, the
  // blocks inside them stay.
  void FindLinkLines() {
    block_of_.resize(elements_.size());
    link_line_.assign(elements_.size(), 0);
    for (uint32_t i = 0; i < elements_.size(); ++i) {
      const PageElement& element = elements_[i];
      block_of_[i] = i != 0 && IsPhrasing(element.tag) ? block_of_[element.parent] : i;
      if (element.chars > 0 && element.chars < kLinkLineChars && IsLineHolder(element.tag) &&
          element.link_chars * 2 >= element.chars) {
        link_line_[i] = 1;
      }
    }
  }

  void LeaveOutBoilerplate() {
    left_out_[0] = 0;
    for (size_t i = 1; i < elements_.size(); ++i) {
      const PageElement& element = elements_[i];
      bool out = left_out_[element.parent] != 0 || (element.hints & page_hint::kHidden) != 0 ||
                 IsNeverText(element.tag) || repeated_label_[i] != 0;
      if (!out && attempt_.boilerplate_names) {
        const bool landmark = (element.hints & (page_hint::kMainLandmark | page_hint::kArticle)) != 0 ||
                              element.tag == PageTag::kBody || element.tag == PageTag::kHtml ||
                              element.tag == PageTag::kA;
        const bool unlikely = (element.hints & page_hint::kUnlikely) != 0 && (element.hints & page_hint::kMaybe) == 0;
        out = !landmark && (unlikely || (element.hints & page_hint::kBoilerRole) != 0);
      }
      left_out_[i] = out ? 1 : 0;
    }
  }

  // The totals of each element's text and of what it holds, boilerplate left out.
  void AddUpSubtrees() {
    for (size_t i = 0; i < elements_.size(); ++i) {
      const PageElement& element = elements_[i];
      chars_[i] = element.chars;
      link_chars_[i] = element.link_chars;
      commas_[i] = element.commas;
      paragraphs_[i] = element.tag == PageTag::kP ? 1 : 0;
      items_[i] = element.tag == PageTag::kLi ? 1 : 0;
      images_[i] = element.images;
      children_[i] = 0;
    }
    for (size_t i = elements_.size(); i-- > 1;) {
      if (left_out_[i] != 0) continue;
      const uint32_t parent = elements_[i].parent;
      chars_[parent] += chars_[i];
      link_chars_[parent] += link_chars_[i];
      commas_[parent] += commas_[i];
      paragraphs_[parent] += paragraphs_[i];
      items_[parent] += items_[i];
      images_[parent] += images_[i];
      ++children_[parent];
    }
  }

  double LinkDensity(size_t i) const {
    return chars_[i] == 0 ? 0.0 : static_cast<double>(link_chars_[i]) / static_cast<double>(chars_[i]);
  }

  // The nearest block around element i that is not the root, or 0.
  uint32_t BlockAbove(uint32_t i) const {
    uint32_t up = elements_[i].parent;
    while (up != 0 && IsPhrasing(elements_[up].tag)) up = elements_[up].parent;
    return up;
  }

  void ScoreParagraphs() {
    std::fill(score_.begin(), score_.end(), 0.0F);
    std::fill(scored_.begin(), scored_.end(), 0);
    for (uint32_t i = 1; i < elements_.size(); ++i) {
      const PageElement& element = elements_[i];
      if (left_out_[i] != 0 || !ScoresAsParagraph(element)) continue;
      const float points = 1.0F + static_cast<float>(element.commas) +
                           static_cast<float>(std::min<uint32_t>(element.chars / 100, 3));
      uint32_t up = BlockAbove(i);
      for (int level = 0; level < kScoredLevels && up != 0; ++level, up = BlockAbove(up)) {
        if (scored_[up] == 0) {
          const PageElement& block = elements_[up];
          scored_[up] = 1;
          score_[up] = TagScore(block.tag) + static_cast<float>(NameWeight(block));
          if ((block.hints & (page_hint::kMainLandmark | page_hint::kArticle)) != 0) score_[up] += kLandmarkBonus;
        }
        const float divider = level == 0 ? 1.0F : level == 1 ? 2.0F : static_cast<float>(level * 3);
        score_[up] += points / divider;
      }
    }
    for (size_t i = 1; i < elements_.size(); ++i) {
      if (scored_[i] != 0) score_[i] *= static_cast<float>(1.0 - LinkDensity(i));
    }
  }

  // The block with the best score, or the body when none scored. The best block moves
  // up to a block that holds several others that score nearly as well (a text cut into
  // sections), to a parent that scores better, and past wrappers that hold it alone.
  uint32_t TopBlock() {
    uint32_t best[kRunnersUp + 1] = {};
    for (uint32_t i = 1; i < elements_.size(); ++i) {
      if (scored_[i] == 0 || left_out_[i] != 0 || !InScope(i)) continue;
      for (int k = 0; k <= kRunnersUp; ++k) {
        if (best[k] == 0 || score_[i] > score_[best[k]]) {
          std::copy_backward(best + k, best + kRunnersUp, best + kRunnersUp + 1);
          best[k] = i;
          break;
        }
      }
    }
    uint32_t top = best[0];
    if (top == 0) {
      if (scope_ != 0) return scope_;
      for (uint32_t i = 1; i < elements_.size(); ++i) {
        if (elements_[i].tag == PageTag::kBody) return i;
      }
      return 0;
    }
    // A block above the best that holds enough of the runners-up.
    std::fill(children_seen_.begin(), children_seen_.end(), 0);
    int close = 0;
    for (int k = 1; k <= kRunnersUp && best[k] != 0; ++k) {
      if (score_[best[k]] < score_[top] * 0.75F) continue;
      ++close;
      for (uint32_t up = elements_[best[k]].parent; up != 0; up = elements_[up].parent) ++children_seen_[up];
    }
    if (close >= kSectionsTogether) {
      for (uint32_t up = elements_[top].parent; top != scope_ && Climbable(up); up = elements_[up].parent) {
        if (children_seen_[up] >= kSectionsTogether) {
          top = up;
          break;
        }
      }
    }
    if (scored_[top] == 0) {
      scored_[top] = 1;
      score_[top] = 0;
    }
    // A parent that scores better, before the scores fall too low.
    float last = score_[top];
    const float lowest = last / 3;
    for (uint32_t up = elements_[top].parent; top != scope_ && Climbable(up); up = elements_[up].parent) {
      if (scored_[up] == 0) continue;
      if (score_[up] < lowest) break;
      if (score_[up] > last) {
        top = up;
        break;
      }
      last = score_[up];
    }
    // A wrapper that holds nothing else.
    for (uint32_t up = elements_[top].parent; top != scope_ && Climbable(up) && children_[up] == 1 && left_out_[up] == 0;
         up = elements_[up].parent) {
      top = up;
    }
    return top;
  }

  // Whether the best block may move up to element up: below the body, and inside the
  // main landmark when the page has one.
  bool Climbable(uint32_t up) const {
    return up != 0 && elements_[up].tag != PageTag::kBody && InScope(up) && (scope_ == 0 || up >= scope_);
  }

  // The page's one <main> (or role="main") that holds text: the main text lies inside it.
  // A page with none, or with several, is searched whole.
  void FindMainLandmark() {
    scope_ = 0;
    scope_end_ = static_cast<uint32_t>(elements_.size());
    for (uint32_t i = 1; i < elements_.size(); ++i) {
      if ((elements_[i].hints & page_hint::kMainLandmark) == 0 || left_out_[i] != 0 || chars_[i] == 0) continue;
      if (scope_ != 0 && i < scope_end_) continue;  // one inside the other
      if (scope_ != 0) {
        scope_ = 0;
        scope_end_ = static_cast<uint32_t>(elements_.size());
        return;
      }
      scope_ = i;
      // Its descendants follow it; the first element after them hangs above it.
      scope_end_ = i + 1;
      while (scope_end_ < elements_.size() && elements_[scope_end_].parent >= i) ++scope_end_;
    }
  }

  bool InScope(uint32_t i) const { return scope_ == 0 || (i >= scope_ && i < scope_end_); }

  void KeepTopAndSiblings(uint32_t top) {
    std::fill(kept_.begin(), kept_.end(), 0);
    kept_[top] = 1;
    if (top == 0 || top == scope_ || scored_[top] == 0) return;
    const uint32_t parent = elements_[top].parent;
    const float threshold = std::max(10.0F, score_[top] * 0.2F);
    // The parent's descendants follow it; the first element after them hangs above it.
    for (uint32_t i = parent + 1; i < elements_.size() && elements_[i].parent >= parent; ++i) {
      if (elements_[i].parent != parent || i == top || left_out_[i] != 0) continue;
      bool keep = scored_[i] != 0 && score_[i] >= threshold;
      if (!keep && elements_[i].tag == PageTag::kP) {
        const double links = LinkDensity(i);
        keep = (chars_[i] > 80 && links < 0.25) || (chars_[i] > 0 && chars_[i] <= 80 && links == 0 && EndsSentence(i));
      }
      if (keep) kept_[i] = 1;
    }
  }

  // Whether the text of element i holds the end of a sentence.
  bool EndsSentence(uint32_t i) const {
    const PageElement& element = elements_[i];
    if (element.first_run >= element.end_run) return false;
    const size_t begin = layout_.runs[element.first_run].begin;
    const size_t end = layout_.RunEnd(element.end_run - 1);
    const std::string_view text = std::string_view(layout_.text).substr(begin, end - begin);
    return text.find(". ") != std::string_view::npos || text.find(".\n") != std::string_view::npos ||
           text.ends_with('.');
  }

  // Whether a list, table or division inside the main text is made of links or images
  // rather than text.
  bool IsLinkBlock(uint32_t i) const {
    const PageElement& element = elements_[i];
    const PageTag tag = element.tag;
    if (IsHeading(tag)) return NameWeight(element) < 0;
    if (!(tag == PageTag::kUl || tag == PageTag::kTable || tag == PageTag::kDiv)) return false;
    // A list's tag starts it below zero; only its names may leave it out unseen.
    const double weight = NameWeight(element) + (scored_[i] != 0 ? std::max(score_[i], 0.0F) : 0.0F);
    if (weight < 0) return true;
    if (commas_[i] >= 10) return false;
    const double links = LinkDensity(i);
    const uint64_t paragraphs = paragraphs_[i];
    const bool list = IsList(tag);
    if (images_[i] > 1 && static_cast<double>(paragraphs) / static_cast<double>(images_[i]) < 0.5) return true;
    if (!list && items_[i] > paragraphs + 100) return true;
    if (!list && chars_[i] < kParagraphChars && (images_[i] == 0 || images_[i] > 2)) return true;
    if (weight < 25 && links > (list ? 0.5 : 0.2)) return true;
    if (weight >= 25 && links > 0.5) return true;
    return false;
  }

  void LeaveOutLinkBlocks(uint32_t top) {
    for (uint32_t i = 1; i < elements_.size(); ++i) {
      const uint32_t parent = elements_[i].parent;
      if (kept_[i] != 0) {
        if (i != top && IsLinkBlock(i)) kept_[i] = 0;
        continue;
      }
      if (kept_[parent] == 0 || left_out_[i] != 0) continue;
      kept_[i] = IsLinkBlock(i) ? 0 : 1;
    }
  }

  // The text of the kept elements' runs, a line break wherever text left out held one.
  void Write(std::string& out) const {
    bool broken = false;  // text left out since the last run written held a line break
    for (size_t r = 0; r < layout_.runs.size(); ++r) {
      const size_t begin = layout_.runs[r].begin;
      const std::string_view text = std::string_view(layout_.text).substr(begin, layout_.RunEnd(r) - begin);
      const uint32_t holder = layout_.runs[r].element;
      if (kept_[holder] == 0 || link_line_[block_of_[holder]] != 0) {
        broken = broken || text.find('\n') != std::string_view::npos;
        continue;
      }
      if (broken && !out.empty() && out.back() != '\n') {
        if (out.back() == ' ') {
          out.back() = '\n';
        } else {
          out += '\n';
        }
      }
      broken = false;
      out += text;
    }
  }

  const PageLayout& layout_;
  const std::vector<PageElement>& elements_;
  Attempt attempt_;
  std::vector<uint8_t> left_out_;
  std::vector<uint64_t> chars_;
  std::vector<uint64_t> link_chars_;
  std::vector<uint64_t> commas_;
  std::vector<uint32_t> paragraphs_;
  std::vector<uint32_t> items_;
  std::vector<uint32_t> images_;
  std::vector<uint32_t> children_;
  std::vector<uint8_t> children_seen_;  // of the runners-up, how many lie under each element
  std::vector<float> score_;
  std::vector<uint8_t> scored_;
  std::vector<uint8_t> kept_;
  std::vector<uint8_t> repeated_label_;
  std::vector<uint32_t> block_of_;  // the block whose own text an element's is
  std::vector<uint8_t> link_line_;
  uint32_t scope_ = 0;  // the main landmark, or 0; its subtree is [scope_, scope_end_)
  uint32_t scope_end_ = 0;
};

uint64_t CharsOf(std::string_view text) {
  uint64_t chars = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != ' ' && c != '\n' && c != '\t' && c != '\r') ++chars;
  }
  return chars;
}

}  // namespace

void AppendMainText(const PageLayout& layout, std::string& out) {
  MainTextFinder finder(layout);
  std::string best;
  uint64_t best_chars = 0;
  std::string text;
  for (const Attempt& attempt : kAttempts) {
    text.clear();
    finder.Find(attempt, text);
    const uint64_t chars = CharsOf(text);
    if (chars >= kEnoughChars) {
      out += text;
      return;
    }
    if (chars > best_chars || best.empty()) {
      best.swap(text);
      best_chars = chars;
    }
  }
  out += best;
}

void AppendMainText(std::string_view page, PageLayout& layout, std::string& out) {
  LayOutPage(page, layout);
  AppendMainText(layout, out);
}

}  // namespace keyw
