// The walk keeps one path buffer and one list of subfolder names per level of the
// current path. A folder's listing is read to its end and closed before any of its
// subfolders is opened, which both gives the files-before-subfolders order and keeps a
// single listing open.
#include "search/file_search.h"

#include <utility>

namespace keyw {

namespace {
std::function<void(std::string_view)> after_folder_listed;
}  // namespace

// Starts with a set built from no masks, so ListFolder has a set to dereference even if
// SetFileMasks is never called.
FileSearch::FileSearch(FolderLister& lister)
    : lister_(lister), mask_set_(std::make_shared<const MaskSet>(LineList())) {}

FileSearch::~FileSearch() = default;

void FileSearch::SetRootDirectory(std::string root) { root_ = std::move(root); }

void FileSearch::SetFileMasks(const LineList& masks) {
  mask_set_ = std::make_shared<const MaskSet>(masks);
}

// Takes effect only during a search, for instance from a callback; the loops test the flag before
// each entry and each folder.
void FileSearch::Abort() {
  if (running_) aborted_ = true;
}

bool FileSearch::Search() {
  if (running_) return false;
  running_ = true;
  aborted_ = false;
  // The search holds its own reference, so SetFileMasks called from a callback changes the next
  // search, not this one.
  active_masks_ = mask_set_;
  depth_ = 0;
  entered_.clear();
  listed_.clear();
  // Cleared however the search ends, a blank mask's failure included.
  struct Finish {
    FileSearch& search;
    ~Finish() {
      search.running_ = false;
      search.active_masks_.reset();
      search.depth_ = 0;
      search.entered_.clear();
    }
  } finish{*this};

  const bool root_passes = RootPasses();
  path_ = root_;
  if (path_.empty() || path_.back() != '/') path_ += '/';
  // When the root does not pass, its own files go unreported, but its subfolders are still walked.
  ListFolder(root_passes);

  while (depth_ > 0 && !aborted_) {
    Level& level = levels_[depth_ - 1];
    if (level.next == level.subfolders.Count()) {
      --depth_;
      continue;
    }
    // The index moves on before the descent, so the walk resumes at the next sibling once the
    // deeper levels are used up.
    const std::string_view name = level.subfolders[level.next++];
    // Drops whatever the previous sibling left behind: at level "/a/", "/a/b/x/" is cut back to 3
    // bytes and becomes "/a/c/".
    path_.resize(level.path_length);
    path_.append(name);
    path_ += '/';
    ListFolder(true);
  }
  return !aborted_;
}

// Judges the root by its last component without one trailing slash: "/home/.mail/" gives ".mail"
// and fails. Names of subfolders are not put to this test.
bool FileSearch::RootPasses() const {
  std::string_view folder(root_);
  if (folder.ends_with('/')) folder.remove_suffix(1);
  bool is_folder = false;
  if (!lister_.LookUp(std::string(folder), &is_folder) || !is_folder) return false;
  const size_t slash = folder.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  return !name.starts_with('.');
}

void FileSearch::ListFolder(bool report_files) {
  ListingStatus status;
  std::unique_ptr<FolderListing> listing = lister_.Open(path_, &status);
  if (listing == nullptr) {
    switch (status.error) {
      case ListingError::kNotFound:
        FolderFailed(FolderError::kNotFound, status.system_error);
        break;
      case ListingError::kAccessDenied:
        FolderFailed(FolderError::kAccessDenied, status.system_error);
        break;
      case ListingError::kNone:
      case ListingError::kOther:
        FolderFailed(FolderError::kOpenFailed, status.system_error);
        break;
    }
    return;
  }
  // A folder reached a second time, as through a link to a parent, is reported and not walked
  // again, which keeps the walk finite.
  if (!entered_.insert(listing->Identity()).second) {
    FolderFailed(FolderError::kAlreadyEntered, 0);
    return;
  }
  if (watch_for_changes_) {
    // Stamped before the first entry is read, so that the later comparison also covers the time of
    // the listing itself.
    if (const std::optional<FolderStamp> stamp = listing->Stamp()) listed_.push_back({path_, *stamp});
  }

  // A level is taken only after the folder has opened and proved new; a failed one leaves depth_
  // alone and the walk goes on. Levels are reused, hence the clearing.
  if (depth_ == levels_.size()) levels_.emplace_back();
  Level& level = levels_[depth_++];
  level.path_length = path_.size();
  level.subfolders.Clear();
  level.next = 0;

  const MaskSet& masks = *active_masks_;
  while (!aborted_ && listing->Next(entry_)) {
    if (OnProgress) OnProgress();
    if (entry_.is_folder) {
      if (entry_.name != "." && entry_.name != "..") level.subfolders.Append(entry_.name);
    } else if (report_files && masks.Matches(entry_.name)) {
      path_.append(entry_.name);
      if (OnFindFile) OnFindFile(path_);
      // path_ must be the folder's path again before the next entry or an error report uses it.
      path_.resize(level.path_length);
    }
  }
  // Files already reported stand, and the subfolders read before the break are still walked.
  if (!aborted_ && !listing->EndedNormally()) {
    FolderFailed(FolderError::kBrokeOff, listing->Status().system_error);
  }
  if (after_folder_listed) after_folder_listed(std::string_view(path_).substr(0, level.path_length));
}

// Reads the list the last search left, which stays until the next one starts; it is empty if
// watch_for_changes_ was off.
std::vector<std::string> FileSearch::FoldersChangedSinceListed() const {
  std::vector<std::string> changed;
  for (const Listed& folder : listed_) {
    if (lister_.StampNow(folder.folder_path) != folder.stamp) changed.push_back(folder.folder_path);
  }
  return changed;
}

namespace testing_hooks {

void AfterFolderListed(std::function<void(std::string_view folder_path)> hook) {
  after_folder_listed = std::move(hook);
}

}  // namespace testing_hooks

// Reports path_, so it must be called while that holds the folder's path and no file name.
void FileSearch::FolderFailed(FolderError error, int system_error) const {
  if (OnFolderError) OnFolderError(path_, error, system_error);
}

}  // namespace keyw
