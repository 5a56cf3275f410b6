// The file system's folder listings. Entry types come from readdir's d_type; only
// links and file systems that leave the type unknown cost an extra fstatat, made
// relative to the open folder so that no path is rebuilt.
#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace keyw {

FolderListing::~FolderListing() = default;
FolderLister::~FolderLister() = default;

namespace {

FolderStamp StampOf(const struct stat& st) {
  return FolderStamp{FolderIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
                     static_cast<int64_t>(st.st_ctim.tv_sec), static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

ListingStatus StatusOf(int error) {
  switch (error) {
    case ENOENT:
      return {ListingError::kNotFound, error};
    case EACCES:
      return {ListingError::kAccessDenied, error};
    default:
      return {ListingError::kOther, error};
  }
}

class SystemListing final : public FolderListing {
 public:
  SystemListing(DIR* dir, FolderStamp stamp) : dir_(dir), stamp_(stamp) {}
  ~SystemListing() override {
    if (dir_ != nullptr) ::closedir(dir_);
  }

  bool Next(FolderEntry& entry) override {
    if (dir_ == nullptr) return false;
    errno = 0;
    const dirent* d = ::readdir(dir_);
    if (d == nullptr) {
      if (errno != 0) status_ = {ListingError::kOther, errno};
      Close();
      return false;
    }
    entry.name.assign(d->d_name);
    switch (d->d_type) {
      case DT_DIR:
        entry.is_folder = true;
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // Follows links: a link to a folder is searched like a folder; a dangling
        // link, or one that cannot be looked up, is a file.
        struct stat st;
        entry.is_folder = ::fstatat(::dirfd(dir_), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        break;
      }
      default:
        entry.is_folder = false;
        break;
    }
    return true;
  }

  ListingStatus Status() const override { return status_; }
  FolderIdentity Identity() const override { return stamp_.identity; }
  std::optional<FolderStamp> Stamp() const override { return stamp_; }

 private:
  void Close() {
    if (::closedir(dir_) != 0 && status_.error == ListingError::kNone) {
      status_ = {ListingError::kOther, errno};
    }
    dir_ = nullptr;
  }

  DIR* dir_;
  FolderStamp stamp_;  // from the open folder, before its first entry was read
  ListingStatus status_;
};

class SystemLister final : public FolderLister {
 public:
  std::unique_ptr<FolderListing> Open(const std::string& folder_path,
                                      ListingStatus* status) override {
    const int fd = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *status = StatusOf(errno);
      return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      *status = StatusOf(errno);
      ::close(fd);
      return nullptr;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      *status = StatusOf(errno);
      ::close(fd);
      return nullptr;
    }
    *status = {};
    return std::make_unique<SystemListing>(dir, StampOf(st));
  }

  bool LookUp(const std::string& path, bool* is_folder) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    *is_folder = S_ISDIR(st.st_mode);
    return true;
  }

  std::optional<FolderStamp> StampNow(const std::string& folder_path) override {
    struct stat st;
    if (::stat(folder_path.c_str(), &st) != 0) return std::nullopt;
    return StampOf(st);
  }
};

}  // namespace

FolderLister& SystemFolderLister() {
  static SystemLister lister;
  return lister;
}

}  // namespace keyw
