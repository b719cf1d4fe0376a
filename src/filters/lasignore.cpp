/*
 * Parses the "-ignore_" options into a condition word plus a 256-bit class set, and tests points
 * against both. parse sets one condition bit for each 32-class word that holds a class, or a
 * return-type or flag bit, and blanks every argument it consumes. matches checks classes first,
 * then return types, then flags, and stops at the first hit. needed_fields reports which point
 * fields those checks read, and set replaces the whole state with stored values.
 */
#include "filters/lasignore.h"

#include <cstdio>
#include <cstring>

#include "las/numberscan.h"

namespace {
// Only the first character is looked at, so a following option such as "-ignore_single" ends a
// class list because '-' is no digit.
bool starts_with_digit(const char* text) { return text[0] >= '0' && text[0] <= '9'; }
}  // namespace

void LASignore::usage() {
  fprintf(stderr, "Ignore points based on classifications.\n");
  fprintf(stderr, "  -ignore_class 7\n");
  fprintf(stderr, "  -ignore_class 0 1 7 33\n");
  fprintf(stderr, "Ignore points based on return type.\n");
  fprintf(stderr, "  -ignore_first -ignore_first_of_many\n");
  fprintf(stderr, "  -ignore_last -ignore_last_of_many\n");
  fprintf(stderr, "  -ignore_intermediate\n");
  fprintf(stderr, "  -ignore_single\n");
  fprintf(stderr, "Ignore points based on flags.\n");
  fprintf(stderr, "  -ignore_synthetic -ignore_keypoint\n");
  fprintf(stderr, "  -ignore_withheld -ignore_overlap\n");
}

bool LASignore::parse(int& i, int argc, char* argv[]) {
  const char* option = argv[i];
  // Both spellings fill the same class set, and matches picks the legacy or extended class per
  // point.
  if (strcmp(option, "-ignore_class") == 0 || strcmp(option, "-ignore_extended_class") == 0) {
    if (i + 1 >= argc) {
      fprintf(stderr, "ERROR: '%s' needs 1 at least argument: classification\n", option);
      return false;
    }
    // The option is blanked first; keep its text for the messages.
    char name[32];
    snprintf(name, sizeof(name), "%s", option);
    argv[i][0] = '\0';
    // At least one value is taken, since one was checked to exist, and more follow while the next
    // argument starts with a digit. For "-ignore_class 0 1 7 33 -ignore_single" the loop takes 0,
    // 1, 7 and 33, leaving i on "33".
    do {
      i++;
      uint32_t value;
      if (!scan_prefix_uint32(argv[i], &value)) {
        fprintf(stderr, "ERROR: '%s' needs arguments between 0 and 255 but '%s' is no valid code\n", name, argv[i]);
        return false;
      }
      if (value > 255) {
        fprintf(stderr, "ERROR: '%s' needs arguments between 0 and 255 but '%u' is out of range\n", name, value);
        return false;
      }
      // Class 33 goes to word 1, bit 1, with condition bit 0x02; class 7 goes to word 0, bit 7,
      // with condition 0x01.
      classes[value / 32] |= 1u << (value % 32);
      conditions |= 1u << (value / 32);
      argv[i][0] = '\0';
    } while (i + 1 < argc && starts_with_digit(argv[i + 1]));
    return true;
  }
  // The mask replaces word 0 (classes 0 to 31) whole, dropping earlier -ignore_class bits there,
  // while words 1 to 7 keep theirs.
  if (strcmp(option, "-ignore_class_mask") == 0) {
    if (i + 1 >= argc) {
      fprintf(stderr, "ERROR: '%s' needs 1 argument: mask\n", option);
      return false;
    }
    uint32_t mask;
    if (!scan_prefix_uint32(argv[i + 1], &mask)) {
      fprintf(stderr, "ERROR: '%s' needs argument between 0x00000000 and 0xFFFFFFFF but '%s' is no valid mask\n",
              option, argv[i + 1]);
      return false;
    }
    // A zero mask would ignore nothing and an all-ones mask every class of word 0, so both are
    // refused.
    if (mask == 0 || mask == 0xFFFFFFFFu) {
      fprintf(stderr, "ERROR: '%s' needs argument between 0x00000000 and 0xFFFFFFFF but %u makes no sense\n", option,
              mask);
      return false;
    }
    classes[0] = mask;
    conditions |= 0x01;
    argv[i][0] = '\0';
    argv[i + 1][0] = '\0';
    // i is left on the mask, the last consumed argument.
    i++;
    return true;
  }
  struct Flag {
    const char* option;
    uint32_t bits;
  };
  // Matching is exact, so table order does not matter. "-ignore_first" and "-ignore_last" also set
  // single, because a lone return is both first and last.
  static const Flag flags[] = {
      {"-ignore_first_of_many", first_of_many}, {"-ignore_first", first_of_many | single},
      {"-ignore_last_of_many", last_of_many},   {"-ignore_last", last_of_many | single},
      {"-ignore_intermediate", intermediate},   {"-ignore_single", single},
      {"-ignore_synthetic", synthetic},         {"-ignore_keypoint", keypoint},
      {"-ignore_withheld", withheld},           {"-ignore_overlap", overlap},
  };
  for (const Flag& flag : flags) {
    if (strcmp(option, flag.option) == 0) {
      conditions |= flag.bits;
      argv[i][0] = '\0';
      return true;
    }
  }
  // Unknown options are not blanked.
  fprintf(stderr, "ERROR: cannot understand argument '%s'\n", option);
  return false;
}

// Class words whose condition bit is clear are zeroed, so matches never tests stale bits. For
// example, conditions 0x01 keeps only class_words[0].
void LASignore::set(uint32_t conditions, const uint32_t class_words[8]) {
  this->conditions = conditions;
  for (int k = 0; k < 8; k++) classes[k] = (conditions & (1u << k)) ? class_words[k] : 0;
}

bool LASignore::matches(const LASpoint* point) const {
  if (conditions & 0xFF) {
    // c / 32 picks the word and c % 32 the bit; class 40 tests word 1, bit 8.
    const uint32_t c = point->extended_point_type != 0 ? point->extended_classification : point->classification;
    if (classes[c / 32] & (1u << (c % 32))) return true;
  }
  // A point with fewer than 2 returns, including 0, counts as single. Return number 0 counts as
  // first. With 3 returns, return 2 is intermediate and return 3 is last.
  if (conditions & 0xF00) {
    const uint32_t rn = point->return_number;
    const uint32_t nr = point->number_of_returns;
    if ((conditions & single) && nr < 2) return true;
    if ((conditions & first_of_many) && nr >= 2 && rn <= 1) return true;
    if ((conditions & last_of_many) && nr >= 2 && rn >= nr) return true;
    if ((conditions & intermediate) && rn > 1 && rn < nr) return true;
  }
  if (conditions & 0xF000) {
    if ((conditions & synthetic) && point->synthetic_flag) return true;
    if ((conditions & keypoint) && point->keypoint_flag) return true;
    if ((conditions & withheld) && point->withheld_flag) return true;
    if ((conditions & overlap) && point->get_extended_overlap_flag()) return true;
  }
  return false;
}

// Return-type conditions add no bit here, only class (0x2) and flag (0xF000 → 0x4) conditions do.
uint32_t LASignore::needed_fields() const {
  uint32_t fields = 0;
  if (conditions & 0xFF) fields |= 0x2;
  if (conditions & 0xF000) fields |= 0x4;
  return fields;
}
