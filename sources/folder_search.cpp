#include "sources/folder_search.h"

#include "platform/failure.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "search/file_search.h"
#include "search/masks.h"

namespace keyw {

namespace {

// A folder the search passed over, as a message; empty for one that is no loss (a
// folder entered already, through another link).
std::string FolderMessage(std::string_view folder_path, FolderError error, int system_error) {
  if (folder_path.size() > 1 && folder_path.ends_with('/')) folder_path.remove_suffix(1);
  switch (error) {
    case FolderError::kNotFound:
    case FolderError::kAccessDenied:
    case FolderError::kOpenFailed:
      return "cannot enter folder " + Quoted(folder_path) + ": " + SystemErrorText(system_error);
    case FolderError::kBrokeOff:
      return "cannot list folder " + Quoted(folder_path) + " to its end: " + SystemErrorText(system_error);
    case FolderError::kAlreadyEntered:
      break;
  }
  return "";
}

}  // namespace

void SearchFolder(const std::string& folder, const std::string& masks,
                  const std::function<void(std::string_view path)>& on_found, std::vector<PassedOver>* passed_over) {
  FileSearch search;
  search.SetRootDirectory(folder);
  search.SetFileMasks(SplitMasks(masks));
  search.OnFindFile = [&](std::string_view found) { on_found(found); };
  search.OnFolderError = [&](std::string_view folder_path, FolderError error, int system_error) {
    std::string message = FolderMessage(folder_path, error, system_error);
    if (!message.empty()) passed_over->push_back(PassedOver{false, std::move(message)});
  };
  search.SetWatchForChanges(true);
  search.Search();
  // A folder that changed after it was listed may have had files moved past the search
  // (into a folder listed already), or found twice: the list may not be the tree's.
  for (std::string_view folder_path : search.FoldersChangedSinceListed()) {
    if (folder_path.size() > 1 && folder_path.ends_with('/')) folder_path.remove_suffix(1);
    passed_over->push_back(PassedOver{false, "the tree changed while it was searched: folder " + Quoted(folder_path) +
                                                 " changed after it was listed"});
  }
}

}  // namespace keyw
