#include "formula/parser/command_table.h"

#include <QHash>

namespace quenda::formula {

namespace {

struct Table {
    QHash<QString, CommandInfo> commands;
    int symbolCount = 0;

    void add(const char* name, CommandClass cls, QString payload = QString(),
             MathNodeKind fontKind = MathNodeKind::bold) {
        const QString key = QString::fromLatin1(name);
        if (commands.contains(key))
            return; // the first entry wins, as in the order of testing
        commands.insert(key, CommandInfo{cls, std::move(payload), fontKind});
        if (cls == CommandClass::symbol)
            ++symbolCount;
    }

    void addSymbol(const char* name, char32_t codePoint) {
        add(name, CommandClass::symbol, QString::fromUcs4(&codePoint, 1));
    }

    Table() {
        for (const char* n : {"frac", "dfrac", "tfrac", "cfrac"})
            add(n, CommandClass::fraction);
        for (const char* n : {"binom", "dbinom", "tbinom"})
            add(n, CommandClass::binom);
        add("sqrt", CommandClass::sqrt);
        add("underset", CommandClass::underset);
        add("tag", CommandClass::tag);
        for (const char* n : {"sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "log",
                              "ln", "exp", "det"})
            add(n, CommandClass::namedFunction);
        for (const char* n : {"lim", "max", "min"})
            add(n, CommandClass::limitFunction);
        add("Re", CommandClass::realImaginary, QString(QChar(0x211C)));
        add("Im", CommandClass::realImaginary, QString(QChar(0x2111)));
        for (const char* n :
             {"alpha",    "beta",    "gamma",  "delta",    "epsilon", "varepsilon", "zeta",  "eta",
              "theta",    "iota",    "kappa",  "lambda",   "mu",      "nu",         "xi",    "pi",
              "rho",      "sigma",   "tau",    "upsilon",  "phi",     "chi",        "psi",   "omega",
              "vartheta", "varpi",   "varrho", "varsigma", "varphi",  "Alpha",      "Beta",  "Gamma",
              "Delta",    "Epsilon", "Zeta",   "Eta",      "Theta",   "Iota",       "Kappa", "Lambda",
              "Mu",       "Nu",      "Xi",     "Pi",       "Rho",     "Sigma",      "Tau",   "Upsilon",
              "Phi",      "Chi",     "Psi",    "Omega"})
            add(n, CommandClass::greek);

        addSymbol("times", 0x00D7);
        addSymbol("div", 0x00F7);
        addSymbol("neq", 0x2260);
        addSymbol("leq", 0x2264);
        addSymbol("le", 0x2264);
        addSymbol("geq", 0x2265);
        addSymbol("ge", 0x2265);
        addSymbol("ll", 0x226A);
        addSymbol("gg", 0x226B);
        addSymbol("pm", 0x00B1);
        addSymbol("mp", 0x2213);
        addSymbol("infty", 0x221E);
        addSymbol("partial", 0x2202);
        addSymbol("nabla", 0x2207);
        addSymbol("hbar", 0x210F);
        addSymbol("triangle", 0x25B3);
        addSymbol("angle", 0x2220);
        addSymbol("langle", 0x27E8);
        addSymbol("rangle", 0x27E9);
        addSymbol("measuredangle", 0x2221);
        addSymbol("sphericalangle", 0x2222);
        addSymbol("odot", 0x2299);
        addSymbol("sim", 0x223C);
        addSymbol("simeq", 0x2243);
        addSymbol("cong", 0x2245);
        addSymbol("parallel", 0x2225);
        addSymbol("nparallel", 0x2226);
        addSymbol("perp", 0x22A5);
        // \circ is the ring operator (composition, and the raised ring of 90^\circ); \degree is
        // the degree sign.
        addSymbol("circ", 0x2218);
        addSymbol("degree", 0x00B0);
        addSymbol("approx", 0x2248);
        addSymbol("equiv", 0x2261);
        addSymbol("propto", 0x221D);
        addSymbol("subset", 0x2282);
        addSymbol("supset", 0x2283);
        addSymbol("subseteq", 0x2286);
        addSymbol("supseteq", 0x2287);
        addSymbol("subsetneq", 0x228A);
        addSymbol("supsetneq", 0x228B);
        addSymbol("in", 0x2208);
        addSymbol("notin", 0x2209);
        addSymbol("ni", 0x220B);
        addSymbol("cup", 0x222A);
        addSymbol("cap", 0x2229);
        addSymbol("setminus", 0x2216);
        addSymbol("emptyset", 0x2205);
        addSymbol("varnothing", 0x2205);
        addSymbol("complement", 0x2201);
        addSymbol("forall", 0x2200);
        addSymbol("exists", 0x2203);
        addSymbol("nexists", 0x2204);
        addSymbol("neg", 0x00AC);
        addSymbol("lnot", 0x00AC);
        addSymbol("land", 0x2227);
        addSymbol("wedge", 0x2227);
        addSymbol("lor", 0x2228);
        addSymbol("vee", 0x2228);
        addSymbol("implies", 0x27F9);
        addSymbol("iff", 0x27FA);
        addSymbol("prime", 0x2032);
        addSymbol("dagger", 0x2020);
        addSymbol("therefore", 0x2234);
        addSymbol("because", 0x2235);
        addSymbol("star", 0x22C6);
        addSymbol("ast", 0x2217);
        addSymbol("oplus", 0x2295);
        addSymbol("ominus", 0x2296);
        addSymbol("otimes", 0x2297);
        addSymbol("oslash", 0x2298);
        addSymbol("bullet", 0x2022);
        addSymbol("diamond", 0x25C7);
        addSymbol("square", 0x25A1);
        addSymbol("Box", 0x25A1);
        addSymbol("blacksquare", 0x25A0);
        addSymbol("lfloor", 0x230A);
        addSymbol("rfloor", 0x230B);
        addSymbol("lceil", 0x2308);
        addSymbol("rceil", 0x2309);
        addSymbol("|", 0x2016);
        addSymbol("checkmark", 0x2713);
        addSymbol("maltese", 0x2720);
        addSymbol("dots", 0x2026);
        addSymbol("ldots", 0x2026);
        addSymbol("cdots", 0x22EF);
        addSymbol("vdots", 0x22EE);
        addSymbol("ddots", 0x22F1);
        addSymbol("cdot", 0x00B7);
        addSymbol("to", 0x2192);
        addSymbol("rightarrow", 0x2192);
        addSymbol("leftarrow", 0x2190);
        addSymbol("leftrightarrow", 0x2194);
        addSymbol("Rightarrow", 0x21D2);
        addSymbol("Leftarrow", 0x21D0);
        addSymbol("Leftrightarrow", 0x21D4);

        const std::pair<const char*, char32_t> bigOperators[] = {
            {"sum", 0x2211},    {"prod", 0x220F},     {"int", 0x222B},       {"iint", 0x222C},
            {"iiint", 0x222D},  {"oint", 0x222E},     {"oiint", 0x2A0C},     {"bigcup", 0x22C3},
            {"bigcap", 0x22C2}, {"bigoplus", 0x2A01}, {"bigotimes", 0x2A02},
        };
        for (const auto& [name, cp] : bigOperators)
            add(name, CommandClass::bigOperator, QString::fromUcs4(&cp, 1));

        add("quad", CommandClass::space, QStringLiteral("quad"));
        add("qquad", CommandClass::space, QStringLiteral("qquad"));
        add(",", CommandClass::space, QStringLiteral("thin"));
        add(";", CommandClass::space, QStringLiteral("medium"));
        add("!", CommandClass::space, QStringLiteral("negative"));
        for (const char* n : {"overline",
                              "underline",
                              "bar",
                              "hat",
                              "tilde",
                              "vec",
                              "overrightarrow",
                              "overleftarrow",
                              "underrightarrow",
                              "underleftarrow",
                              "widehat",
                              "widetilde",
                              "dot",
                              "ddot",
                              "dddot",
                              "acute",
                              "grave",
                              "breve",
                              "check",
                              "not",
                              "overbrace",
                              "underbrace"})
            add(n, CommandClass::decoration);
        add("left", CommandClass::left);
        for (const char* n : {"text", "mathrm", "textrm"})
            add(n, CommandClass::text);
        add("operatorname", CommandClass::operatorName);
        for (const char* n : {"mathbf", "textbf", "boldsymbol"})
            add(n, CommandClass::bold);
        add("mathcal", CommandClass::font, QString(), MathNodeKind::mathcal);
        add("mathbb", CommandClass::font, QString(), MathNodeKind::mathbb);
        add("mathfrak", CommandClass::font, QString(), MathNodeKind::mathfrak);
        add("mathscr", CommandClass::font, QString(), MathNodeKind::mathscr);
        add("mathtt", CommandClass::font, QString(), MathNodeKind::mathtt);
        add("mathsf", CommandClass::font, QString(), MathNodeKind::mathsf);
        add("xrightarrow", CommandClass::xArrow, QStringLiteral("right"));
        add("xleftarrow", CommandClass::xArrow, QStringLiteral("left"));
        add("begin", CommandClass::begin);
        add("substack", CommandClass::substack);
        add("{", CommandClass::escapedBrace);
        for (const char* n : {"big", "Big", "bigg", "Bigg", "bigl", "Bigl", "biggl", "Biggl", "bigr", "Bigr",
                              "biggr", "Biggr", "bigm", "Bigm", "biggm", "Biggm"})
            add(n, CommandClass::bigDelimiter);
        add("limits", CommandClass::limits);
        add("nolimits", CommandClass::limits);
    }
};

const Table& table() {
    static const Table instance;
    return instance;
}

} // namespace

const CommandInfo& lookupCommand(const QString& name) {
    static const CommandInfo other;
    const auto& commands = table().commands;
    const auto it = commands.constFind(name);
    return it == commands.constEnd() ? other : it.value();
}

int symbolCommandCount() {
    return table().symbolCount;
}

} // namespace quenda::formula
