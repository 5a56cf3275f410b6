// Folder listings: the only place that lists folders. The folder-tree search reads folders
// through the FolderLister interface, so tests can feed it listings in any order and
// with any failure; SystemFolderLister() is the real file system.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace keyw {

// One entry of a folder listing. is_folder is true for a folder and for a link that
// leads to a folder; everything else (file, pipe, socket, device, dangling link) is a
// file for the search.
struct FolderEntry {
  std::string name;
  bool is_folder = false;
};

// Why a listing could not be opened, or why it broke off.
enum class ListingError {
  kNone,          // opened; or ran out normally and closed cleanly
  kNotFound,      // ENOENT: the folder counts as empty
  kAccessDenied,  // EACCES: the folder counts as empty
  kOther,         // any other reason: the listing has failed
};

struct ListingStatus {
  ListingError error = ListingError::kNone;
  int system_error = 0;  // the errno behind error, 0 with kNone
};

// Device and inode: what makes two paths the same folder.
struct FolderIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// A folder as it was at one moment: which folder a path led to and when that folder's
// entries (or anything else of it) last changed. A file made, removed or renamed in it,
// or a folder moved in or out, changes the time.
struct FolderStamp {
  FolderIdentity identity;
  int64_t change_seconds = 0;
  int64_t change_nanoseconds = 0;
  bool operator==(const FolderStamp&) const = default;
};

// An open listing of one folder. Closing it (destroying it) at any time is allowed.
class FolderListing {
 public:
  FolderListing() = default;
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  virtual ~FolderListing();

  // The next entry, in the order the system gives, "." and ".." included: true and
  // entry filled; false when no entry is left, and then the listing is already closed
  // and Status() says how it ended. entry.name's storage is reused between calls.
  virtual bool Next(FolderEntry& entry) = 0;

  // kNone while entries come and after the listing ran out and closed cleanly; kOther
  // (with its errno) when reading or closing failed.
  virtual ListingStatus Status() const = 0;
  bool EndedNormally() const { return Status().error == ListingError::kNone; }

  // The listed folder's identity, for the search's loop guard.
  virtual FolderIdentity Identity() const = 0;

  // The folder as it was when the listing was opened, before any entry was read;
  // nullopt where that is not known.
  virtual std::optional<FolderStamp> Stamp() const { return std::nullopt; }
};

class FolderLister {
 public:
  FolderLister() = default;
  FolderLister(const FolderLister&) = delete;
  FolderLister& operator=(const FolderLister&) = delete;
  virtual ~FolderLister();

  // Opens the listing of folder_path (which ends with "/"; "dir/" and "/" alike).
  // nullptr when it cannot be opened, with *status saying why: kNotFound for a missing
  // folder, kAccessDenied for a refused one, kOther for anything else (a file, a link
  // loop, a name too long, ...).
  virtual std::unique_ptr<FolderListing> Open(const std::string& folder_path,
                                              ListingStatus* status) = 0;

  // Looks path up as a single entry, following links. false when it names nothing
  // ("" names nothing); otherwise true, with *is_folder.
  virtual bool LookUp(const std::string& path, bool* is_folder) = 0;

  // The folder at folder_path as it is now, links followed; nullopt when it is not there
  // (or where that is not known).
  virtual std::optional<FolderStamp> StampNow(const std::string& /*folder_path*/) { return std::nullopt; }
};

// The file system, through open/fdopendir/readdir; a process-wide instance.
FolderLister& SystemFolderLister();

}  // namespace keyw
