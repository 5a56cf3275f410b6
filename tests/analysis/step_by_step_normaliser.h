// The word step of word_normaliser.h made literally, for the tests: the reference that
// WordNormaliser's one pass is checked against.
#pragma once

#include "analysis/line_list.h"
#include "analysis/word_normaliser.h"

namespace keyw {

class CodePage;

namespace testing_support {

// The words and entry count that WordNormaliser gives for fragments, made literally:
// the text form, the trim, and each of the 32 steps as a replace-all on the text
// followed by setting it as the text form. Slow.
NormalisedWords NormaliseStepByStep(const LineList& fragments, const CodePage& code_page);

}  // namespace testing_support
}  // namespace keyw
