/*
 * Converts text between UTF-8 and UTF-16, and measures, copies, classifies, compares and formats
 * UTF-16. The three formatters share one engine, FormatWideV, which walks the format once and
 * sends its output through a Sink that knows the buffer's limit. Numbers are formatted by the
 * narrow snprintf and widened through Utf8ToUtf16, while texts are padded and cut here. The
 * character tests and the case-blind compare rest on one locale object that is created at first
 * use and then shared.
 */
#include "platform/text.h"

#include <locale.h>
#include <wctype.h>
#include <clocale>
#include <cstdio>
#include <cwctype>

namespace win {

// Decodes one sequence per pass: the lead byte's high bits choose the length, and each following
// byte adds six bits. C3 A9, for example, gives (3 << 6) | 0x29 = U+00E9. A stray continuation
// byte, or a lead byte whose sequence would run past the end, becomes U+FFFD and uses up one byte,
// so the loop always advances.
std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < text.size()) {
            cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 0xE && i + 2 < text.size()) {
            cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            len = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < text.size()) {
            cp = ((c & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
            len = 4;
        }
        i += len;
        // Code points above the 16-bit range need a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate counts only with a low one right behind it. D83D DE00 joins to 0x10000
        // + (0x3D << 10) + 0x200 = U+1F600, and the extra step of i keeps the low half from being
        // read again as a lone one.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // An unpaired half has no UTF-8 form, so U+FFFD takes its place.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::size_t WideLength(const char16_t* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Gives `capacity` when the field is full and has no terminator. The bound is tested before the
// unit is read, and that order keeps the read inside the field.
std::size_t WideLengthBounded(const char16_t* text, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && text[n] != 0) ++n;
    return n;
}

void WideCopyToField(char16_t* field, std::size_t capacity, std::u16string_view text) {
    // Without room for even a terminator nothing is written; this test also keeps capacity - 1
    // below from wrapping round.
    if (capacity == 0) return;
    // With a capacity of 4, "hello" is stored as "hel" and a terminator. Units after the
    // terminator keep their old contents.
    std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    for (std::size_t i = 0; i < n; ++i) field[i] = text[i];
    field[n] = 0;
}

namespace {

// The locale is made once, on the first call, and kept for the life of the process. If the system
// has no C.UTF-8, the plain C locale serves instead.
locale_t Utf8Locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0)) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

}  // namespace

bool IsAlnum(char16_t c) {
    return iswalnum_l(static_cast<wint_t>(c), Utf8Locale()) != 0;
}
bool IsXDigit(char16_t c) {
    return iswxdigit_l(static_cast<wint_t>(c), Utf8Locale()) != 0;
}
char16_t ToUpper(char16_t c) {
    // ASCII, the common case, needs no table.
    if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
    return static_cast<char16_t>(towupper_l(static_cast<wint_t>(c), Utf8Locale()));
}

void UseUtf8CharacterClasses() {
    // An empty name selects the locale set in the environment, used only when C.UTF-8 can't be
    // set.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
}

// Compares unit by unit and orders by the upper-case forms: "abc" against "ABD" gives -1 for a
// count of 3 and 0 for a count of 2.
int WideCompareNoCase(const char16_t* a, const char16_t* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        char16_t ca = a[i];
        char16_t cb = b[i];
        // Equal units fold alike: only a differing pair is folded.
        if (ca != cb) {
            ca = ToUpper(ca);
            cb = ToUpper(cb);
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        // The two units are equal here, so a zero means both texts end together. A text that ends
        // sooner has already differed above and sorts first.
        if (ca == 0) return 0;
    }
    return 0;
}

namespace {

// Appends with truncation accounting.
struct Sink {
    char16_t* buffer;
    // Units that may be stored, with nothing set aside for a terminator.
    std::size_t count;
    std::size_t written = 0;
    // Set by the first unit that finds no room and never cleared, so one lost unit marks the whole
    // result as cut.
    bool cut = false;
    void Put(char16_t c) {
        if (written < count) {
            buffer[written++] = c;
        } else {
            cut = true;
        }
    }
    void PutNarrow(const char* s) {
        for (std::u16string w = Utf8ToUtf16(s); char16_t c : w) Put(c);
    }
};

}  // namespace

// Rebuilds each conversion as a narrow pattern that snprintf can take, reading the arguments in
// format order. Every argument must have the type its conversion and length modifiers call for,
// since a wrong one also shifts those after it.
int FormatWideV(char16_t* buffer, std::size_t count, const char16_t* format, va_list args) {
    Sink out{buffer, count};
    for (const char16_t* p = format; *p != 0; ++p) {
        if (*p != u'%') {
            out.Put(*p);
            continue;
        }
        // %[flags][width][.precision][length]conversion
        std::string pattern = "%";
        ++p;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')
            pattern.push_back(static_cast<char>(*p++));
        int width = -1;
        if (*p == u'*') {
            // A starred width is an argument of its own, placed before the value, so it must be
            // read here. Its digits go into the pattern in place of the star.
            width = va_arg(args, int);
            pattern += std::to_string(width);
            ++p;
        }
        while (*p >= u'0' && *p <= u'9') {
            width = (width < 0 ? 0 : width * 10) + (*p - u'0');
            pattern.push_back(static_cast<char>(*p++));
        }
        int precision = -1;
        if (*p == u'.') {
            pattern.push_back('.');
            ++p;
            if (*p == u'*') {
                precision = va_arg(args, int);
                pattern += std::to_string(precision);
                ++p;
            } else {
                // A point without digits means a precision of zero, while -1 stands for no
                // precision at all.
                precision = 0;
                while (*p >= u'0' && *p <= u'9') {
                    precision = precision * 10 + (*p - u'0');
                    pattern.push_back(static_cast<char>(*p++));
                }
            }
        }
        // Length modifiers are noted but kept out of the pattern, because they decide only how the
        // argument is read.
        int longs = 0;
        bool shortText = false;
        bool size64 = false;
        for (;; ++p) {
            if (*p == u'l') {
                ++longs;
            } else if (*p == u'h') {
                shortText = true;
            } else if (*p == u'z' || *p == u'j' || *p == u't') {
                size64 = true;
            } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
                size64 = true;
                // Two steps here and one from the loop pass over the three units of "I64".
                p += 2;
            } else {
                break;
            }
        }
        char16_t conv = *p;
        // The format ended inside a conversion. Leaving the outer loop now keeps its ++p from
        // stepping past the terminator.
        if (conv == 0) break;
        char tmp[512];
        switch (conv) {
            case u'%':
                out.Put(u'%');
                break;
            case u'd':
            case u'i':
            case u'u':
            case u'x':
            case u'X':
            case u'o':
                // Whatever its size, the integer is widened to 64 bits below, so the pattern must
                // always say "ll": "%05d" becomes "%05lld".
                pattern += "ll";
                pattern.push_back(static_cast<char>(conv));
                if (conv == u'd' || conv == u'i') {
                    long long v = (size64 || longs >= 2) ? va_arg(args, long long)
                                  : longs == 1           ? va_arg(args, long)
                                                         : va_arg(args, int);
                    std::snprintf(tmp, sizeof tmp, pattern.c_str(), v);
                } else {
                    unsigned long long v = (size64 || longs >= 2) ? va_arg(args, unsigned long long)
                                           : longs == 1           ? va_arg(args, unsigned long)
                                                                  : va_arg(args, unsigned int);
                    std::snprintf(tmp, sizeof tmp, pattern.c_str(), v);
                }
                out.PutNarrow(tmp);
                break;
            case u'c':
            case u'C': {
                // A char16_t passed through "..." is promoted to int and must be read as one.
                int v = va_arg(args, int);
                out.Put(static_cast<char16_t>(v));
                break;
            }
            case u'p':
                std::snprintf(tmp, sizeof tmp, "%p", va_arg(args, void*));
                out.PutNarrow(tmp);
                break;
            case u'f':
            case u'e':
            case u'g':
            case u'F':
            case u'E':
            case u'G':
                pattern.push_back(static_cast<char>(conv));
                std::snprintf(tmp, sizeof tmp, pattern.c_str(), va_arg(args, double));
                out.PutNarrow(tmp);
                break;
            case u's':
            case u'S': {
                bool narrow = (conv == u'S') || (shortText && conv == u's');
                std::u16string text;
                if (narrow) {
                    const char* s = va_arg(args, const char*);
                    text = s ? Utf8ToUtf16(s) : u"(null)";
                } else {
                    const char16_t* s = va_arg(args, const char16_t*);
                    // The text is copied up to its terminator before the precision is applied, so
                    // even "%.3s" needs a terminated argument. A null pointer prints as "(null)".
                    text = s ? std::u16string(s) : u"(null)";
                }
                // The precision counts UTF-16 units, for narrow arguments too, as they are already
                // converted.
                if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) text.resize(precision);
                bool left = pattern.find('-') != std::string::npos;
                // "%6.2s" with "abc" leaves "ab" and a pad of 4 in front; "%-6s" puts 3 spaces
                // behind "abc".
                std::size_t pad = width > 0 && static_cast<std::size_t>(width) > text.size() ? width - text.size() : 0;
                if (!left)
                    for (std::size_t i = 0; i < pad; ++i) out.Put(u' ');
                for (char16_t c : text) out.Put(c);
                if (left)
                    for (std::size_t i = 0; i < pad; ++i) out.Put(u' ');
                break;
            }
            default:
                // An unknown conversion is echoed without its flags and width and reads no
                // argument: "%5y" prints "%y".
                out.Put(u'%');
                out.Put(conv);
                break;
        }
    }
    if (out.written < count) {
        buffer[out.written] = 0;
    }
    return out.cut ? -1 : static_cast<int>(out.written);
}

void FormatWideInto(char16_t* buffer, std::size_t count, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    // One unit is held back for the terminator. When the text fills the other count - 1 exactly,
    // FormatWideV adds none, so the line below has to.
    int n = FormatWideV(buffer, count - 1, format, args);
    va_end(args);
    buffer[n < 0 ? count - 1 : static_cast<std::size_t>(n)] = 0;
}

std::u16string FormatWide(const char16_t* format, ...) {
    std::u16string result(256, u'\0');
    for (;;) {
        va_list args;
        // FormatWideV uses up the argument list, so each attempt has to start it afresh.
        va_start(args, format);
        int n = FormatWideV(result.data(), result.size(), format, args);
        va_end(args);
        // A cut text gives -1, and one that fills the buffer exactly also goes round again. The
        // buffer grows from 256 to 1024 to 4096 units until the text fits with room to spare.
        if (n >= 0 && static_cast<std::size_t>(n) < result.size()) {
            result.resize(n);
            return result;
        }
        result.resize(result.size() * 4);
    }
}

}  // namespace win
