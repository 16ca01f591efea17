/// \file
/// General utilities: hexadecimal and decimal number text, wildcard matching, powers of
/// two, random identifiers and permutations, and the X31 string hash. Free functions that
/// keep no state and allocate nothing; bytes are unsigned in every comparison.
/// Not a parser of general numbers: signs, white space and exponents are not accepted.
#ifndef DAXBASE_COMMON_MISC_H
#define DAXBASE_COMMON_MISC_H

#include <stdint.h>

/// Buffer that generate_uuid writes: 36 characters, then zeros up to this size.
#define MISC_UUID_BUF_SIZE 64

/// Optional 0x/0X prefix; the value of the last eight digits; 0 for any non-digit.
int hex2dec_32(const char *str);
/// No prefix; at most 16 significant digits ("len <= 16" and 0 beyond); 0 for a non-digit.
int64_t hex2dec_64(const char *str);
/// All digits: decimal, saturating at 2147483647; else hexadecimal when is_hex; else 0.
int str2int_32(const char *str);
int is_dec(const char *str);
/// Optional 0x/0X prefix (alone it answers 1) then hexadecimal digits only; "" gives 0.
int is_hex(const char *str);
/// Optional sign, then digits with at most one dot, each dot followed by a digit.
int is_float(const char *str);
/// '*' any run, '?' one character, anything else itself; anchored at both ends.
int wild_match(const char *pattern, const char *text);
/// n (1..31) when value == 2^n, else -1 (1 included).
int find_shift(uint32_t value);
/// The smallest power of two not below value; 0 for 0 and for values above 2^31.
uint32_t next_pot(uint32_t value);
/// Writes a random version-4 identifier: 36 characters, zeros to MISC_UUID_BUF_SIZE bytes.
void generate_uuid(char *buf);
/// Fills array[0..size) with a random permutation of first .. first + size - 1; 1/0.
int reshuffle(int *array, int size, int first);
int ac_x31_hash_string(const char *str);

#endif
