// Numbers in command-line arguments, read by one of two rules:
//
// - prefix: leading white space is skipped and a number at the start of the
//   text is enough; whatever follows it is ignored (sscanf's "%lf", atof,
//   atoi).
// - whole: the entire text must be the number; trailing characters, even
//   blanks, make it unreadable.
//
// Which rule an option uses is part of its command-line contract, so each
// call site names its rule rather than choosing a conversion of its own.
// Unless stated, decimal integers only ("0x1F" reads as 0 followed by text),
// while the floating-point forms accept what strtod accepts: hexadecimal
// ("0x10" is 16), "inf" and "nan"; out of range they give +-infinity or
// an underflowed value instead of an error.
//
// The text must not be null. The scan_* functions return false when the
// text holds no number under their rule and then leave *value unchanged.
#ifndef TIECHECK_LAS_NUMBERSCAN_H
#define TIECHECK_LAS_NUMBERSCAN_H

#include <cstdint>

// Prefix rule.
[[nodiscard]] bool scan_prefix_double(const char* text, double* value);
[[nodiscard]] bool scan_prefix_float(const char* text, float* value);
// Also false outside the 32-bit range, which sscanf's "%d" leaves
// undefined.
[[nodiscard]] bool scan_prefix_int32(const char* text, int32_t* value);
// Also false for a minus sign, which sscanf's "%u" would wrap, and above
// 4294967295.
[[nodiscard]] bool scan_prefix_uint32(const char* text, uint32_t* value);

// Prefix rule without a refusal, as atof and atoi: 0 when no number starts
// the text.
double prefix_double_or_zero(const char* text);
// Beyond 32 bits: the low 32 bits of the number saturated to 64 bits, which
// is what atoi gives on LP64 systems (so "4294967297" is 1).
int32_t prefix_int32_wrapped(const char* text);
// Beyond 32 bits: INT32_MIN or INT32_MAX.
int32_t prefix_int32_clamped(const char* text);

// Whole rule. The floating-point forms skip leading white space as strtod
// does; the empty text is refused.
[[nodiscard]] bool scan_whole_double(const char* text, double* value);
[[nodiscard]] bool scan_whole_float(const char* text, float* value);
// Decimal digits only: no blank and no sign in front; false above
// 4294967295.
[[nodiscard]] bool scan_whole_uint32(const char* text, uint32_t* value);

#endif
