// The classification ignore set: option parsing with its messages, the
// conditions a point matches, the fields it needs and the help text.
#include "filters/lasignore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_fixture.h"
#include "support/argvector.h"

namespace {

using lastest::ArgVector;
using lastest::words;

// Parses every "-ignore_" argument of `options` as the read opener does.
struct Ignored {
  // The set under test; every successful parse call below adds its option to this one object.
  LASignore ignore;
  // Becomes false at the first failing parse, which also ends the loop, so at most one error
  // message reaches err.
  bool ok = true;
  std::string err;
  std::vector<std::string> left;
  explicit Ignored(const std::string& options) {
    ArgVector args(words(options));
    // Captures stderr so that parse messages land in err, where the Error suite compares them byte
    // for byte.
    testing::internal::CaptureStderr();
    // Index 0 is skipped, and only words that start with "-ignore_" are handed to parse; any other
    // word is left for left().
    for (int i = 1; i < args.argc() && ok; i++) {
      if (std::string(args.argv()[i]).rfind("-ignore_", 0) == 0) ok = ignore.parse(i, args.argc(), args.argv());
    }
    err = testing::internal::GetCapturedStderr();
    // For "-ignore_class 2 40 -v" only "-v" is expected here, so parse must consume the class
    // numbers along with the option word.
    left = args.left();
  }
};

TEST(LASignore, ClassesSetTheirWordsAndConditionBits) {
  Ignored i("-ignore_class 2 40 -v");
  ASSERT_TRUE(i.ok) << i.err;
  // Classes map to word class / 32 and bit class % 32: class 2 is bit 2 of word 0, and class 40 is
  // bit 8 of word 1. With both words in use the conditions read 0x03.
  EXPECT_EQ(i.ignore.get_conditions(), 0x03u);
  EXPECT_EQ(i.ignore.get_class_word(0), 1u << 2);
  EXPECT_EQ(i.ignore.get_class_word(1), 1u << 8);
  EXPECT_EQ(i.left, (std::vector<std::string>{"-v"}));
  // Class conditions need only field bit 0x2. The flag conditions further below need 0x4, and the
  // return types need none.
  EXPECT_EQ(i.ignore.needed_fields(), 0x2u);

  FilterPoint fixture;
  LASpoint& p = fixture.fresh();
  p.extended_point_type = 0;
  p.classification = 2;
  // On a legacy point (extended_point_type 0), only the legacy classification byte decides the
  // match.
  EXPECT_TRUE(i.ignore.ignores(&p));
  p.classification = 3;
  EXPECT_FALSE(i.ignore.ignores(&p));
  p.set_classification(40);  // legacy point: never class 40
  EXPECT_FALSE(i.ignore.ignores(&p));
  // The same stored class 40 matches once the point counts as extended.
  p.extended_point_type = 1;
  EXPECT_TRUE(i.ignore.ignores(&p));
}

TEST(LASignore, ClassMaskReplacesTheFirstWord) {
  Ignored i("-ignore_class 40 -ignore_class_mask 4");
  ASSERT_TRUE(i.ok) << i.err;
  // The mask overwrites word 0 with 4 (bit 2, class 2). The bit for class 40 in word 1 stays, and
  // the conditions do not change.
  EXPECT_EQ(i.ignore.get_class_word(0), 4u);
  EXPECT_EQ(i.ignore.get_class_word(1), 1u << 8);
  EXPECT_EQ(i.ignore.get_conditions(), 0x03u);
  EXPECT_TRUE(i.left.empty());
}

TEST(LASignore, ReturnTypes) {
  FilterPoint fixture;
  LASpoint& p = fixture.fresh();
  Ignored first("-ignore_first");
  // Each return option sets 0x800. "First" adds 0x100, "last" adds 0x200, and the three options at
  // the end together give 0xB00.
  EXPECT_EQ(first.ignore.get_conditions(), 0x900u);
  EXPECT_EQ(first.ignore.needed_fields(), 0u);
  p.return_number = 1;
  p.number_of_returns = 1;
  EXPECT_TRUE(first.ignore.ignores(&p));
  p.number_of_returns = 0;  // counts as single
  EXPECT_TRUE(first.ignore.ignores(&p));
  // Return 1 of 3 is still a first return; return 2 of 3 in the next step is not.
  p.number_of_returns = 3;
  EXPECT_TRUE(first.ignore.ignores(&p));
  p.return_number = 2;
  EXPECT_FALSE(first.ignore.ignores(&p));

  Ignored last("-ignore_last");
  EXPECT_EQ(last.ignore.get_conditions(), 0xA00u);
  // With number_of_returns still 3, return 3 counts as last.
  p.return_number = 3;
  EXPECT_TRUE(last.ignore.ignores(&p));

  Ignored middle("-ignore_intermediate");
  // Return 2 of 3 is intermediate, while 3 of 3 is the last and so is not intermediate.
  p.return_number = 2;
  EXPECT_TRUE(middle.ignore.ignores(&p));
  p.return_number = 3;
  EXPECT_FALSE(middle.ignore.ignores(&p));

  Ignored many("-ignore_first_of_many -ignore_last_of_many -ignore_single");
  EXPECT_EQ(many.ignore.get_conditions(), 0xB00u);
}

TEST(LASignore, Flags) {
  FilterPoint fixture;
  LASpoint& p = fixture.fresh();
  Ignored i("-ignore_synthetic -ignore_keypoint -ignore_withheld -ignore_overlap");
  EXPECT_EQ(i.ignore.get_conditions(), 0xF000u);
  EXPECT_EQ(i.ignore.needed_fields(), 0x4u);
  // A fresh fixture point has none of the four flags set, so nothing matches yet.
  EXPECT_FALSE(i.ignore.ignores(&p));
  p.set_keypoint_flag(true);
  EXPECT_TRUE(i.ignore.ignores(&p));
  p.set_keypoint_flag(false);
  // The overlap condition is met by the extended overlap flag alone.
  p.set_extended_overlap_flag(true);
  EXPECT_TRUE(i.ignore.ignores(&p));
}

TEST(LASignore, EmptySetIgnoresNothing) {
  // A default-constructed set has no conditions, needs no fields and ignores every point.
  LASignore ignore;
  FilterPoint fixture;
  EXPECT_FALSE(ignore.ignores(&fixture.fresh()));
  EXPECT_EQ(ignore.needed_fields(), 0u);
}

struct ErrorCase {
  const char* options;
  const char* message;
};

// The messages are compared verbatim, including their wording. A mask of 0 and a mask of
// 0xFFFFFFFF are both rejected, and any unknown "-ignore_" word fails.
const ErrorCase error_cases[] = {
    {"-ignore_class", "ERROR: '-ignore_class' needs 1 at least argument: classification\n"},
    {"-ignore_class 256", "ERROR: '-ignore_class' needs arguments between 0 and 255 but '256' is out of range\n"},
    {"-ignore_extended_class x",
     "ERROR: '-ignore_extended_class' needs arguments between 0 and 255 but 'x' is no valid code\n"},
    {"-ignore_class_mask", "ERROR: '-ignore_class_mask' needs 1 argument: mask\n"},
    {"-ignore_class_mask q",
     "ERROR: '-ignore_class_mask' needs argument between 0x00000000 and 0xFFFFFFFF but 'q' is no valid mask\n"},
    {"-ignore_class_mask 0",
     "ERROR: '-ignore_class_mask' needs argument between 0x00000000 and 0xFFFFFFFF but 0 makes no sense\n"},
    {"-ignore_class_mask 4294967295", "ERROR: '-ignore_class_mask' needs argument between 0x00000000 and 0xFFFFFFFF "
                                      "but 4294967295 makes no sense\n"},
    {"-ignore_nothing", "ERROR: cannot understand argument '-ignore_nothing'\n"},
};

class Error : public testing::TestWithParam<ErrorCase> {};

TEST_P(Error, FailsWithItsMessage) {
  Ignored i(GetParam().options);
  // Both the failure and the exact stderr text are checked for each case.
  EXPECT_FALSE(i.ok);
  EXPECT_EQ(i.err, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Options, Error, testing::ValuesIn(error_cases));

TEST(LASignore, Usage) {
  testing::internal::CaptureStderr();
  // usage() writes its help to stderr, which is compared in full.
  LASignore::usage();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Ignore points based on classifications.\n  -ignore_class 7\n  -ignore_class 0 1 7 33\n"
            "Ignore points based on return type.\n  -ignore_first -ignore_first_of_many\n"
            "  -ignore_last -ignore_last_of_many\n  -ignore_intermediate\n  -ignore_single\n"
            "Ignore points based on flags.\n  -ignore_synthetic -ignore_keypoint\n"
            "  -ignore_withheld -ignore_overlap\n");
}

}  // namespace
