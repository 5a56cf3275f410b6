// Paths cleaned as text and the system's error texts in the messages that name a path.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace keyw {
namespace {

namespace fs = std::filesystem;

TEST(Paths, AbsolutePathIsCleanedAsText) {
  EXPECT_EQ(AbsolutePath("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(AbsolutePath("/.."), "/");
  EXPECT_EQ(AbsolutePath("/"), "/");
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(AbsolutePath("x.txt"), cwd == "/" ? "/x.txt" : cwd + "/x.txt");
}

TEST(Paths, SystemErrorTextHasNoFinalStop) {
  const std::string text = SystemErrorText(ENOENT);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '.');
  EXPECT_EQ(CannotOpenMessage("/no/such//file", ENOENT),
            "Cannot open file \"/no/such/file\". " + text);
}

}  // namespace
}  // namespace keyw
