// The files of a folder tree that match the masks, in order of finding, with the folders
// the search passed over named as input left out.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/page_source.h"

namespace keyw {

// Searches folder with masks (as the window does) and calls on_found with each path in
// order of finding. A folder that could not be entered or listed to its end, and a
// folder that changed after it was listed (its files may have moved past the search, or
// be found twice), are added to *passed_over.
void SearchFolder(const std::string& folder, const std::string& masks,
                  const std::function<void(std::string_view path)>& on_found, std::vector<PassedOver>* passed_over);

}  // namespace keyw
