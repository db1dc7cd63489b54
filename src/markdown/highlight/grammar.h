// The grammars the highlighter runs: highlight.js's compiled mode graphs, exported to data by
// tools/hljs_export/export.mjs and loaded from the library's resources. Each language is built
// (regexes compiled) the first time it is asked for; after that it is read-only and shared by all
// threads.
#pragma once

#include <QHash>
#include <QString>

#include "markdown/highlight/pcre_regex.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quenda::markdown::hl {

// The function hooks of the grammars, as named behaviours.
enum class Hook {
    none,
    skipIfPrecedingDot,      // a keyword begin right after "." does not count ("obj.class")
    onlyAtStart,             // matches only at the very start of the code (a shebang line)
    storeBegin,              // remembers group 1 of the begin for endMatchesBegin
    storeBeginFirstOrSecond, // the same with group 1, else group 2
    endMatchesBegin,         // an end counts only when its group 1 equals what the begin stored
    jsxOpeningTag,           // "<Name" opens JSX only when it is not a type argument list
};

// How the text of a begin or end match is scoped: wrapped whole, or group by group.
struct ScopeSpec {
    QString wrap;
    struct Group {
        int index;     // capture group, counted within the rule
        QString scope; // empty: the group's text goes through keyword matching
    };
    std::vector<Group> groups; // ascending by index; empty when `wrap` is used
};

struct Mode;

// One alternative of a mode's combined matcher.
struct Rule {
    enum Type { begin, end, illegal } type;
    const Mode* mode = nullptr; // the mode a begin rule starts
    int groupCount = 0;         // capture groups of the rule's own pattern
    QString source;             // JavaScript pattern
};

// The combined regex of rules [first, end) of a mode: "(r1)|(r2)|...".
struct MultiRegex {
    Regex re;
    int first = 0;
    std::vector<int> groupOfRule; // capture group that wraps each rule
    bool empty = false;
};

struct KeywordTable {
    struct Entry {
        int scope; // index into Language::scopeNames
        int relevance;
    };
    QHash<QString, Entry> words;
};

struct Mode {
    QString scope;
    std::optional<ScopeSpec> beginScope, endScope;
    QString begin; // source of the begin pattern (used in the parent's matcher)
    Regex endRe;   // valid when the mode has an end of its own
    bool hasEnd = false;
    const KeywordTable* keywords = nullptr;
    Regex keywordRe;          // used when keywordWords is false
    bool keywordWords = true; // the keyword pattern is \w+
    int relevance = 1;
    bool endsWithParent = false, endsParent = false, returnBegin = false, returnEnd = false;
    bool excludeBegin = false, excludeEnd = false, skip = false;
    bool hasSubLanguage = false;
    std::vector<QString> subLanguages; // one name, or the candidates of auto-detection
    bool subLanguageIsList = false;
    Hook beforeBegin = Hook::none, onBegin = Hook::none, onEnd = Hook::none;
    const Mode* starts = nullptr;
    std::vector<const Mode*> contains;
    int id = 0;

    std::vector<Rule> rules;
    int beginRuleCount = 0;
    // The matcher over all rules, and (built on demand) those that resume after an ignored rule.
    std::unique_ptr<MultiRegex> full;
    mutable std::mutex resumeMutex;
    mutable std::vector<std::unique_ptr<MultiRegex>> resume;

    const MultiRegex* matcher(int startRule) const;
    bool caseless = false;
    bool unicode = false;
};

struct Language {
    QString name;
    bool caseInsensitive = false;
    bool unicode = false;
    bool disableAutodetect = false;
    QString supersetOf;
    QHash<QString, QString> classNameAliases;
    std::vector<QString> scopeNames;        // keyword scopes as the grammar names them
    std::vector<QString> aliasedScopeNames; // the same after classNameAliases
    std::vector<KeywordTable> keywordTables;
    std::vector<std::unique_ptr<Mode>> modes; // modes[0] is the language itself
    const Mode* root() const { return modes.front().get(); }
    QString alias(const QString& scope) const { return classNameAliases.value(scope, scope); }
};

// The canonical name of a fence's language word ("js" -> "javascript"), or empty when unknown.
QString canonicalLanguage(QStringView word);

// The built language, or null when unknown. Thread-safe; the result lives as long as the process.
const Language* language(const QString& canonical);

// The names of all languages.
std::vector<QString> languageNames();

} // namespace quenda::markdown::hl
