/*
 * Runs SystemFolderLister against a real file system: a test builds a small tree in its own
 * TempFolder and compares the answers with what it built. Open gives a listing that is read with
 * Next until that returns false, and only then is EndedNormally asked. When Open fails it returns
 * null and leaves the reason in ListingStatus. LookUp answers for one path without a listing.
 */
#include "platform/folder_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "tests/support/temp_folder.h"

namespace keyw {
namespace {

namespace fs = std::filesystem;

TEST(SystemFolderLister, GivesEveryEntryWithFoldersAndLinksToFoldersAsFolders) {
  TempFolder tmp;
  tmp.Make({"dir/", "file"});
  fs::create_directory_symlink("dir", tmp / "link_dir");
  fs::create_symlink("file", tmp / "link_file");
  fs::create_symlink("missing", tmp / "dangling");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);

  ListingStatus status;
  auto listing = SystemFolderLister().Open(tmp.path() + "/", &status);
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(status.error, ListingError::kNone);
  // Keyed by name, so the order in which the system gives the entries does not matter.
  std::map<std::string, bool> entries;
  FolderEntry entry;
  while (listing->Next(entry)) entries[entry.name] = entry.is_folder;
  // A dangling link and a fifo are still listed, as non-folders, and "." and ".." are not filtered
  // out.
  EXPECT_EQ(entries, (std::map<std::string, bool>{{".", true},
                                                  {"..", true},
                                                  {"dir", true},
                                                  {"link_dir", true},
                                                  {"file", false},
                                                  {"link_file", false},
                                                  {"dangling", false},
                                                  {"fifo", false}}));
  EXPECT_TRUE(listing->EndedNormally());
  EXPECT_FALSE(listing->Next(entry));

  // stat gives the device and inode pair that the listing's identity must equal.
  struct stat st;
  ASSERT_EQ(::stat(tmp.path().c_str(), &st), 0);
  EXPECT_EQ(listing->Identity(), (FolderIdentity{st.st_dev, st.st_ino}));
}

TEST(SystemFolderLister, OpenFailuresSayWhy) {
  TempFolder tmp;
  tmp.Make({"file"});
  // The link names itself, so following it never arrives and the system reports ELOOP.
  fs::create_symlink("loop", tmp / "loop");
  struct Case {
    std::string path;
    ListingError error;
    int system_error;
  };
  // ENOENT has its own error kind here; ENOTDIR and ELOOP share kOther, so only system_error tells
  // those two apart.
  const Case cases[] = {
      {tmp / "missing/", ListingError::kNotFound, ENOENT},
      {tmp / "file/", ListingError::kOther, ENOTDIR},
      {tmp / "loop/", ListingError::kOther, ELOOP},
  };
  for (const Case& c : cases) {
    ListingStatus status;
    EXPECT_EQ(SystemFolderLister().Open(c.path, &status), nullptr) << c.path;
    EXPECT_EQ(status.error, c.error) << c.path;
    EXPECT_EQ(status.system_error, c.system_error) << c.path;
  }
  if (::geteuid() != 0) {  // root may list any folder
    tmp.Make({"closed/"});
    fs::permissions(tmp / "closed", fs::perms::none);
    ListingStatus status;
    EXPECT_EQ(SystemFolderLister().Open(tmp / "closed/", &status), nullptr);
    EXPECT_EQ(status.error, ListingError::kAccessDenied);
  }
}

TEST(SystemFolderLister, LookUpFollowsLinks) {
  TempFolder tmp;
  tmp.Make({"dir/", "file"});
  fs::create_directory_symlink("dir", tmp / "link_dir");
  bool is_folder = false;
  EXPECT_FALSE(SystemFolderLister().LookUp("", &is_folder));
  EXPECT_FALSE(SystemFolderLister().LookUp(tmp / "missing", &is_folder));
  ASSERT_TRUE(SystemFolderLister().LookUp(tmp / "file", &is_folder));
  EXPECT_FALSE(is_folder);
  // is_folder is still false from the file, so true can only come from following the link.
  ASSERT_TRUE(SystemFolderLister().LookUp(tmp / "link_dir", &is_folder));
  EXPECT_TRUE(is_folder);
}

}  // namespace
}  // namespace keyw
