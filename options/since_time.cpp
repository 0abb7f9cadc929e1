/*
 * Turns a point in time as a user types it into a time_t, or into nothing when no form fits.
 * ParseSinceTime tries the forms in turn: day words, '@' seconds, signed spans, "ago", bare spans
 * and last a date or time of day. Relative forms count from the caller's `now`, which also decides
 * what today is. Local time applies unless a date or time is marked as UTC.
 */
#include "options/since_time.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

namespace zvopt {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The cast matters because std::tolower is undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The units systemd's time spans take; "m" is minutes and "M" months, as there.
std::optional<std::int64_t> UnitSeconds(std::string_view unit) {
    // The exact spelling is tried first, which keeps "m" (60) apart from "M" (2629800). The second
    // pass ignores case, so "Min" and "HOURS" are found too.
    static const std::pair<const char*, std::int64_t> kUnits[] = {
        {"s", 1},        {"sec", 1},         {"second", 1},
        {"seconds", 1},  {"m", 60},          {"min", 60},
        {"minute", 60},  {"minutes", 60},    {"h", 3600},
        {"hr", 3600},    {"hour", 3600},     {"hours", 3600},
        {"d", 86400},    {"day", 86400},     {"days", 86400},
        {"w", 604800},   {"week", 604800},   {"weeks", 604800},
        {"M", 2629800},  {"month", 2629800}, {"months", 2629800},
        {"y", 31557600}, {"year", 31557600}, {"years", 31557600},
    };
    for (const auto& [name, seconds] : kUnits)
        if (unit == name) return seconds;
    // Only the month's "M" is case-sensitive.
    if (unit != "M")
        for (const auto& [name, seconds] : kUnits)
            if (std::string_view(name) != "M" && Lower(unit) == name) return seconds;
    return std::nullopt;
}

// "1h 30min", "90s", "2d": at least one number with a unit, each within a hundred years.
std::optional<std::int64_t> ParseSpan(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    std::int64_t total = 0;
    while (!text.empty()) {
        std::size_t digits = 0;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
        // Nine digits at most keep number * unit far inside 64 bits, even for years, so the limit
        // below can be tested after the addition.
        if (digits == 0 || digits > 9) return std::nullopt;
        std::int64_t number = 0;
        std::from_chars(text.data(), text.data() + digits, number);
        text.remove_prefix(digits);
        text = Trim(text);
        std::size_t letters = 0;
        while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters]))) ++letters;
        // A number without a unit looks up an empty name and fails. That is how "2024-05-06" and
        // "10:30" fall through to the date parser instead of being read as spans.
        auto unit = UnitSeconds(text.substr(0, letters));
        if (!unit) return std::nullopt;
        // Parts add up: "1h 30min" gives 3600 + 1800 = 5400.
        total += number * *unit;
        if (total > 100LL * 31557600) return std::nullopt;
        text = Trim(text.substr(letters));
    }
    return total;
}

std::time_t LocalMidnight(std::time_t now, int days) {
    std::tm t{};
    localtime_r(&now, &t);
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    // The day may become 0 or pass the month's end; mktime normalises it. Moving the calendar day
    // rather than 86400 seconds still lands on midnight when a clock change makes a day shorter or
    // longer.
    t.tm_mday += days;
    // -1 lets mktime work out whether daylight saving time applies on the resulting day.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// A date and time, local or (utc) UTC; a time alone is today's.
std::optional<std::time_t> ParseDateTime(std::string text, bool utc, std::time_t now) {
    // Fractions of a second are taken and dropped, as the record keeps whole seconds.
    if (std::size_t dot = text.rfind('.'); dot != std::string::npos && text.find(':') != std::string::npos &&
                                           dot > text.rfind(':') &&
                                           text.find_first_not_of("0123456789", dot + 1) == std::string::npos)
        text.erase(dot);
    static const char* kDated[] = {"%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M",
                                   "%Y-%m-%d"};
    static const char* kTimed[] = {"%H:%M:%S", "%H:%M"};
    auto convert = [&](std::tm& t) -> std::time_t {
        if (utc) return timegm(&t);
        t.tm_isdst = -1;
        return std::mktime(&t);
    };
    for (const char* format : kDated) {
        std::tm t{};
        const char* end = strptime(text.c_str(), format, &t);
        // The whole text must be used up, so "2024-05-06 10:30" is not cut short by a format that
        // matches only its beginning. Fields the format lacks stay zero, so a date alone means
        // midnight.
        if (end != nullptr && *end == 0) return convert(t);
    }
    for (const char* format : kTimed) {
        std::tm t{};
        const char* end = strptime(text.c_str(), format, &t);
        if (end == nullptr || *end != 0) continue;
        // Today is taken in the same zone the time is given in, as the UTC and local dates can
        // differ. A time later than `now` stays today's and so lies in the future.
        std::tm today{};
        if (utc) {
            gmtime_r(&now, &today);
        } else {
            localtime_r(&now, &today);
        }
        today.tm_hour = t.tm_hour;
        today.tm_min = t.tm_min;
        today.tm_sec = t.tm_sec;
        return convert(today);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::time_t> ParseSinceTime(std::string_view given, std::time_t now) {
    std::string_view text = Trim(given);
    if (text.empty()) return std::nullopt;
    const std::string lower = Lower(text);
    if (lower == "now") return now;
    if (lower == "today") return LocalMidnight(now, 0);
    if (lower == "yesterday") return LocalMidnight(now, -1);
    if (lower == "tomorrow") return LocalMidnight(now, 1);
    if (text.front() == '@') {
        std::int64_t seconds = 0;
        auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), seconds);
        // The number must reach the end of the text, so "@12x" is refused. A negative count such
        // as "@-5" is accepted.
        if (error != std::errc() || end != text.data() + text.size() || text.size() == 1) return std::nullopt;
        return static_cast<std::time_t>(seconds);
    }
    if (text.front() == '-' || text.front() == '+') {
        auto span = ParseSpan(text.substr(1));
        if (!span) return std::nullopt;
        return text.front() == '-' ? now - *span : now + *span;
    }
    if (EndsWith(lower, " ago")) {
        // The span is cut from `text`, not from `lower`, or "1M ago" would become one minute.
        auto span = ParseSpan(text.substr(0, text.size() - 4));
        if (!span) return std::nullopt;
        return now - *span;
    }
    // A span without sign or "ago" also counts backwards: "2d" is now - 172800.
    if (auto span = ParseSpan(text)) return now - *span;

    // A weekday in front is allowed and not checked, as a reader copies it from a log line.
    std::string rest(text);
    for (const char* day : {"mon", "tue", "wed", "thu", "fri", "sat", "sun"}) {
        std::string word = Lower(rest.substr(0, rest.find(' ')));
        // A prefix is enough, so both "Mon" and "Monday" match, but a word must follow. At most
        // one weekday is dropped.
        if (word.rfind(day, 0) == 0 && word.size() >= 3 && rest.find(' ') != std::string::npos) {
            rest = std::string(Trim(std::string_view(rest).substr(rest.find(' '))));
            break;
        }
    }
    bool utc = false;
    std::string restLower = Lower(rest);
    if (EndsWith(restLower, " utc")) {
        utc = true;
        // The UTC mark goes before ParseDateTime runs, since neither its formats nor its check for
        // trailing fraction digits allow for one: "10:30:05.250Z" has to arrive as "10:30:05.250".
        rest.erase(rest.size() - 4);
    } else if (!rest.empty() && (rest.back() == 'Z' || rest.back() == 'z') && rest.find(':') != std::string::npos) {
        utc = true;
        rest.pop_back();
    }
    return ParseDateTime(std::string(Trim(rest)), utc, now);
}

}  // namespace zvopt
