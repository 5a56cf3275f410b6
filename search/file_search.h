// The folder-tree search: walks a folder and all its subfolders and reports every file
// whose name matches the masks, in a fixed order, on the calling thread.
//
// Order: a folder's own files are reported, in listing order, before any of its
// subfolders is searched; subfolders are then searched depth first in the order the
// listing gave them. With a root "A" holding S/s.htm and a.htm, listed as "S", "a.htm":
//   A/a.htm, A/S/s.htm
//
// Paths are built as text and never normalised. The folder path is the root text with
// one "/" appended unless it already ends with "/"; a subfolder's folder path is its
// parent's followed by its name and "/"; a found path is the folder path followed by
// the file's name:
//   root "docs" or "docs/" -> "docs/a.htm", "docs/sub/b.htm"
//   root ""                -> "/etc/..."     (the folder path is "/")
//
// The root's own files are reported only when the root passes the root test: the root
// text less one final "/" names a folder (links followed) whose own name, the text
// after its last "/", does not begin with ".". So "/", "", "." and "x/.cache" never
// report their own files. The root's subfolders are searched in any case.
//
// Folders that cannot be listed are passed over in silence: a missing or refused folder
// counts as empty; a listing that fails to open is skipped, and one that breaks off
// still has the subfolders it gave searched. A folder already entered in this search
// (same device and inode, through a link or not) is not entered again: links that lead
// back up end there, a chain of folders each linking twice to the next is walked once
// rather than once per path, and no file is reported twice through two links.
// OnFolderError says which folders were passed over and why.
//
// Only one folder listing is open at a time and the walk keeps its own stack, so tree
// depth is bounded by memory only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/line_list.h"
#include "platform/folder_listing.h"
#include "search/masks.h"

namespace keyw {

// Why a folder was passed over or counted as empty.
enum class FolderError {
  kNotFound,      // counted as empty
  kAccessDenied,  // counted as empty
  kOpenFailed,    // its listing could not be opened for another reason
  kBrokeOff,      // its listing broke off; the entries given so far were used
  kAlreadyEntered,  // this search has entered it already (through a link)
};

class FileSearch {
 public:
  // lister must outlive the search.
  explicit FileSearch(FolderLister& lister = SystemFolderLister());
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;
  ~FileSearch();

  // Taken unchanged: not trimmed, not made absolute.
  void SetRootDirectory(std::string root);

  // Compiles the masks (the search keeps no reference to the list). An empty list lets every file pass. A search
  // that is running keeps the masks it started with.
  void SetFileMasks(const LineList& masks);

  // A found file's path, as built (see above). The view is valid during the call only.
  std::function<void(std::string_view path)> OnFindFile;
  // Once for every folder entry examined, "." and ".." included, before it is looked at.
  std::function<void()> OnProgress;
  // A folder passed over or counted as empty, with the reason and its errno (0 for a
  // folder already entered). Not needed for searching; for tests and logs.
  std::function<void(std::string_view folder_path, FolderError error, int system_error)>
      OnFolderError;

  // Runs the whole search on the calling thread, firing the callbacks from inside.
  // Returns false at once, without searching, when a search of this object is already
  // running (a callback may call Search); otherwise true when the search ran to its
  // end and false when it was aborted. Throws Failure "Search string cannot be blank"
  // when the masks reach an empty mask; files reported before stay reported. However
  // it ends, the open listing is closed and Running() is false again.
  bool Search();

  // Ends a running search once the entry in hand has been dealt with; no effect when
  // none runs. Safe to call from inside OnProgress and OnFindFile.
  void Abort();

  bool Running() const { return running_; }

  // Keeps, from the next search on, every listed folder as it was when it was listed,
  // for FoldersChangedSinceListed.
  void SetWatchForChanges(bool watch) { watch_for_changes_ = watch; }
  // After a search that watched: the folder paths (as built) of the listed folders that
  // changed since they were listed, or are gone, in the order they were listed. A file
  // made, removed or renamed in a folder after it was listed, or a folder moved from one
  // not yet listed into one already listed, may be missing from what the search found
  // or found twice; such a search's list is not the tree's.
  std::vector<std::string> FoldersChangedSinceListed() const;

 private:
  struct IdentityHash {
    size_t operator()(const FolderIdentity& id) const {
      return std::hash<uint64_t>()(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
    }
  };
  // One folder on the path from the root: its subfolders still to search.
  struct Level {
    size_t path_length = 0;  // length of its folder path in path_
    LineList subfolders;
    size_t next = 0;  // index of the next subfolder to search
  };

  bool RootPasses() const;
  // Lists the folder whose path is in path_: reports its files when report_files,
  // notes its subfolders on a new level.
  void ListFolder(bool report_files);
  void FolderFailed(FolderError error, int system_error) const;

  FolderLister& lister_;
  std::string root_;
  std::shared_ptr<const MaskSet> mask_set_;

  // State of the running search.
  bool running_ = false;
  bool aborted_ = false;
  std::shared_ptr<const MaskSet> active_masks_;
  std::string path_;  // folder path of the folder in hand, then one name while reporting
  std::vector<Level> levels_;  // kept between searches for their storage
  size_t depth_ = 0;           // levels_ in use
  std::unordered_set<FolderIdentity, IdentityHash> entered_;  // every folder listed so far
  FolderEntry entry_;
  bool watch_for_changes_ = false;
  struct Listed {
    std::string folder_path;
    FolderStamp stamp;
  };
  std::vector<Listed> listed_;  // with watch_for_changes_: every folder listed
};

namespace testing_hooks {
// Called after each folder's listing was read to its end, with the folder path.
void AfterFolderListed(std::function<void(std::string_view folder_path)> hook);
}  // namespace testing_hooks

}  // namespace keyw
