// A thin wrapper over PCRE2 (UTF-16, JIT-compiled) for the highlighter's hot loop: one match data
// block per run is reused for every match, so a match costs no allocation.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

struct pcre2_real_code_16;
struct pcre2_real_match_data_16;

namespace quenda::markdown::hl {

class MatchData;

struct RegexLimit {};

class Regex {
public:
    Regex() = default;
    // Compiles a PCRE2 pattern (multiline, UTF); false with `error` set when it does not compile.
    bool compile(const QString& pattern, bool caseless, QString* error = nullptr);
    bool valid() const { return bool(_code); }
    int captureCount() const { return _captures; }

    // Matches in `subject[0, length)` from `offset` (anchored there when `anchored`); the
    // subject must be valid UTF-16. Fills `md` on success. Throws RegexLimit when the match
    // runs into PCRE2's backtracking or memory limits.
    bool match(const char16_t* subject, int length, int offset, bool anchored, MatchData& md) const;
    // The same for a match that starts no later than `lastStart` (the rest of the subject is
    // still seen by the pattern).
    bool matchStartingBy(const char16_t* subject, int length, int offset, int lastStart, MatchData& md) const;

private:
    bool run(const char16_t* subject, int length, int offset, uint32_t options, int lastStart,
             MatchData& md) const;
    std::shared_ptr<pcre2_real_code_16> _code;
    int _captures = 0;
};

// Capture offsets of the last successful match.
class MatchData {
public:
    explicit MatchData(int captures = 64);
    ~MatchData();
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    // Start and end of group `i` (0: the whole match); -1 when the group did not take part.
    int start(int i) const { return i >= 0 && i < _pairs ? toInt(_ov[2 * i]) : -1; }
    int end(int i) const { return i >= 0 && i < _pairs ? toInt(_ov[2 * i + 1]) : -1; }
    bool has(int i) const { return start(i) >= 0; }
    void reserve(int captures);

private:
    friend class Regex;
    static int toInt(size_t v) { return v == ~size_t(0) ? -1 : int(v); }
    pcre2_real_match_data_16* _md = nullptr;
    size_t* _ov = nullptr; // the ovector of _md
    int _pairs = 0;
};

} // namespace quenda::markdown::hl
