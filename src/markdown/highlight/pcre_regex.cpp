// Compiles patterns into shared PCRE2 code and runs them over UTF-16 text, the 16-bit code unit
// width letting QString data pass through without conversion. match and matchStartingBy both
// funnel into run, which uses one match context per thread; that context holds a JIT stack and
// work limits, and run sets its offset limit again on every call. MatchData owns one match-data
// block and its ovector. run grows that block to the pattern's capture count before matching, and
// afterwards marks the pairs past the last set group as unset. A resource limit surfaces as a
// RegexLimit exception rather than a false result.
#define PCRE2_CODE_UNIT_WIDTH 16
#include "markdown/highlight/pcre_regex.h"

#include <pcre2.h>

// MatchData reads ovector entries as size_t and treats ~size_t(0) as unset, which holds only while
// PCRE2's unset marker and size type match these.
static_assert(PCRE2_UNSET == ~size_t(0));
static_assert(sizeof(PCRE2_SIZE) == sizeof(size_t));

namespace quenda::markdown::hl {

namespace {

// Per thread: the JIT stack (grown up to 8 MB for deeply nesting patterns) and a bound on the
// work of a single match, so that no pattern can backtrack for minutes on degenerate input.
struct ThreadMatchContext {
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;
    ThreadMatchContext() {
        context = pcre2_match_context_create(nullptr);
        // The JIT stack starts at 64 KiB and may grow to 8 MiB. If either allocation fails, no
        // stack is assigned and PCRE2 keeps its default.
        stack = pcre2_jit_stack_create(64 * 1024, 8 * 1024 * 1024, nullptr);
        if (context && stack)
            pcre2_jit_stack_assign(context, nullptr, stack);
        if (context) {
            // Exceeding this step count yields PCRE2_ERROR_MATCHLIMIT, which run turns into
            // RegexLimit.
            pcre2_set_match_limit(context, 5'000'000);
            pcre2_set_heap_limit(context, 64 * 1024); // KiB, for the interpreter
        }
    }
    ~ThreadMatchContext() {
        if (stack)
            pcre2_jit_stack_free(stack);
        if (context)
            pcre2_match_context_free(context);
    }
};

pcre2_match_context* threadContext() {
    // Built on first use in each thread and freed at thread exit. run rewrites the offset limit on
    // every call, so one context must not be shared between threads.
    thread_local ThreadMatchContext t;
    return t.context;
}

} // namespace

bool Regex::compile(const QString& pattern, bool caseless, QString* error) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_USE_OFFSET_LIMIT must be set at compile time for run's pcre2_set_offset_limit to take
    // effect on this pattern.
    uint32_t options = PCRE2_UTF | PCRE2_MULTILINE | PCRE2_USE_OFFSET_LIMIT;
    if (caseless)
        options |= PCRE2_CASELESS;
    // The length is in 16-bit code units, as QString::size reports it.
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                                   options, &code, &offset, nullptr);
    if (!re) {
        if (error) {
            PCRE2_UCHAR buffer[256];
            // The message is cut to 256 units; the offset is the code unit in the pattern where
            // compilation stopped, giving for example "... at 7".
            pcre2_get_error_message(code, buffer, 256);
            *error = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer)) +
                     QStringLiteral(" at %1").arg(qulonglong(offset));
        }
        // Dropping any earlier code makes valid() false after a failed recompile.
        _code.reset();
        return false;
    }
    pcre2_jit_compile(re, PCRE2_JIT_COMPLETE); // falls back to the interpreter when unavailable
    uint32_t captures = 0;
    // The count excludes group 0, which is why run reserves _captures + 1 pairs.
    pcre2_pattern_info(re, PCRE2_INFO_CAPTURECOUNT, &captures);
    _captures = int(captures);
    // Copies of a Regex share this one compiled code; the last owner frees it.
    _code.reset(re, [](pcre2_code* c) { pcre2_code_free(c); });
    return true;
}

bool Regex::match(const char16_t* subject, int length, int offset, bool anchored, MatchData& md) const {
    return run(subject, length, offset, anchored ? PCRE2_ANCHORED : 0, -1, md);
}

bool Regex::matchStartingBy(const char16_t* subject, int length, int offset, int lastStart,
                            MatchData& md) const {
    return run(subject, length, offset, 0, lastStart, md);
}

bool Regex::run(const char16_t* subject, int length, int offset, uint32_t options, int lastStart,
                MatchData& md) const {
    // offset == length stays allowed so that an empty match at the very end can be found.
    if (!_code || offset > length)
        return false;
    md.reserve(_captures + 1);
    pcre2_match_context* context = threadContext();
    // Set on every call because the per-thread context is shared by all Regex objects. For
    // example, lastStart 10 lets a match begin at offset 10 at most but still run past it; -1
    // lifts the limit.
    pcre2_set_offset_limit(context, lastStart < 0 ? PCRE2_UNSET : PCRE2_SIZE(lastStart));
    const int rc = pcre2_match(_code.get(), reinterpret_cast<PCRE2_SPTR>(subject), PCRE2_SIZE(length),
                               PCRE2_SIZE(offset), options | PCRE2_NO_UTF_CHECK, md._md, context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return false;
    // Limit failures are thrown rather than reported as no match, so a caller can tell a runaway
    // pattern from text that simply does not match.
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_NOMEMORY || rc == PCRE2_ERROR_JIT_STACKLIMIT)
        throw RegexLimit{};
    // Any other error counts as no match.
    if (rc < 0)
        return false;
    // pcre2 leaves pairs past the highest set group untouched: mark them unset.
    PCRE2_SIZE* ov = md._ov;
    // rc is one more than the highest set group. With rc 2 and 4 captures, pairs 2 through 4
    // become unset, so has(3) returns false instead of reading stale offsets.
    for (int i = rc; i <= _captures && i < md._pairs; ++i)
        ov[2 * i] = ov[2 * i + 1] = PCRE2_UNSET;
    return true;
}

MatchData::MatchData(int captures) {
    reserve(captures);
}

MatchData::~MatchData() {
    if (_md)
        pcre2_match_data_free(_md);
}

void MatchData::reserve(int captures) {
    if (captures <= _pairs)
        return;
    if (_md)
        pcre2_match_data_free(_md);
    // Growth at least doubles: holding 64 pairs and asked for 70 gives 128. Offsets from an
    // earlier match are lost with the old block.
    _pairs = std::max(captures, 2 * _pairs);
    _md = pcre2_match_data_create(uint32_t(_pairs), nullptr);
    _ov = pcre2_get_ovector_pointer(_md);
}

} // namespace quenda::markdown::hl
