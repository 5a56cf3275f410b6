// The working state that the analysis steps share for the life of the program: the
// fragments and then the words of the file in hand, the report lines, the frequent words
// gathered since start and the path of the file that the batch run analyses.
#pragma once

#include <string>

#include "analysis/line_list.h"

namespace keyw {

struct WorkingState {
  LineList WordList;           // fragments after a scan, words after normalising
  LineList ReportList;         // one report line per analysed file
  std::string FrequentWords;   // ",word" per frequent word of every analysis; only grows
  std::string CurrentFilePath; // set by the batch run before each file
};

}  // namespace keyw
