// A folder lister made of listings written by the test: any order, any failure, and a
// count of open listings so tests can see that only one is open at a time.
#pragma once

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/folder_listing.h"

namespace keyw {

class FakeFolderLister : public FolderLister {
 public:
  struct Folder {
    std::vector<FolderEntry> entries;
    ListingStatus open_failure;  // kNone: opens
    size_t break_after = static_cast<size_t>(-1);  // entries given before the listing breaks off
    FolderIdentity identity{};  // {0, 0}: one of its own
  };

  // Adds a folder at folder_path ("r/S/") with entries written as "name" for a file and
  // "name/" for a folder. "." and ".." come first, as the system gives them.
  Folder& Add(const std::string& folder_path, const std::vector<std::string>& names) {
    Folder& folder = folders_[folder_path];
    folder.entries = {{".", true}, {"..", true}};
    for (const std::string& name : names) {
      if (name.ends_with('/')) {
        folder.entries.push_back({name.substr(0, name.size() - 1), true});
      } else {
        folder.entries.push_back({name, false});
      }
    }
    return folder;
  }

  std::unique_ptr<FolderListing> Open(const std::string& folder_path, ListingStatus* status) override {
    const auto found = folders_.find(folder_path);
    if (found == folders_.end()) {
      *status = {ListingError::kNotFound, ENOENT};
      return nullptr;
    }
    const Folder& folder = found->second;
    if (folder.open_failure.error != ListingError::kNone) {
      *status = folder.open_failure;
      return nullptr;
    }
    *status = {};
    FolderIdentity identity = folder.identity;
    if (identity == FolderIdentity{}) {
      identity = {1, static_cast<uint64_t>(std::distance(folders_.begin(), found)) + 1};
    }
    return std::make_unique<Listing>(*this, folder, identity);
  }

  bool LookUp(const std::string& path, bool* is_folder) override {
    // Like the system, "" names nothing.
    if (!path.empty() && folders_.contains(path + "/")) {
      *is_folder = true;
      return true;
    }
    return false;
  }

  int open_listings() const { return open_; }
  int most_open_listings() const { return most_open_; }

 private:
  class Listing : public FolderListing {
   public:
    Listing(FakeFolderLister& lister, const Folder& folder, FolderIdentity identity)
        : lister_(lister), folder_(folder), identity_(identity) {
      lister_.most_open_ = std::max(lister_.most_open_, ++lister_.open_);
    }
    ~Listing() override { --lister_.open_; }
    bool Next(FolderEntry& entry) override {
      if (next_ == folder_.break_after) {
        status_ = {ListingError::kOther, EIO};
        return false;
      }
      if (next_ == folder_.entries.size()) return false;
      entry = folder_.entries[next_++];
      return true;
    }
    ListingStatus Status() const override { return status_; }
    FolderIdentity Identity() const override { return identity_; }

   private:
    FakeFolderLister& lister_;
    const Folder& folder_;
    FolderIdentity identity_;
    size_t next_ = 0;
    ListingStatus status_;
  };

  std::map<std::string, Folder> folders_;
  int open_ = 0;
  int most_open_ = 0;
};

}  // namespace keyw
