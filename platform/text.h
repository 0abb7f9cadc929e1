// UTF-16 text helpers: the one place where UTF-8 and UTF-16 meet.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace win {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Length of a zero-terminated UTF-16 text.
std::size_t WideLength(const char16_t* text);
// Length of a zero-terminated UTF-16 text held in a field of `capacity` units (never reads past it).
std::size_t WideLengthBounded(const char16_t* text, std::size_t capacity);
// Copies `text` into a field of `capacity` units, cut to capacity - 1 and always terminated.
void WideCopyToField(char16_t* field, std::size_t capacity, std::u16string_view text);

// Counted case-insensitive comparison (a counted wide compare ignoring case); 0 when equal.
int WideCompareNoCase(const char16_t* a, const char16_t* b, std::size_t count);

// Character classes under a UTF-8 locale, independent of the process's current C locale.
bool IsAlnum(char16_t c);
bool IsXDigit(char16_t c);
char16_t ToUpper(char16_t c);

// Sets the process's character classes to a UTF-8 locale (LC_CTYPE only).
void UseUtf8CharacterClasses();

// printf-style formatting into UTF-16. %s and %ls take UTF-16 texts, %hs and %S narrow ones.
// Writes at most `count` units; appends a terminator only when there is room.
// Returns the number of units written, or -1 when the text was cut (as the counted wide formatter does).
int FormatWideV(char16_t* buffer, std::size_t count, const char16_t* format, va_list args);
std::u16string FormatWide(const char16_t* format, ...);
// Formats into a buffer of `count` units (count > 0), cut to fit and always terminated.
void FormatWideInto(char16_t* buffer, std::size_t count, const char16_t* format, ...);

}  // namespace win
