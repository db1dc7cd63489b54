// The C-like languages: one scanner driven by a table per language (keywords, types, literals,
// built-ins, comment and string forms, and a few switches for what only some languages have).
#include "markdown/highlight/scan.h"

#include <QHash>

#include <memory>

namespace quenda::markdown::hl {
namespace {

// One language's table, read by CodeScanner. Fields left unset mean the feature is off or the set
// is empty; only `quotes` and `backslashEscapes` start enabled.
struct Grammar {
    // selfWords are marked as language variables, both as plain words and, with dollarVariables,
    // after "$".
    WordSet keywords, types, literals, builtIns, selfWords;
    WordSet classIntro;    // the next name is a class: class, struct, enum, interface, trait ...
    WordSet functionIntro; // the next name is a function: def, fn, func, function ...
    // Tried in order, after the block opener.
    std::vector<std::u16string> lineComments;
    // An empty blockOpen turns block comments off.
    std::u16string blockOpen, blockClose;
    std::u16string quotes = u"\"'"; // one-line strings
    std::u16string multilineQuotes; // strings that may span lines ("`")
    bool tripleQuotes = false;      // """ and ''' (Python, Kotlin, Swift, Java text blocks)
    std::u16string stringPrefixes;  // letters that may stand before a quote (r"", b'', f"", u8"")
    bool cRawStrings = false;       // R"delim( ... )delim"
    bool rustStrings = false;       // r#"..."# and 'a lifetimes
    bool preprocessor = false;      // "#" directives at the start of a line
    bool decorators = false;        // @name
    bool jsRegex = false;           // /.../flags where a value may start
    std::u16string substQuotes;     // strings whose ${ ... } are substitutions
    bool dollarIdents = false;      // "$" may start and continue a name (JavaScript)
    bool dollarVariables = false;   // $name is a variable (PHP)
    bool macroBang = false;         // name! is a macro (Rust)
    bool capitalTypes = false;      // Capitalised names are classes
    bool doubledQuotes = false;     // '' inside a string is a quote (SQL)
    bool backslashEscapes = true;
    bool hashComments = false; // "#" starts a comment (Python, Ruby)
};

// Returns nullptr for a name with no branch. cStyle is applied first in each C-style branch, so a
// later line can override it, as PHP does with its line comments.
std::unique_ptr<Grammar> makeGrammar(const QString& name) {
    auto g = std::make_unique<Grammar>();
    // Captures `g` by reference, so it writes into the grammar being built.
    const auto cStyle = [&] {
        g->lineComments = {u"//"};
        g->blockOpen = u"/*";
        g->blockClose = u"*/";
    };
    // Shared by the "c" and "cpp" branches; the C++ lists extend the C ones.
    static const char* cKeywords = "auto break case const continue default do else enum extern for goto if "
                                   "inline register restrict return "
                                   "sizeof static struct switch typedef union volatile while _Alignas "
                                   "_Alignof _Atomic _Generic _Noreturn "
                                   "_Static_assert _Thread_local alignas alignof static_assert thread_local";
    static const char* cTypes =
        "char double float int long short signed unsigned void bool _Bool _Complex size_t "
        "ssize_t ptrdiff_t int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t "
        "uint64_t intptr_t uintptr_t wchar_t FILE va_list";
    static const char* cBuiltIns = "printf fprintf sprintf snprintf scanf sscanf malloc calloc realloc free "
                                   "memcpy memset memmove memcmp strlen "
                                   "strcmp strncmp strcpy strncpy strcat strchr strstr puts fputs fgets "
                                   "getchar putchar fopen fclose fread "
                                   "fwrite fflush exit abort assert atoi atof qsort";

    if (name == QLatin1String("c") || name == QLatin1String("cpp")) {
        cStyle();
        g->preprocessor = true;
        // "R" lets a C++ R"(...)" reach cRawString; in C it only prefixes an ordinary string,
        // because cRawStrings stays off.
        g->stringPrefixes = u"uUL8R";
        // An empty set: C and C++ have no function keyword, so function names are found by a
        // following "(".
        g->functionIntro = WordSet("");
        if (name == QLatin1String("c")) {
            g->keywords = WordSet(cKeywords);
            g->types = WordSet(cTypes);
            g->literals = WordSet("NULL true false");
            g->builtIns = WordSet(cBuiltIns);
            g->classIntro = WordSet("struct union enum");
        } else {
            g->keywords = WordSet(
                {cKeywords,
                 " class namespace template typename public private protected virtual override final friend "
                 "using "
                 "new delete operator try catch throw noexcept constexpr consteval constinit decltype "
                 "explicit "
                 "mutable co_await co_return co_yield concept requires static_cast dynamic_cast const_cast "
                 "reinterpret_cast export module import and or not xor typeid"});
            g->types = WordSet(
                {cTypes, " char8_t char16_t char32_t string wstring string_view vector map unordered_map set "
                         "unordered_set multimap list deque array pair tuple optional variant any function "
                         "unique_ptr shared_ptr weak_ptr span atomic mutex thread"});
            g->literals = WordSet("nullptr NULL true false");
            g->builtIns =
                WordSet({cBuiltIns, " std cout cin cerr clog endl make_unique make_shared move forward swap "
                                    "size begin end"});
            g->selfWords = WordSet("this");
            // With "enum" and "class" both in this set, "enum class X" marks X as a class, because
            // "class" is a keyword and sets the intro again.
            g->classIntro = WordSet("class struct union enum namespace concept");
            g->cRawStrings = true;
        }
    } else if (name == QLatin1String("csharp")) {
        cStyle();
        g->preprocessor = true;
        // With "@" listed here, run also sends "@" to prefixedString, so @"..." and $"..." read as
        // strings.
        g->stringPrefixes = u"@$";
        g->keywords = WordSet(
            "abstract as base break case catch checked class const continue default delegate do else enum "
            "event "
            "explicit extern finally fixed for foreach goto if implicit in interface internal is lock "
            "namespace new "
            "operator out override params private protected public readonly record ref return sealed sizeof "
            "stackalloc static struct switch throw try typeof unchecked unsafe using virtual volatile while "
            "async "
            "await var yield get set init when where with partial global nameof");
        g->types = WordSet(
            "bool byte char decimal double float int long object sbyte short string uint ulong ushort "
            "void dynamic nint nuint String List Dictionary Task");
        g->literals = WordSet("true false null");
        g->builtIns = WordSet("Console Math");
        g->selfWords = WordSet("this base");
        g->classIntro = WordSet("class struct interface enum record namespace");
        g->capitalTypes = true;
    } else if (name == QLatin1String("java") || name == QLatin1String("kotlin")) {
        cStyle();
        g->decorators = true;
        g->tripleQuotes = true;
        g->capitalTypes = true;
        g->literals = WordSet("true false null");
        g->selfWords = WordSet("this super");
        if (name == QLatin1String("java")) {
            g->keywords = WordSet("abstract assert break case catch class const continue default do else "
                                  "enum extends final finally "
                                  "for goto if implements import instanceof interface native new package "
                                  "private protected public "
                                  "return static strictfp switch synchronized throw throws transient try "
                                  "volatile while var record "
                                  "sealed permits yield");
            g->types = WordSet("boolean byte char double float int long short void");
            g->builtIns = WordSet("System Math");
            // Words such as "extends", "new" and "throws" are included so that the name after them
            // is marked as a class.
            g->classIntro = WordSet("class interface enum record extends implements new throws");
        } else {
            g->keywords = WordSet("abstract actual annotation as break by catch class companion const "
                                  "constructor continue crossinline "
                                  "data do dynamic else enum expect external final finally for fun get if "
                                  "import in infix init inline "
                                  "inner interface internal is lateinit noinline object open operator out "
                                  "override package private "
                                  "protected public reified return sealed set suspend tailrec throw try "
                                  "typealias val var vararg when "
                                  "where while");
            g->types = WordSet(
                "Int Long Short Byte Double Float Boolean Char String Unit Any Nothing Array List Map "
                "Set MutableList MutableMap");
            g->builtIns =
                WordSet("println print listOf mapOf setOf mutableListOf mutableMapOf arrayOf require check "
                        "lazy repeat");
            g->classIntro = WordSet("class interface object typealias");
            g->functionIntro = WordSet("fun");
            // Only one-quote strings reach template_, so Kotlin's triple-quoted strings get no
            // substitution nodes.
            g->substQuotes = u"\"";
        }
    } else if (name == QLatin1String("swift")) {
        cStyle();
        g->decorators = true;
        g->tripleQuotes = true;
        g->capitalTypes = true;
        g->keywords =
            WordSet("associatedtype class deinit enum extension fileprivate func import init inout internal "
                    "let open operator "
                    "private protocol public rethrows static struct subscript typealias var break case "
                    "continue default defer "
                    "do else fallthrough for guard if in repeat return switch where while as catch is throw "
                    "throws try async "
                    "await some any weak unowned lazy mutating override final required convenience actor");
        g->types = WordSet("Int Double Float Bool String Character Array Dictionary Set Optional Any Void");
        g->literals = WordSet("true false nil");
        g->builtIns = WordSet("print debugPrint fatalError precondition assert min max abs zip stride");
        g->selfWords = WordSet("self Self super");
        g->classIntro = WordSet("class struct enum protocol extension actor");
        g->functionIntro = WordSet("func");
    } else if (name == QLatin1String("go")) {
        cStyle();
        // Go's backtick strings may span lines.
        g->multilineQuotes = u"`";
        g->keywords =
            WordSet("break case chan const continue default defer else fallthrough for func go goto if "
                    "import interface map package range return select struct switch type var");
        g->types =
            WordSet("bool byte complex64 complex128 error float32 float64 int int8 int16 int32 int64 rune "
                    "string uint uint8 uint16 uint32 uint64 uintptr any");
        g->literals = WordSet("true false nil iota");
        g->builtIns =
            WordSet("append cap clear close complex copy delete imag len make max min new panic print "
                    "println real recover");
        g->classIntro = WordSet("type");
        g->functionIntro = WordSet("func");
    } else if (name == QLatin1String("rust")) {
        cStyle();
        // Only double quotes: the single quote goes to rustQuote before isQuote is tried.
        g->quotes = u"\"";
        g->rustStrings = true;
        // "b" covers b"..." and "r" the raw strings r"..." and r#"..."#.
        g->stringPrefixes = u"br";
        g->macroBang = true;
        g->capitalTypes = true;
        g->keywords =
            WordSet("as async await break const continue crate dyn else enum extern fn for if impl in let "
                    "loop match mod move mut pub ref return static struct super trait type unsafe use "
                    "where while union macro_rules");
        g->types =
            WordSet("i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 bool char str String Vec "
                    "Option Result Box Rc Arc RefCell Cell HashMap HashSet BTreeMap BTreeSet VecDeque");
        g->literals = WordSet("true false Some None Ok Err");
        g->selfWords = WordSet("self Self");
        g->classIntro = WordSet("struct enum trait union impl type");
        g->functionIntro = WordSet("fn");
    } else if (name == QLatin1String("python")) {
        // Python does not use cStyle, so "//" is not a comment and "#" is.
        g->hashComments = true;
        g->tripleQuotes = true;
        g->decorators = true;
        g->stringPrefixes = u"rRbBfFuU";
        g->keywords =
            WordSet("and as assert async await break class continue def del elif else except finally for "
                    "from global if import in is lambda nonlocal not or pass raise return try while with "
                    "yield match case");
        g->literals = WordSet("True False None Ellipsis NotImplemented");
        g->builtIns = WordSet("print len range enumerate zip map filter sorted reversed sum min max abs int "
                              "float str bool list dict "
                              "set frozenset tuple type isinstance issubclass super open input iter next "
                              "repr hash id object property "
                              "staticmethod classmethod getattr setattr hasattr delattr any all round divmod "
                              "pow format chr ord bytes "
                              "bytearray vars dir exec eval callable __name__ __file__ __init__ __main__ "
                              "Exception ValueError TypeError "
                              "KeyError IndexError RuntimeError StopIteration AttributeError ImportError "
                              "OSError NotImplementedError");
        g->selfWords = WordSet("self cls");
        g->classIntro = WordSet("class");
        g->functionIntro = WordSet("def");
    } else if (name == QLatin1String("ruby")) {
        g->hashComments = true;
        g->keywords =
            WordSet("alias and begin break case class def defined do else elsif end ensure for if in "
                    "module next not or redo rescue retry return then undef unless until when while "
                    "yield require require_relative include extend attr_accessor attr_reader attr_writer "
                    "private protected public lambda proc raise");
        g->literals = WordSet("true false nil");
        g->builtIns = WordSet("puts print p pp gets format sprintf");
        g->selfWords = WordSet("self super");
        g->classIntro = WordSet("class module");
        g->functionIntro = WordSet("def");
        g->capitalTypes = true;
    } else if (name == QLatin1String("php")) {
        cStyle();
        // Replaces cStyle's list to add "#" comments.
        g->lineComments = {u"//", u"#"};
        g->dollarVariables = true;
        g->keywords = WordSet("abstract and as break callable case catch class clone const continue declare "
                              "default do echo else "
                              "elseif empty enddeclare endfor endforeach endif endswitch endwhile enum "
                              "extends final finally fn for "
                              "foreach function global goto if implements include include_once instanceof "
                              "insteadof interface isset "
                              "list match namespace new or print private protected public readonly require "
                              "require_once return static "
                              "switch throw trait try unset use var while xor yield",
                              true);
        g->types = WordSet("int float bool string array object mixed void iterable never");
        g->literals = WordSet("true false null TRUE FALSE NULL");
        g->selfWords = WordSet("this self parent");
        g->classIntro = WordSet("class interface trait enum extends implements new");
        g->functionIntro = WordSet("function fn");
    } else if (name == QLatin1String("lua")) {
        // comment() tries the block opener first, so "--[[" opens a block before "--" can be read
        // as a line comment.
        g->lineComments = {u"--"};
        g->blockOpen = u"--[[";
        g->blockClose = u"]]";
        g->keywords =
            WordSet("and break do else elseif end for function goto if in local not or repeat return then "
                    "until while");
        g->literals = WordSet("true false nil");
        g->builtIns =
            WordSet("print pairs ipairs type tostring tonumber require error assert pcall setmetatable "
                    "getmetatable table string math os io select next rawget rawset unpack");
        g->selfWords = WordSet("self");
        g->functionIntro = WordSet("function");
    } else if (name == QLatin1String("javascript") || name == QLatin1String("typescript")) {
        cStyle();
        // Template literals are both multi-line and substituting.
        g->multilineQuotes = u"`";
        g->jsRegex = true;
        g->substQuotes = u"`";
        g->dollarIdents = true;
        // Only TypeScript has decorators here.
        g->decorators = name == QLatin1String("typescript");
        const char* keywords = "as async await break case catch class const continue debugger default delete "
                               "do else export extends "
                               "finally for from function get if import in instanceof let new of return set "
                               "static switch throw try "
                               "typeof var void while with yield";
        // Empty for JavaScript, so the joined list holds only the common words.
        const char* tsKeywords = "";
        if (name == QLatin1String("typescript")) {
            tsKeywords =
                "abstract declare enum implements interface keyof namespace private protected public "
                "readonly type infer is satisfies override module asserts unique";
            g->types = WordSet("string number boolean any unknown never void object symbol bigint undefined");
            g->capitalTypes = true;
            g->classIntro = WordSet("class interface enum type extends implements namespace new");
        } else {
            g->classIntro = WordSet("class extends new");
        }
        g->keywords = WordSet({keywords, tsKeywords});
        g->literals = WordSet("true false null undefined NaN Infinity");
        g->builtIns = WordSet(
            "console window document Math JSON Object Array String Number Boolean Promise Map Set WeakMap "
            "WeakSet "
            "Symbol Date RegExp Error TypeError parseInt parseFloat setTimeout setInterval clearTimeout "
            "clearInterval require module exports process globalThis fetch Buffer Reflect Proxy Intl");
        g->selfWords = WordSet("this super arguments");
        g->functionIntro = WordSet("function");
    } else if (name == QLatin1String("sql")) {
        g->lineComments = {u"--"};
        g->blockOpen = u"/*";
        g->blockClose = u"*/";
        // The backtick is not in multilineQuotes here, so SQL backtick names are one-line strings.
        g->quotes = u"'\"`";
        g->doubledQuotes = true;
        // SQL escapes a quote by doubling it, not with a backslash.
        g->backslashEscapes = false;
        g->keywords =
            WordSet("select from where and or not insert into values update set delete create table drop "
                    "alter add column "
                    "index view primary key foreign references unique constraint default check join inner "
                    "left right full "
                    "outer cross on using group by order having limit offset union all distinct as asc desc "
                    "case when then "
                    "else end in is like ilike between exists begin commit rollback transaction with "
                    "recursive returning "
                    "grant revoke database schema if replace truncate cascade restrict trigger procedure "
                    "function returns "
                    "declare language over partition window fetch next rows only top escape natural lateral",
                    true);
        g->types =
            WordSet("int integer smallint bigint tinyint serial bigserial decimal numeric real float double "
                    "precision varchar char character text boolean bool date time timestamp timestamptz "
                    "interval json jsonb uuid blob bytea",
                    true);
        g->literals = WordSet("null true false", true);
        g->builtIns =
            WordSet("count sum avg min max coalesce nullif cast now current_date current_timestamp lower "
                    "upper length substring trim round abs concat row_number rank dense_rank ifnull",
                    true);
    } else {
        // Callers take nullptr to mean no grammar.
        return nullptr;
    }
    return g;
}

const Grammar* grammarFor(const QString& name) {
    // Built once per language, then only read (lookups are thread-safe).
    static const QHash<QString, std::shared_ptr<const Grammar>> grammars = [] {
        QHash<QString, std::shared_ptr<const Grammar>> map;
        // Only names listed here are found, even where makeGrammar has a branch for them.
        for (const char* n : {"c", "cpp", "csharp", "java", "kotlin", "swift", "go", "rust", "python", "ruby",
                              "php", "lua", "javascript", "typescript", "sql"})
            map.insert(QString::fromLatin1(n), makeGrammar(QString::fromLatin1(n)));
        return map;
    }();
    const auto it = grammars.constFind(name);
    // The map holds each grammar for the whole program, so the raw pointer stays valid.
    return it == grammars.constEnd() ? nullptr : it->get();
}

// Scans one buffer `s` up to `to` and appends highlight nodes to `out`. Each helper takes the
// index where a form may begin and returns the index after what it consumed, or that same index
// when the form is not there.
class CodeScanner {
public:
    CodeScanner(const Grammar& g, const char16_t* s, int to, Nodes& out) : g(g), s(s), to(to), out(out) {}

    void run(int from) {
        int i = from;
        // True until the first non-blank character of a line; preprocessor directives are only
        // seen there.
        bool lineStart = true;
        // Set after keywords, operators and open brackets, and cleared after values, names, ")"
        // and "]".
        bool regexAllowed = true; // a "/" here would start a value, not divide
        int regexFailedLine = -1; // the line end past which no regex closes (so "/" is not rescanned)
        // Set by a class or function keyword and used only by the next token.
        enum { none, className, functionName } intro = none;
        while (i < to) {
            const char16_t c = s[i];
            if (c == '\n') {
                lineStart = true;
                ++i;
                continue;
            }
            if (isBlank(c)) {
                ++i;
                continue;
            }
            const bool atLineStart = lineStart;
            lineStart = false;
            const auto introNow = intro;
            // The intro survives only one token; a comment passes it on below.
            intro = none;

            if (g.preprocessor && atLineStart && c == '#') {
                i = directive(i);
                regexAllowed = true;
                continue;
            }
            if (const int end = comment(i); end > i) {
                i = end;
                intro = introNow;
                continue;
            }
            // Tried before names, so r"x" or u8"x" is read as a string and not as the name r or
            // u8.
            if (isIdentStart(c) || c == '$' ||
                (c == '@' && g.stringPrefixes.find(u'@') != std::u16string::npos)) {
                if (const int end = prefixedString(i); end > i) {
                    i = end;
                    regexAllowed = false;
                    continue;
                }
            }
            if (c == '$' && g.dollarVariables && i + 1 < to && isIdentStart(s[i + 1])) {
                int j = i + 1;
                while (j < to && isIdentPart(s[j]))
                    ++j;
                const QStringView word(s + i + 1, j - i - 1);
                // The mark covers the "$" too; example: "$this" in PHP is a language variable,
                // "$count" a plain variable.
                mark(out, g.selfWords.contains(word) ? Sc::variableLanguage : Sc::variable, i, j);
                i = j;
                regexAllowed = false;
                continue;
            }
            if (isIdentStart(c) || (g.dollarIdents && c == '$')) {
                int j = i + 1;
                while (j < to && (isIdentPart(s[j]) || (g.dollarIdents && s[j] == '$')))
                    ++j;
                const QStringView word(s + i, j - i);
                regexAllowed = false;
                // The intro wins over every other class except keywords, so a keyword right after
                // an intro keyword is still a keyword.
                if (introNow == className && !g.keywords.contains(word)) {
                    mark(out, Sc::titleClass, i, j);
                } else if (introNow == functionName && !g.keywords.contains(word)) {
                    mark(out, Sc::titleFunction, i, j);
                } else if (g.keywords.contains(word)) {
                    mark(out, Sc::keyword, i, j);
                    // A "/" after a keyword such as "return" starts a regex.
                    regexAllowed = true;
                    if (g.classIntro.contains(word))
                        intro = className;
                    else if (g.functionIntro.contains(word))
                        intro = functionName;
                } else if (g.literals.contains(word)) {
                    mark(out, Sc::literal, i, j);
                } else if (g.types.contains(word)) {
                    mark(out, Sc::type, i, j);
                } else if (g.selfWords.contains(word)) {
                    mark(out, Sc::variableLanguage, i, j);
                } else if (g.macroBang && j < to && s[j] == '!' && !(j + 1 < to && s[j + 1] == '=')) {
                    mark(out, Sc::builtIn, i, j + 1);
                    j += 1;
                } else if (nextIsParen(j)) {
                    mark(out, g.builtIns.contains(word) ? Sc::builtIn : Sc::titleFunction, i, j);
                } else if (g.builtIns.contains(word)) {
                    mark(out, Sc::builtIn, i, j);
                } else if (g.capitalTypes && c >= 'A' && c <= 'Z') {
                    mark(out, Sc::titleClass, i, j);
                }
                i = j;
                continue;
            }
            // ".5" is read as a number, but a lone "." is punctuation.
            if (isDigit(c) || (c == '.' && i + 1 < to && isDigit(s[i + 1]))) {
                const int end = scanNumber(s, i, to);
                mark(out, Sc::number, i, end);
                i = end;
                regexAllowed = false;
                continue;
            }
            // In Rust a single quote may be a char or a lifetime, so it never goes through
            // isQuote.
            if (g.rustStrings && c == '\'') {
                i = rustQuote(i);
                regexAllowed = false;
                continue;
            }
            if (isQuote(c)) {
                i = string(i, i);
                regexAllowed = false;
                continue;
            }
            // Dotted names such as "@app.route" are marked whole.
            if (g.decorators && c == '@' && i + 1 < to && isIdentStart(s[i + 1])) {
                int j = i + 1;
                while (j < to && (isIdentPart(s[j]) || s[j] == '.'))
                    ++j;
                mark(out, Sc::meta, i, j);
                i = j;
                continue;
            }
            // The attribute ends at the first "]" on the line, or at the line end when there is
            // none.
            if (g.rustStrings && c == '#' && i + 1 < to && (s[i + 1] == '[' || s[i + 1] == '!')) {
                // #[attribute] and #![attribute]: to the closing bracket on the line.
                const int eol = lineEnd(s, i, to);
                int j = i + 1;
                while (j < eol && s[j] != ']')
                    ++j;
                mark(out, Sc::meta, i, std::min(eol, j + 1));
                i = std::min(eol, j + 1);
                continue;
            }
            if (g.jsRegex && c == '/' && regexAllowed && i + 1 < to && s[i + 1] != '/' && s[i + 1] != '*') {
                const int eol = lineEnd(s, i, to);
                // Once a regex has failed to close on a line, later slashes on that line are not
                // tried, so the line is not rescanned once per slash.
                if (eol != regexFailedLine) {
                    if (const int end = regex(i, eol); end > i) {
                        mark(out, Sc::regexp, i, end);
                        i = end;
                        regexAllowed = false;
                        continue;
                    }
                    regexFailedLine = eol;
                }
            }
            // Punctuation and operators.
            regexAllowed = !(c == ')' || c == ']');
            ++i;
        }
    }

private:
    bool isQuote(char16_t c) const {
        return g.quotes.find(c) != std::u16string::npos || g.multilineQuotes.find(c) != std::u16string::npos;
    }

    // Only spaces and tabs may stand between the name and "(": a newline ends the test.
    bool nextIsParen(int j) const {
        while (j < to && (s[j] == ' ' || s[j] == '\t'))
            ++j;
        return j < to && s[j] == '(';
    }

    int comment(int i) {
        // Block comments come first, then each line comment form in order, then "#".
        if (!g.blockOpen.empty() && startsWith(s, i, to, g.blockOpen)) {
            const int close = find(s, i + int(g.blockOpen.size()), to, g.blockClose);
            // An unclosed block comment runs to the end of the scanned range.
            const int end = close < 0 ? to : close + int(g.blockClose.size());
            mark(out, Sc::comment, i, end);
            return end;
        }
        for (const std::u16string& lc : g.lineComments) {
            if (startsWith(s, i, to, lc)) {
                const int end = lineEnd(s, i, to);
                mark(out, Sc::comment, i, end);
                return end;
            }
        }
        if (g.hashComments && s[i] == '#') {
            const int end = lineEnd(s, i, to);
            mark(out, Sc::comment, i, end);
            return end;
        }
        // Returning `i` tells the caller that no comment starts here.
        return i;
    }

    // A string that starts with prefix letters (r"", f'', u8"", R"x(...)x", b"", @"", $"")
    // or a Rust raw string; returns `i` when there is none here.
    int prefixedString(int i) {
        // With no prefix letters, a bare quote is left to string() through run.
        if (g.stringPrefixes.empty())
            return i;
        int j = i;
        // At most three prefix letters, as in C++'s u8R.
        while (j < to && j - i < 3 && g.stringPrefixes.find(s[j]) != std::u16string::npos)
            ++j;
        // No prefix letter, or the prefix reaches the end of the range, so there is no string.
        if (j == i || j >= to)
            return i;
        // The prefix must be a whole word: "for" followed by a quote is not a prefix.
        if (i > 0 && isIdentPart(s[i - 1]))
            return i;
        // Only when the last prefix letter is "R", as in R"x(...)x" or u8R"(...)".
        if (g.cRawStrings && s[j - 1] == 'R' && s[j] == '"')
            return cRawString(i, j);
        // In Rust, "r" followed by '"' or "#" starts a raw string.
        if (g.rustStrings && s[j - 1] == 'r' && (s[j] == '"' || s[j] == '#'))
            return rustRawString(i, j);
        // Letters not followed by a quote are a name.
        if (!isQuote(s[j]))
            return i;
        return string(i, j);
    }

    // A string whose quote is at `q` (prefix letters from `start`).
    int string(int start, int q) {
        const char16_t c = s[q];
        std::u16string quote(1, c);
        // Three of the same quote open a triple-quoted string when the grammar allows them.
        if (g.tripleQuotes && q + 2 < to && s[q + 1] == c && s[q + 2] == c)
            quote = std::u16string(3, c);
        const bool multiline = quote.size() == 3 || g.multilineQuotes.find(c) != std::u16string::npos;
        // Only one-quote substituting strings go to template_; triple quotes use scanQuoted.
        if (quote.size() == 1 && g.substQuotes.find(c) != std::u16string::npos)
            return template_(start, q, multiline);
        // scanQuoted is passed the grammar's escape and doubled-quote rules.
        const int end = scanQuoted(s, q, to, quote, multiline, g.backslashEscapes, g.doubledQuotes);
        mark(out, Sc::string, start, end);
        return end;
    }

    // `...${expr}...`: the string with each substitution as a child node.
    int template_(int start, int q, bool multiline) {
        // Its length is filled in once the end is known; substitutions are its children.
        HighlightNode node{scopeName(Sc::string), start, 0, {}};
        const char16_t quote = s[q];
        int j = q + 1;
        while (j < to && s[j] != quote && (multiline || s[j] != '\n')) {
            if (s[j] == '\\') {
                // A backslash skips the next character, so \` and \$ neither close the string nor
                // start a substitution.
                j += 2;
                continue;
            }
            if (s[j] == '$' && j + 1 < to && s[j + 1] == '{') {
                // The count starts at the "{" after "$" and stops at the brace that matches it.
                // Example: "${a{b}}" ends after the last "}".
                int depth = 0;
                int k = j + 1;
                for (; k < to; ++k) {
                    if (s[k] == '{')
                        ++depth;
                    else if (s[k] == '}' && --depth == 0)
                        break;
                }
                // An unclosed substitution runs to the end of the range.
                const int end = std::min(to, k + 1);
                mark(node.children, Sc::subst, j, end);
                j = end;
                continue;
            }
            ++j;
        }
        // The closing quote is included when present; otherwise the string ends at the line break
        // or the range end. The min also covers a backslash escape that stepped past `to`.
        const int end = j < to && s[j] == quote ? j + 1 : std::min(to, j);
        node.length = end - start;
        out.push_back(std::move(node));
        return end;
    }

    int cRawString(int start, int q) {
        // R"delim( ... )delim"
        int j = q + 1;
        // The delimiter stops at "(", a blank, a newline or a backslash, and has a bounded length.
        while (j < to && j - q <= 17 && s[j] != '(' && !isBlank(s[j]) && s[j] != '\n' && s[j] != '\\')
            ++j;
        // Without "(" the text is read as an ordinary string from the same quote.
        if (j >= to || s[j] != '(')
            return string(start, q);
        std::u16string close = u")";
        // Example: R"x(a)x" searches for the closer )x".
        close.append(s + q + 1, s + j);
        close.push_back(u'"');
        const int at = find(s, j + 1, to, close);
        // An unclosed raw string runs to the end of the range.
        const int end = at < 0 ? to : at + int(close.size());
        mark(out, Sc::string, start, end);
        return end;
    }

    // `j` is at the '"' or "#" after the prefix letters.
    int rustRawString(int start, int j) {
        int hashes = 0;
        while (j < to && s[j] == '#') {
            ++hashes;
            ++j;
        }
        // Hashes with no quote after them, as in "r#x", leave the text to be read as a name.
        if (j >= to || s[j] != '"')
            return start;
        std::u16string close = u"\"";
        // Example: r##"a"#"## closes only at "##, so a quote followed by one hash stays inside.
        close.append(size_t(hashes), u'#');
        const int at = find(s, j + 1, to, close);
        const int end = at < 0 ? to : at + int(close.size());
        mark(out, Sc::string, start, end);
        return end;
    }

    // A Rust character literal ('a', '\n', '\u{1F600}') or a lifetime ('a).
    int rustQuote(int i) {
        if (i + 2 < to && s[i + 1] == '\\') {
            int j = i + 2;
            const int eol = lineEnd(s, i, to);
            while (j < eol && j - i < 12 && s[j] != '\'')
                ++j;
            // Without a closing quote only the opening quote is marked.
            const int end = j < eol && s[j] == '\'' ? j + 1 : i + 1;
            mark(out, Sc::string, i, end);
            return end;
        }
        // A plain char such as 'a': exactly three characters.
        if (i + 2 < to && s[i + 2] == '\'' && s[i + 1] != '\n') {
            mark(out, Sc::string, i, i + 3);
            return i + 3;
        }
        // Otherwise a quote before a name is a lifetime, marked as a symbol.
        if (i + 1 < to && isIdentStart(s[i + 1])) {
            int j = i + 1;
            while (j < to && isIdentPart(s[j]))
                ++j;
            mark(out, Sc::symbol, i, j);
            return j;
        }
        // A lone quote is passed over.
        return i + 1;
    }

    // /pattern/flags within the line; returns `i` when it does not close there.
    int regex(int i, int eol) {
        // Inside [...] a "/" does not end the pattern, as in /[/]/.
        bool inClass = false;
        for (int j = i + 1; j < eol; ++j) {
            const char16_t c = s[j];
            if (c == '\\') {
                // Skips the escaped character.
                ++j;
            } else if (c == '[') {
                inClass = true;
            } else if (c == ']') {
                inClass = false;
            } else if (c == '/' && !inClass) {
                ++j;
                // Trailing letters are the flags, as in /ab+/gi.
                while (j < eol && isAsciiLetter(s[j]))
                    ++j;
                return j;
            }
        }
        // No closing slash before the line end: not a regex.
        return i;
    }

    // A preprocessor directive: to the end of the line, and the next while a line ends in "\".
    int directive(int i) {
        int end = lineEnd(s, i, to);
        // A line ending in a backslash continues the directive onto the next line.
        while (end < to && end > i && s[end - 1] == '\\')
            end = lineEnd(s, end + 1, to);
        HighlightNode node{scopeName(Sc::meta), i, end - i, {}};
        // Blanks are allowed after "#", as in "#  include".
        int j = i + 1;
        while (j < end && isBlank(s[j]))
            ++j;
        int k = j;
        while (k < end && isIdentPart(s[k]))
            ++k;
        // The keyword mark covers "#", any blanks and the directive name.
        mark(node.children, Sc::keyword, i, k);
        for (j = k; j < end; ++j) {
            // "<" opens a string only after include, so "#include <vector>" marks "<vector>" but
            // "#if A < B" does not.
            if (s[j] == '"' || (s[j] == '<' && QStringView(s + i, k - i).endsWith(u"include"))) {
                const char16_t close = s[j] == '"' ? u'"' : u'>';
                int e = j + 1;
                while (e < end && s[e] != close && s[e] != '\n')
                    ++e;
                // The closing character is included; an unclosed string ends at the directive's
                // end.
                e = std::min(end, e + 1);
                mark(node.children, Sc::metaString, j, e);
                // The loop's ++j then resumes right after the string.
                j = e - 1;
            } else if (startsWith(s, j, end, u"//")) {
                mark(node.children, Sc::comment, j, lineEnd(s, j, end));
                // A line comment ends the directive's children.
                break;
            } else if (startsWith(s, j, end, u"/*")) {
                const int close = find(s, j + 2, end, u"*/");
                const int e = close < 0 ? end : close + 2;
                mark(node.children, Sc::comment, j, e);
                // A block comment may end inside the directive; scanning resumes after it.
                j = e - 1;
            }
        }
        out.push_back(std::move(node));
        return end;
    }

    // Held by reference: the grammar lives in grammarFor's static map, and the buffer and output
    // must outlive the scanner.
    const Grammar& g;
    const char16_t* s;
    int to;
    Nodes& out;
};

} // namespace

// Returns false and adds nothing when `canonical` names no grammar here; otherwise scans `from` to
// `to` into `out`.
bool scanCodeLanguage(const QString& canonical, const char16_t* s, int from, int to, Nodes& out) {
    const Grammar* g = grammarFor(canonical);
    if (!g)
        return false;
    CodeScanner(*g, s, to, out).run(from);
    return true;
}

} // namespace quenda::markdown::hl
