#include "search/file_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_folder_lister.h"
#include "platform/failure.h"
#include "tests/support/temp_folder.h"

namespace keyw {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

const char kDefaultMasks[] = "*.htm;*html;*.txt";

struct FolderFailure {
  std::string folder_path;
  FolderError error;
  int system_error;
  bool operator==(const FolderFailure&) const = default;
};

// What one search reported.
struct Record {
  std::vector<std::string> found;
  std::vector<FolderFailure> failures;
  int progress = 0;
};

// Hooks a record to the search's callbacks.
Record& Watch(FileSearch& search, Record& record) {
  search.OnFindFile = [&record](std::string_view path) { record.found.emplace_back(path); };
  search.OnProgress = [&record] { ++record.progress; };
  search.OnFolderError = [&record](std::string_view path, FolderError error, int system_error) {
    record.failures.push_back({std::string(path), error, system_error});
  };
  return record;
}

std::vector<std::string> Find(FolderLister& lister, const std::string& root,
                              const std::string& masks = kDefaultMasks, Record* out = nullptr) {
  FileSearch search(lister);
  search.SetRootDirectory(root);
  search.SetFileMasks(SplitMasks(masks));
  Record record;
  Watch(search, record);
  EXPECT_TRUE(search.Search());
  EXPECT_FALSE(search.Running());
  if (out != nullptr) *out = record;
  return record.found;
}

// --- Order, paths and failures, with listings in a chosen order ---

TEST(FileSearch, ReportsAFoldersOwnFilesBeforeItsSubfoldersDepthFirst) {
  FakeFolderLister lister;
  lister.Add("A/", {"S/", "a.htm", "T/", "b.txt", "c.exe"});
  lister.Add("A/S/", {"U/", "s.htm"});
  lister.Add("A/S/U/", {"u.html"});
  lister.Add("A/T/", {"t.htm"});
  Record record;
  EXPECT_THAT(Find(lister, "A", kDefaultMasks, &record),
              ElementsAre("A/a.htm", "A/b.txt", "A/S/s.htm", "A/S/U/u.html", "A/T/t.htm"));
  EXPECT_EQ(record.progress, 7 + 4 + 3 + 3);  // every entry, "." and ".." included
  EXPECT_EQ(lister.most_open_listings(), 1);
  EXPECT_EQ(lister.open_listings(), 0);
}

TEST(FileSearch, EmptyRootTextSearchesTheSubfoldersOfSlashOnly) {
  for (const char* root : {"", "/"}) {
    FakeFolderLister lister;
    lister.Add("/", {"a.htm", "S/"});
    lister.Add("/S/", {"s.htm"});
    EXPECT_THAT(Find(lister, root), ElementsAre("/S/s.htm")) << "root: " << root;
  }
}

TEST(FileSearch, FoldersThatCannotBeListedArePassedOverAndTheRestIsSearched) {
  FakeFolderLister lister;
  lister.Add("r/", {"missing/", "refused/", "failed/", "cut/", "z.htm"});
  lister.Add("r/refused/", {"x.htm"}).open_failure = {ListingError::kAccessDenied, EACCES};
  lister.Add("r/failed/", {"x.htm"}).open_failure = {ListingError::kOther, EIO};
  // Breaks off after ".", "..", "sub" and "before.htm".
  lister.Add("r/cut/", {"sub/", "before.htm", "after.htm", "sub2/"}).break_after = 4;
  lister.Add("r/cut/sub/", {"deep.htm"});
  lister.Add("r/cut/sub2/", {"never.htm"});
  Record record;
  EXPECT_THAT(Find(lister, "r", kDefaultMasks, &record),
              ElementsAre("r/z.htm", "r/cut/before.htm", "r/cut/sub/deep.htm"));
  EXPECT_THAT(record.failures,
              ElementsAre(FolderFailure{"r/missing/", FolderError::kNotFound, ENOENT},
                          FolderFailure{"r/refused/", FolderError::kAccessDenied, EACCES},
                          FolderFailure{"r/failed/", FolderError::kOpenFailed, EIO},
                          FolderFailure{"r/cut/", FolderError::kBrokeOff, EIO}));
  EXPECT_EQ(lister.open_listings(), 0);
}

TEST(FileSearch, BlankMaskEndsTheSearchKeepingWhatWasFound) {
  FakeFolderLister lister;
  lister.Add("r/", {"a.htm", "S/", "b.htm", "c.txt", "d.htm"});
  lister.Add("r/S/", {"e.htm"});
  FileSearch search(lister);
  search.SetRootDirectory("r");
  search.SetFileMasks(SplitMasks("*.htm;;*.txt"));
  for (int run = 0; run < 2; ++run) {  // the object is ready for the next search
    Record record;
    Watch(search, record);
    try {
      search.Search();
      FAIL() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), "Search string cannot be blank");
    }
    EXPECT_THAT(record.found, ElementsAre("r/a.htm", "r/b.htm"));
    EXPECT_FALSE(search.Running());
    EXPECT_EQ(lister.open_listings(), 0);
  }
}

TEST(FileSearch, AbortFromInsideOnFindFileEndsAfterThatFile) {
  FakeFolderLister lister;
  lister.Add("r/", {"a.htm", "S/", "b.htm"});
  lister.Add("r/S/", {"c.htm"});
  FileSearch search(lister);
  search.SetRootDirectory("r");
  std::vector<std::string> found;
  bool abort = true;
  search.OnFindFile = [&](std::string_view path) {
    found.emplace_back(path);
    if (abort) search.Abort();
  };
  EXPECT_FALSE(search.Search());
  EXPECT_THAT(found, ElementsAre("r/a.htm"));
  EXPECT_FALSE(search.Running());
  EXPECT_EQ(lister.open_listings(), 0);

  abort = false;
  found.clear();
  EXPECT_TRUE(search.Search());
  EXPECT_THAT(found, ElementsAre("r/a.htm", "r/b.htm", "r/S/c.htm"));
}

TEST(FileSearch, ASearchStartedInsideARunningOneIsRefused) {
  FakeFolderLister lister;
  lister.Add("r/", {"a.htm", "S/"});
  lister.Add("r/S/", {"b.htm"});
  FileSearch search(lister);
  search.SetRootDirectory("r");
  std::vector<bool> nested;
  search.OnProgress = [&] {
    EXPECT_TRUE(search.Running());
    nested.push_back(search.Search());
  };
  Record record;
  search.OnFindFile = [&record](std::string_view path) { record.found.emplace_back(path); };
  EXPECT_TRUE(search.Search());
  EXPECT_THAT(nested, ElementsAreArray(std::vector<bool>(7, false)));
  EXPECT_THAT(record.found, ElementsAre("r/a.htm", "r/S/b.htm"));
}

TEST(FileSearch, NewSettingsDuringASearchWaitForTheNextOne) {
  FakeFolderLister lister;
  lister.Add("r/", {"a.htm", "b.txt", "c.htm"});
  lister.Add("q/", {"q.htm"});
  FileSearch search(lister);
  search.SetRootDirectory("r");
  search.SetFileMasks(SplitMasks("*.htm"));
  std::vector<std::string> found;
  search.OnFindFile = [&](std::string_view path) {
    found.emplace_back(path);
    search.SetFileMasks(SplitMasks("*.txt"));
    search.SetRootDirectory("q");
  };
  EXPECT_TRUE(search.Search());
  EXPECT_THAT(found, ElementsAre("r/a.htm", "r/c.htm"));
}

// A listing that gives one file and one subfolder, down to a fixed depth, without
// holding the tree in memory.
class DeepLister : public FolderLister {
 public:
  explicit DeepLister(size_t depth) : depth_(depth) {}
  std::unique_ptr<FolderListing> Open(const std::string& folder_path, ListingStatus* status) override {
    *status = {};
    const size_t level = folder_path.size() / 2;  // "r/", "r/d/", ...
    return std::make_unique<Listing>(level, level < depth_);
  }
  bool LookUp(const std::string&, bool* is_folder) override {
    *is_folder = true;
    return true;
  }

 private:
  class Listing : public FolderListing {
   public:
    Listing(size_t level, bool has_subfolder) : level_(level), has_subfolder_(has_subfolder) {}
    bool Next(FolderEntry& entry) override {
      if (next_ == 0) entry = {"f.htm", false};
      if (next_ == 1 && has_subfolder_) entry = {"d", true};
      return next_++ < (has_subfolder_ ? 2u : 1u);
    }
    ListingStatus Status() const override { return {}; }
    FolderIdentity Identity() const override { return {1, level_}; }

   private:
    size_t level_;
    bool has_subfolder_;
    size_t next_ = 0;
  };
  size_t depth_;
};

TEST(FileSearch, TreeFarDeeperThanACallStackCouldHold) {
  constexpr size_t kDepth = 200000;
  DeepLister lister(kDepth);
  FileSearch search(lister);
  search.SetRootDirectory("r");
  size_t found = 0;
  size_t last_length = 0;
  search.OnFindFile = [&](std::string_view path) {
    ++found;
    last_length = path.size();
  };
  EXPECT_TRUE(search.Search());
  EXPECT_EQ(found, kDepth);
  EXPECT_EQ(last_length, 2 * kDepth + 5);  // "r/" + "d/" * (kDepth - 1) + "f.htm"
}

// --- Real trees ---

TEST(FileSearchOnDisk, RootWithOrWithoutFinalSlashGivesTheSameEntries) {
  TempFolder tmp;
  tmp.Make({"a.htm", ".hidden.htm", "B.HTML", "skip.exe", "sub/s.htm", "sub/deeper/d.txt",
            ".hid/x.txt", ".hid/.y.htm"});
  const std::string root = tmp.path();
  const std::vector<std::string> found = Find(SystemFolderLister(), root);
  EXPECT_THAT(found, UnorderedElementsAreArray({root + "/a.htm", root + "/.hidden.htm",
                                                root + "/B.HTML", root + "/sub/s.htm",
                                                root + "/sub/deeper/d.txt", root + "/.hid/x.txt",
                                                root + "/.hid/.y.htm"}));
  ASSERT_EQ(found.size(), 7u);
  // The root's own files first, then each subfolder's tree in one piece.
  auto folder_of = [&root](const std::string& path) {
    const std::string rest = path.substr(root.size() + 1);
    const size_t slash = rest.find('/');
    return slash == std::string::npos ? std::string() : rest.substr(0, slash);
  };
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(folder_of(found[i]), "") << found[i];
  EXPECT_EQ(folder_of(found[3]), folder_of(found[4]));
  EXPECT_EQ(folder_of(found[5]), folder_of(found[6]));

  EXPECT_EQ(Find(SystemFolderLister(), root + "/"), found);
}

TEST(FileSearchOnDisk, RootsThatReportNoFilesOfTheirOwn) {
  TempFolder tmp;
  tmp.Make({"file.htm", ".d/own.htm", ".d/sub/in.htm"});
  struct Case {
    std::string root;
    std::vector<std::string> found;
    std::vector<FolderFailure> failures;
  };
  const Case cases[] = {
      {tmp / "missing", {}, {{tmp / "missing/", FolderError::kNotFound, ENOENT}}},
      {tmp / "file.htm", {}, {{tmp / "file.htm/", FolderError::kOpenFailed, ENOTDIR}}},
      {tmp / ".d", {tmp / ".d/sub/in.htm"}, {}},
      {tmp / ".d/", {tmp / ".d/sub/in.htm"}, {}},
  };
  for (const Case& c : cases) {
    Record record;
    EXPECT_THAT(Find(SystemFolderLister(), c.root, kDefaultMasks, &record), ElementsAreArray(c.found))
        << "root: " << c.root;
    EXPECT_THAT(record.failures, ElementsAreArray(c.failures)) << "root: " << c.root;
  }

  // "." names the current folder, whose own name begins with ".".
  const fs::path before = fs::current_path();
  fs::current_path(tmp / ".d");
  const std::vector<std::string> found = Find(SystemFolderLister(), ".");
  fs::current_path(before);
  EXPECT_THAT(found, ElementsAre("./sub/in.htm"));
}

TEST(FileSearchOnDisk, LinksToFoldersAreFollowedButNoFolderIsEnteredTwice) {
  TempFolder tmp;
  tmp.Make({"r/a.htm", "r/s/b.htm", "r/t/c.htm"});
  fs::create_directory_symlink("..", tmp / "r/s/up");      // to an ancestor
  fs::create_directory_symlink(".", tmp / "r/s/self");     // to itself
  fs::create_directory_symlink("../t", tmp / "r/s/to_t");  // to a sibling
  fs::create_symlink("a.htm", tmp / "r/link.htm");
  fs::create_symlink("missing", tmp / "r/dangling.htm");
  const std::string r = tmp / "r";
  Record record;
  const std::vector<std::string> found = Find(SystemFolderLister(), r, kDefaultMasks, &record);
  // t is searched once, under whichever of its two paths the listing order reaches
  // first; the other is passed over, so c.htm is not found (and counted) twice.
  const bool through_link = std::find(found.begin(), found.end(), r + "/s/to_t/c.htm") != found.end();
  const std::string c = through_link ? r + "/s/to_t/c.htm" : r + "/t/c.htm";
  const std::string t_again = through_link ? r + "/t/" : r + "/s/to_t/";
  EXPECT_THAT(found, UnorderedElementsAreArray({r + "/a.htm", r + "/link.htm", r + "/dangling.htm",
                                                r + "/s/b.htm", c}));
  std::vector<FolderFailure> failures = record.failures;
  std::sort(failures.begin(), failures.end(),
            [](const auto& a, const auto& b) { return a.folder_path < b.folder_path; });
  std::vector<FolderFailure> expected = {{r + "/s/self/", FolderError::kAlreadyEntered, 0},
                                         {r + "/s/up/", FolderError::kAlreadyEntered, 0},
                                         {t_again, FolderError::kAlreadyEntered, 0}};
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return a.folder_path < b.folder_path; });
  EXPECT_THAT(failures, ElementsAreArray(expected));
}

// 31 folders, each with two links to the next: 2^30 paths lead to the last one. Only
// a guard against folders above on the path let the search walk every one of them.
TEST(FileSearchOnDisk, LinkBombOfThirtyOneFoldersIsWalkedOnce) {
  TempFolder tmp;
  const int kFolders = 31;
  for (int i = 0; i < kFolders; ++i) tmp.Write("f" + std::to_string(i) + "/p.htm", "page");
  for (int i = 0; i + 1 < kFolders; ++i) {
    const std::string next = "../f" + std::to_string(i + 1);
    fs::create_directory_symlink(next, tmp / ("f" + std::to_string(i) + "/a"));
    fs::create_directory_symlink(next, tmp / ("f" + std::to_string(i) + "/b"));
  }
  Record record;
  const std::vector<std::string> found = Find(SystemFolderLister(), tmp / "f0", kDefaultMasks, &record);
  EXPECT_EQ(found.size(), static_cast<size_t>(kFolders));
  EXPECT_EQ(record.failures.size(), static_cast<size_t>(kFolders - 1));  // each second link
  for (const FolderFailure& failure : record.failures) EXPECT_EQ(failure.error, FolderError::kAlreadyEntered);
}

// The file system, except that folders other than the allowed ones list as empty
// (keeping their identity), so that a walk that leaves /proc for the rest of the
// machine stays small while every folder it enters is entered for real. Counts the
// times the root folder "/" is read.
class FencedLister final : public FolderLister {
 public:
  FencedLister(uint64_t allowed_device, FolderIdentity allowed_folder, FolderIdentity root)
      : allowed_device_(allowed_device), allowed_folder_(allowed_folder), root_(root) {}
  std::unique_ptr<FolderListing> Open(const std::string& folder_path, ListingStatus* status) override {
    std::unique_ptr<FolderListing> listing = SystemFolderLister().Open(folder_path, status);
    if (listing == nullptr) return listing;
    const FolderIdentity identity = listing->Identity();
    const bool allowed = identity.device == allowed_device_ || identity == allowed_folder_;
    return std::make_unique<FencedListing>(*this, allowed ? std::move(listing) : nullptr, identity);
  }
  bool LookUp(const std::string& path, bool* is_folder) override { return SystemFolderLister().LookUp(path, is_folder); }

  int root_read_ = 0;

 private:
  class FencedListing final : public FolderListing {
   public:
    FencedListing(FencedLister& lister, std::unique_ptr<FolderListing> real, FolderIdentity identity)
        : lister_(lister), real_(std::move(real)), identity_(identity) {}
    bool Next(FolderEntry& entry) override {
      if (!read_ && identity_ == lister_.root_) ++lister_.root_read_;
      read_ = true;
      return real_ != nullptr && real_->Next(entry);
    }
    ListingStatus Status() const override { return real_ ? real_->Status() : ListingStatus{}; }
    FolderIdentity Identity() const override { return identity_; }

   private:
    FencedLister& lister_;
    std::unique_ptr<FolderListing> real_;
    FolderIdentity identity_;
    bool read_ = false;
  };
  uint64_t allowed_device_;
  FolderIdentity allowed_folder_;
  FolderIdentity root_;
};

// A link to /proc leads through /proc/<pid>/root and cwd back to "/" (and so to /proc
// again) once for every process: with a guard against folders on the path only, each of
// those paths was walked. Now "/" is entered once. The rest of the machine lists as
// empty here, so the test walks /proc and its own tree only.
TEST(FileSearchOnDisk, LinkToProcEntersTheRootFolderOnce) {
  struct stat proc_st, root_st, r_st;
  if (::stat("/proc/self", &proc_st) != 0) GTEST_SKIP() << "no /proc here";
  TempFolder tmp;
  tmp.Write("r/a.htm", "page");
  fs::create_directory_symlink("/proc", tmp / "r/proc");
  ASSERT_EQ(::stat("/", &root_st), 0);
  ASSERT_EQ(::stat((tmp / "r").c_str(), &r_st), 0);
  FencedLister lister(proc_st.st_dev, {r_st.st_dev, r_st.st_ino}, {root_st.st_dev, root_st.st_ino});
  EXPECT_THAT(Find(lister, tmp / "r", "a.htm"), ElementsAre(tmp / "r/a.htm"));
  EXPECT_EQ(lister.root_read_, 1);
}

TEST(FileSearchOnDisk, EmptyMaskListFindsEveryFile) {
  TempFolder tmp;
  tmp.Make({"a.exe", "sub/b"});
  for (const char* masks : {"", " ; ;; "}) {
    EXPECT_THAT(Find(SystemFolderLister(), tmp.path(), masks),
                ElementsAre(tmp / "a.exe", tmp / "sub/b"));
  }
}

}  // namespace
}  // namespace keyw
