/*
 * Loads the grammar data from a Qt resource JSON file into a process-wide registry that keeps each
 * language's definition as compact JSON text and builds a Language from it the first time that
 * name is asked for, guarded by a per-language once flag. Building turns the keyword tables into
 * word-to-scope entries and creates every mode before filling any, so that "contains" and "starts"
 * ids can point at modes anywhere in the array. It then gives each mode its rule list (child
 * begins, then the terminator end, then illegal) and compiles one combined regex over it. Matchers
 * that resume after a given rule are built lazily and cached per mode under a mutex. Name lookup
 * tries grammar names, then grammar aliases, then a fixed table of extra fence words.
 */
#include "markdown/highlight/grammar.h"

#include "markdown/highlight/js_regex.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QtDebug>

// Resources of a static library must be registered by name from outside any namespace.
static void initGrammarResources() {
    Q_INIT_RESOURCE(hljs_grammars);
}

namespace quenda::markdown::hl {

namespace {

// Fence words that name no grammar of their own, mapped to the closest one.
const QHash<QString, QString>& extraAliases() {
    // Built once on the first call; initialising a function-local static is thread-safe in C++, so
    // concurrent first lookups do not race.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        const auto add = [&](const char* target, std::initializer_list<const char*> words) {
            for (const char* w : words)
                m.insert(QString::fromLatin1(w), QString::fromLatin1(target));
        };
        // canonicalLanguage consults this table only after grammar names and grammar aliases miss.
        // An entry here never overrides a grammar's own alias: "ino" reaches "cpp" only if no
        // grammar claims "ino".
        add("cpp", {"cplusplus", "arduino", "ino", "cuda", "cu"});
        add("c", {"h"});
        add("python", {"py3", "python3", "pyi", "sage"});
        add("php", {"php3", "php4", "php5", "php7", "php8"});
        add("javascript", {"node", "nodejs"});
        add("bash", {"ksh", "fish", "dockerfile", "docker", "env", "dotenv"});
        add("shell", {"terminal"});
        add("ini", {"conf", "cfg", "properties", "editorconfig", "gitconfig"});
        add("sql", {"mysql", "postgresql", "postgres", "psql", "pgsql", "sqlite", "plsql", "tsql", "mssql"});
        add("json", {"jsonl", "geojson", "webmanifest"});
        add("diff", {"udiff"});
        add("markdown", {"gfm"});
        add("xml", {"htm", "vue", "svelte", "wsdl"});
        add("css", {"sass", "stylus", "styl"});
        add("plaintext", {"plain", "none"});
        return m;
    }();
    return map;
}

Hook hookNamed(const QString& name) {
    if (name.isEmpty())
        return Hook::none;
    static const QHash<QString, Hook> hooks = {
        {QStringLiteral("skipIfPrecedingDot"), Hook::skipIfPrecedingDot},
        {QStringLiteral("onlyAtStart"), Hook::onlyAtStart},
        {QStringLiteral("storeBegin"), Hook::storeBegin},
        {QStringLiteral("storeBeginFirstOrSecond"), Hook::storeBeginFirstOrSecond},
        {QStringLiteral("endMatchesBegin"), Hook::endMatchesBegin},
        {QStringLiteral("jsxOpeningTag"), Hook::jsxOpeningTag},
    };
    // A name missing from this table maps to Hook::none, so the mode then runs as if it had no
    // hook at all.
    return hooks.value(name, Hook::none);
}

std::optional<ScopeSpec> scopeSpec(const QJsonValue& v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    ScopeSpec spec;
    // "wrap" takes precedence: when it is present, any "groups" in the same object are ignored.
    if (o.contains(QLatin1String("wrap"))) {
        spec.wrap = o.value(QLatin1String("wrap")).toString();
        return spec;
    }
    const QJsonObject groups = o.value(QLatin1String("groups")).toObject();
    // Group keys arrive as JSON object keys, which are strings; a key that is not a number becomes
    // index 0.
    for (auto it = groups.begin(); it != groups.end(); ++it)
        spec.groups.push_back({it.key().toInt(), it.value().toString()});
    // QJsonObject iterates keys in string order, so keys "1", "10", "2" come out as 1, 10, 2; this
    // sort restores numeric order 1, 2, 10, which ScopeSpec::groups requires.
    std::sort(spec.groups.begin(), spec.groups.end(),
              [](const ScopeSpec::Group& a, const ScopeSpec::Group& b) { return a.index < b.index; });
    return spec;
}

Regex compile(const QString& jsSource, bool unicode, bool caseless) {
    const JsRegex t = translateJsRegex(jsSource, unicode);
    Regex re;
    QString error;
    // The PCRE verb (*ANYCRLF) makes CR, LF and CRLF all count as line ends for anchors such as ^
    // and $.
    if (!re.compile(QStringLiteral("(*ANYCRLF)") + t.pattern, caseless, &error)) {
        qWarning().noquote() << "highlighter: pattern not usable:" << jsSource << error;
        // "(?!)" can never match, so a mode whose end or keyword pattern is unusable simply never
        // sees that pattern fire.
        re.compile(QStringLiteral("(?!)"), false);
    }
    return re;
}

// Each rule is wrapped in its own capture group, and groupOfRule records that wrapper's number so
// a match can be traced back to its rule. Example: rules with 0, 2 and 0 groups of their own get
// wrappers 1, 2 and 5, since the second rule's two inner groups take numbers 3 and 4.
std::unique_ptr<MultiRegex> buildMatcher(const Mode& mode, int first) {
    auto m = std::make_unique<MultiRegex>();
    m->first = first;
    // With no rules left from `first` on, no regex is compiled; `empty` tells the caller there is
    // nothing to search for.
    if (first >= int(mode.rules.size())) {
        m->empty = true;
        return m;
    }
    QString pattern = QStringLiteral("(*ANYCRLF)");
    int groups = 0;
    for (int i = first; i < int(mode.rules.size()); ++i) {
        const Rule& rule = mode.rules[size_t(i)];
        ++groups;
        m->groupOfRule.push_back(groups);
        const JsRegex t = translateJsRegex(rule.source, mode.unicode, groups);
        if (i > first)
            pattern += u'|';
        pattern += u'(';
        pattern += t.pattern;
        pattern += u')';
        groups += t.groupCount;
    }
    QString error;
    // When the combined pattern fails, the rules are numbered again from scratch so that
    // groupOfRule matches the rebuilt pattern.
    if (!m->re.compile(pattern, mode.caseless, &error)) {
        // One bad rule must not take the whole mode down: drop the rules that do not compile.
        qWarning().noquote() << "highlighter: combined pattern not usable:" << error;
        QString fixed = QStringLiteral("(*ANYCRLF)");
        groups = 0;
        m->groupOfRule.clear();
        for (int i = first; i < int(mode.rules.size()); ++i) {
            const Rule& rule = mode.rules[size_t(i)];
            ++groups;
            m->groupOfRule.push_back(groups);
            JsRegex t = translateJsRegex(rule.source, mode.unicode, groups);
            if (!Regex().compile(t.pattern, mode.caseless)) {
                t.pattern =
                    QStringLiteral("(?!)") + QString(t.groupCount, u'(') + QString(t.groupCount, u')');
            }
            if (i > first)
                fixed += u'|';
            fixed += u'(' + t.pattern + u')';
            groups += t.groupCount;
        }
        m->re.compile(fixed, mode.caseless);
    }
    return m;
}

// Slots are held through shared_ptr because std::once_flag can be neither copied nor moved, while
// a QHash value must allow this.
struct Registry {
    // Each language's definition as compact JSON text, read when the language is first used: the
    // whole file parsed stays about four times its size in memory for as long as the app runs.
    QMap<QString, QByteArray> data;
    // Maps a lowercased grammar alias to the grammar's key. When two grammars list the same alias,
    // the one inserted later replaces the earlier.
    QHash<QString, QString> aliases;
    struct Slot {
        std::once_flag once;
        std::unique_ptr<Language> language;
    };
    QHash<QString, std::shared_ptr<Slot>> entries;

    Registry() {
        // Resources must be registered before the file is opened. If the file is missing, the
        // registry stays empty and every lookup reports the language unknown.
        initGrammarResources();
        QFile file(QStringLiteral(":/quenda/highlight/hljs_grammars.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "highlighter: grammars missing from the resources";
            return;
        }
        const QJsonObject languages =
            QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("languages")).toObject();
        for (auto it = languages.begin(); it != languages.end(); ++it) {
            const QJsonObject def = it.value().toObject();
            data.insert(it.key(), QJsonDocument(def).toJson(QJsonDocument::Compact));
            entries.insert(it.key(), std::make_shared<Slot>());
            for (const QJsonValue& a : def.value(QLatin1String("aliases")).toArray())
                aliases.insert(a.toString().toLower(), it.key());
        }
    }

    static Registry& instance() {
        static Registry r;
        return r;
    }

    std::unique_ptr<Language> build(const QString& name) const;
};

// Keyword scope indexes are shared by all keyword tables of the language, so each scope name
// appears once in scopeNames. Example: tables {keyword} and {keyword, built_in} give keyword 0 and
// built_in 1. Relevance keys are strings read with toInt; a word listed twice in one table keeps
// its last entry, since QHash::insert replaces it.
std::unique_ptr<Language> Registry::build(const QString& name) const {
    const QJsonObject def = QJsonDocument::fromJson(data.value(name)).object();
    auto lang = std::make_unique<Language>();
    lang->name = name;
    lang->caseInsensitive = def.value(QLatin1String("caseInsensitive")).toBool();
    lang->unicode = def.value(QLatin1String("unicode")).toBool();
    lang->disableAutodetect = def.value(QLatin1String("disableAutodetect")).toBool();
    lang->supersetOf = def.value(QLatin1String("supersetOf")).toString();
    const QJsonObject aliasesObj = def.value(QLatin1String("classNameAliases")).toObject();
    for (auto it = aliasesObj.begin(); it != aliasesObj.end(); ++it)
        lang->classNameAliases.insert(it.key(), it.value().toString());

    const bool caseless = lang->caseInsensitive;

    QHash<QString, int> scopeIndex;
    for (const QJsonValue& tv : def.value(QLatin1String("keywords")).toArray()) {
        KeywordTable table;
        const QJsonObject byScope = tv.toObject();
        for (auto s = byScope.begin(); s != byScope.end(); ++s) {
            int index = scopeIndex.value(s.key(), -1);
            if (index < 0) {
                index = int(lang->scopeNames.size());
                scopeIndex.insert(s.key(), index);
                lang->scopeNames.push_back(s.key());
                lang->aliasedScopeNames.push_back(lang->alias(s.key()));
            }
            const QJsonObject byRelevance = s.value().toObject();
            for (auto r = byRelevance.begin(); r != byRelevance.end(); ++r) {
                const int relevance = r.key().toInt();
                for (const QJsonValue& w : r.value().toArray())
                    table.words.insert(w.toString(), {index, relevance});
            }
        }
        lang->keywordTables.push_back(std::move(table));
    }

    const QJsonArray modes = def.value(QLatin1String("modes")).toArray();
    // All modes exist before any is filled, so forward references and cycles between modes resolve
    // to real pointers.
    for (int i = 0; i < modes.size(); ++i) {
        lang->modes.push_back(std::make_unique<Mode>());
        lang->modes.back()->id = i;
    }
    const auto modeAt = [&](const QJsonValue& v) -> const Mode* {
        const int id = v.toInt(-1);
        // An id that is missing, not an integer or out of range yields null: "starts" is then left
        // unset and such a "contains" entry is dropped.
        return id >= 0 && id < int(lang->modes.size()) ? lang->modes[size_t(id)].get() : nullptr;
    };
    for (int i = 0; i < modes.size(); ++i) {
        const QJsonObject o = modes[i].toObject();
        Mode& m = *lang->modes[size_t(i)];
        m.caseless = caseless;
        m.unicode = lang->unicode;
        m.scope = o.value(QLatin1String("scope")).toString();
        m.beginScope = scopeSpec(o.value(QLatin1String("beginScope")));
        m.endScope = scopeSpec(o.value(QLatin1String("endScope")));
        m.begin = o.value(QLatin1String("begin")).toString();
        if (o.contains(QLatin1String("end"))) {
            m.hasEnd = true;
            // The end pattern is compiled on its own here, apart from the combined matcher, which
            // holds only a "terminatorEnd" rule.
            m.endRe = compile(o.value(QLatin1String("end")).toString(), lang->unicode, caseless);
        }
        if (o.contains(QLatin1String("keywords"))) {
            const int t = o.value(QLatin1String("keywords")).toInt(-1);
            if (t >= 0 && t < int(lang->keywordTables.size()))
                m.keywords = &lang->keywordTables[size_t(t)];
            if (o.contains(QLatin1String("keywordPattern"))) {
                m.keywordWords = false;
                m.keywordRe =
                    compile(o.value(QLatin1String("keywordPattern")).toString(), lang->unicode, caseless);
            }
        }
        // A mode without "relevance" counts 1.
        m.relevance = o.value(QLatin1String("relevance")).toInt(1);
        const auto flag = [&](const char* key) { return o.value(QLatin1String(key)).toBool(); };
        m.endsWithParent = flag("endsWithParent");
        m.endsParent = flag("endsParent");
        m.returnBegin = flag("returnBegin");
        m.returnEnd = flag("returnEnd");
        m.excludeBegin = flag("excludeBegin");
        m.excludeEnd = flag("excludeEnd");
        m.skip = flag("skip");
        const QJsonValue sub = o.value(QLatin1String("subLanguage"));
        if (sub.isString()) {
            m.hasSubLanguage = true;
            m.subLanguages.push_back(sub.toString());
        } else if (sub.isArray()) {
            m.hasSubLanguage = true;
            m.subLanguageIsList = true;
            for (const QJsonValue& s : sub.toArray())
                m.subLanguages.push_back(s.toString());
        }
        m.beforeBegin = hookNamed(o.value(QLatin1String("beforeBegin")).toString());
        m.onBegin = hookNamed(o.value(QLatin1String("onBegin")).toString());
        m.onEnd = hookNamed(o.value(QLatin1String("onEnd")).toString());
        m.starts = modeAt(o.value(QLatin1String("starts")));
        for (const QJsonValue& c : o.value(QLatin1String("contains")).toArray())
            if (const Mode* child = modeAt(c))
                m.contains.push_back(child);

        // Rule order is begin rules in "contains" order, then the terminator end, then illegal,
        // and rules with an index below beginRuleCount are the begin rules. PCRE tries
        // alternatives left to right at each position, so at the same position a child's begin
        // wins over the end, and the end wins over illegal.
        for (const Mode* child : m.contains)
            m.rules.push_back({Rule::begin, child, 0, QString()});
        m.beginRuleCount = int(m.contains.size());
        const QString terminatorEnd = o.value(QLatin1String("terminatorEnd")).toString();
        if (!terminatorEnd.isEmpty())
            m.rules.push_back({Rule::end, nullptr, 0, terminatorEnd});
        const QString illegal = o.value(QLatin1String("illegal")).toString();
        if (!illegal.isEmpty())
            m.rules.push_back({Rule::illegal, nullptr, 0, illegal});
    }
    // Rule sources of begin rules are the children's begin patterns (read now that all are set).
    for (auto& m : lang->modes) {
        for (Rule& r : m->rules) {
            if (r.type == Rule::begin)
                r.source = r.mode->begin;
            r.groupCount = translateJsRegex(r.source, lang->unicode).groupCount;
        }
    }
    // Matchers are built only after every rule has its source and group count.
    for (auto& m : lang->modes)
        m->full = buildMatcher(*m, 0);
    return lang;
}

} // namespace

// Start 0 returns the matcher built with the language, without locking. Other starts are built on
// first request and cached; the mutex is needed because a built language is shared by all threads.
const MultiRegex* Mode::matcher(int startRule) const {
    if (startRule <= 0)
        return full.get();
    std::lock_guard lock(resumeMutex);
    if (resume.size() <= size_t(startRule))
        resume.resize(size_t(startRule) + 1);
    auto& slot = resume[size_t(startRule)];
    if (!slot)
        slot = buildMatcher(*this, startRule);
    return slot.get();
}

QString canonicalLanguage(QStringView word) {
    const Registry& r = Registry::instance();
    // Input is trimmed and lowercased, so " Python " and "python" give the same name.
    const QString key = word.trimmed().toString().toLower();
    if (key.isEmpty())
        return {};
    if (r.data.contains(key))
        return key;
    if (const auto it = r.aliases.constFind(key); it != r.aliases.constEnd())
        return *it;
    // A word found nowhere yields an empty string, which callers treat as an unknown language.
    return extraAliases().value(key);
}

const Language* language(const QString& canonical) {
    Registry& r = Registry::instance();
    const auto it = r.entries.constFind(canonical);
    if (it == r.entries.constEnd())
        return nullptr;
    Registry::Slot& slot = **it;
    // call_once builds each language once even when threads ask at the same time; the others wait
    // for the build to finish. The Language then lives in the registry until the process ends.
    std::call_once(slot.once, [&] { slot.language = r.build(canonical); });
    return slot.language.get();
}

std::vector<QString> languageNames() {
    const Registry& r = Registry::instance();
    std::vector<QString> names;
    // QMap iterates in key order, so the names come back sorted.
    for (auto it = r.data.begin(); it != r.data.end(); ++it)
        names.push_back(it.key());
    return names;
}

} // namespace quenda::markdown::hl
