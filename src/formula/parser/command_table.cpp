/*
 * Builds, on first use, one process-wide map from a command's bare name (without its backslash) to
 * a CommandInfo, and answers lookups against it. Each CommandInfo holds the command's class, a
 * payload string and a font kind. The Table constructor fills the map in a fixed order, and add
 * keeps the first entry for any name, so the earliest row decides what a repeated name means.
 * lookupCommand returns the matching entry, or one shared default-constructed CommandInfo for
 * unknown names. symbolCommandCount reports how many names were placed in the symbol class.
 * Nothing writes to the map after construction.
 */
#include "formula/parser/command_table.h"

#include <QHash>

namespace quenda::formula {

namespace {

// Owns the map and the symbol count; only the constructor fills them, through add and addSymbol.
struct Table {
    // Keyed by the bare command name, such as "frac" for \frac or "," for \,. Depending on the
    // class, the payload is a character, a width, an arrow shape or other short text.
    QHash<QString, CommandInfo> commands;
    // The number of distinct names inserted with the symbol class; rejected duplicates are not
    // counted.
    int symbolCount = 0;

    // Inserts one row unless the name is already present. fontKind defaults to bold; only the font
    // and textFont rows below pass another value. The payload is moved into the entry.
    void add(const char* name, CommandClass cls, QString payload = QString(),
             MathNodeKind fontKind = MathNodeKind::bold) {
        const QString key = QString::fromLatin1(name);
        if (commands.contains(key))
            return; // the first entry wins, as in the order of testing
        commands.insert(key, CommandInfo{cls, std::move(payload), fontKind});
        // Counted only after a successful insert, so a name offered twice counts once.
        if (cls == CommandClass::symbol)
            ++symbolCount;
    }

    // Stores the code point as a one-character string. fromUcs4 yields two UTF-16 units for a code
    // point above the basic plane, such as the one given for \Bbbk.
    void addSymbol(const char* name, char32_t codePoint) {
        add(name, CommandClass::symbol, QString::fromUcs4(&codePoint, 1));
    }

    // Row order matters. Since the first row for a name wins, \varkappa keeps the greek class from
    // the list below even though the `more` table also names it. The second "underline" in the
    // decoration list changes nothing.
    Table() {
        // The fraction variants, and the binomial variants below, share one class each with an
        // empty payload; only their names differ here.
        for (const char* n : {"frac", "dfrac", "tfrac", "cfrac"})
            add(n, CommandClass::fraction);
        for (const char* n : {"binom", "dbinom", "tbinom"})
            add(n, CommandClass::binom);
        // Classes with a single member each.
        add("sqrt", CommandClass::sqrt);
        add("underset", CommandClass::underset);
        add("tag", CommandClass::tag);
        // Named functions and limit-style functions get separate classes, so \sin and \lim can be
        // told apart by class alone.
        for (const char* n :
             {"sin", "cos", "tan", "cot",  "sec",  "csc",    "arcsin", "arccos", "arctan", "log",
              "ln",  "exp", "det", "sinh", "cosh", "tanh",   "coth",   "arg",    "deg",    "dim",
              "gcd", "hom", "ker", "Pr",   "lg",   "arccot", "sech",   "csch",   "sgn"})
            add(n, CommandClass::namedFunction);
        for (const char* n : {"lim", "max", "min", "sup", "inf", "liminf", "limsup", "argmax", "argmin"})
            add(n, CommandClass::limitFunction);
        // \Re and \Im carry their drawn character in the payload under a class of their own, so
        // symbolCommandCount does not count them.
        add("Re", CommandClass::realImaginary, QString(QChar(0x211C)));
        add("Im", CommandClass::realImaginary, QString(QChar(0x2111)));
        // Greek names carry no payload; the class alone marks them. The list includes uppercase
        // and var forms.
        for (const char* n :
             {"alpha",    "beta",      "gamma",  "delta",    "epsilon",  "varepsilon", "zeta",     "eta",
              "theta",    "iota",      "kappa",  "lambda",   "mu",       "nu",         "xi",       "pi",
              "rho",      "sigma",     "tau",    "upsilon",  "phi",      "chi",        "psi",      "omega",
              "vartheta", "varpi",     "varrho", "varsigma", "varphi",   "Alpha",      "Beta",     "Gamma",
              "Delta",    "Epsilon",   "Zeta",   "Eta",      "Theta",    "Iota",       "Kappa",    "Lambda",
              "Mu",       "Nu",        "Xi",     "Pi",       "Rho",      "Sigma",      "Tau",      "Upsilon",
              "Phi",      "Chi",       "Psi",    "Omega",    "varkappa", "digamma",    "varGamma", "varDelta",
              "varTheta", "varLambda", "varXi",  "varPi",    "varSigma", "varUpsilon", "varPhi",   "varPsi",
              "varOmega"})
            add(n, CommandClass::greek);

        // Symbol rows. Each payload is a single character, and each newly inserted name raises
        // symbolCount.
        addSymbol("times", 0x00D7);
        addSymbol("div", 0x00F7);
        addSymbol("neq", 0x2260);
        addSymbol("leq", 0x2264);
        // An alias such as le for leq gets its own row with the same code point, and each alias
        // counts separately in symbolCount.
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
        // The key is "|", so \| is a symbol, while \{ is registered further down as escapedBrace.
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

        // Beyond the first vocabulary: the symbols of everyday answers.
        const std::pair<const char*, char32_t> more[] = {
            {"ne", 0x2260},
            {"mid", 0x2223},
            {"nmid", 0x2224},
            {"top", 0x22A4},
            {"bot", 0x22A5},
            {"ell", 0x2113},
            {"mapsto", 0x21A6},
            {"longmapsto", 0x27FC},
            {"rightleftharpoons", 0x21CC},
            {"leftrightharpoons", 0x21CB},
            {"impliedby", 0x27F8},
            {"lVert", 0x2016},
            {"rVert", 0x2016},
            {"Vert", 0x2016},
            {"lvert", '|'},
            {"rvert", '|'},
            {"vert", '|'},
            {"%", '%'},
            {"#", '#'},
            {"&", '&'},
            {"_", '_'},
            {"$", '$'},
            {"lbrace", '{'},
            {"rbrace", '}'},
            {"lbrack", '['},
            {"rbrack", ']'},
            {"lparen", '('},
            {"rparen", ')'},
            {"backslash", '\\'},
            {"gets", 0x2190},
            {"longrightarrow", 0x27F6},
            {"longleftarrow", 0x27F5},
            {"longleftrightarrow", 0x27F7},
            {"Longrightarrow", 0x27F9},
            {"Longleftarrow", 0x27F8},
            {"Longleftrightarrow", 0x27FA},
            {"uparrow", 0x2191},
            {"downarrow", 0x2193},
            {"updownarrow", 0x2195},
            {"Uparrow", 0x21D1},
            {"Downarrow", 0x21D3},
            {"Updownarrow", 0x21D5},
            {"nearrow", 0x2197},
            {"searrow", 0x2198},
            {"swarrow", 0x2199},
            {"nwarrow", 0x2196},
            {"hookrightarrow", 0x21AA},
            {"hookleftarrow", 0x21A9},
            {"rightharpoonup", 0x21C0},
            {"rightharpoondown", 0x21C1},
            {"leftharpoonup", 0x21BC},
            {"leftharpoondown", 0x21BD},
            {"leadsto", 0x21DD},
            {"rightsquigarrow", 0x21DD},
            {"twoheadrightarrow", 0x21A0},
            {"rightarrowtail", 0x21A3},
            {"rightleftarrows", 0x21C4},
            {"leftrightarrows", 0x21C6},
            {"circlearrowleft", 0x21BA},
            {"circlearrowright", 0x21BB},
            {"curvearrowleft", 0x21B6},
            {"curvearrowright", 0x21B7},
            {"nrightarrow", 0x219B},
            {"nleftarrow", 0x219A},
            {"nRightarrow", 0x21CF},
            {"nLeftarrow", 0x21CD},
            {"nLeftrightarrow", 0x21CE},
            {"aleph", 0x2135},
            {"beth", 0x2136},
            {"wp", 0x2118},
            {"imath", 0x0131},
            {"jmath", 0x0237},
            {"hslash", 0x210F},
            {"eth", 0x00F0},
            {"mho", 0x2127},
            {"flat", 0x266D},
            {"natural", 0x266E},
            {"sharp", 0x266F},
            {"clubsuit", 0x2663},
            {"diamondsuit", 0x2662},
            {"heartsuit", 0x2661},
            {"spadesuit", 0x2660},
            {"lozenge", 0x25CA},
            {"blacklozenge", 0x29EB},
            {"bigstar", 0x2605},
            {"blacktriangle", 0x25B2},
            {"triangledown", 0x25BD},
            {"blacktriangledown", 0x25BC},
            {"bigtriangleup", 0x25B3},
            {"bigtriangledown", 0x25BD},
            {"vartriangle", 0x25B3},
            {"triangleleft", 0x25C3},
            {"triangleright", 0x25B9},
            {"lhd", 0x22B2},
            {"rhd", 0x22B3},
            {"unlhd", 0x22B4},
            {"unrhd", 0x22B5},
            {"vartriangleleft", 0x22B2},
            {"vartriangleright", 0x22B3},
            {"trianglelefteq", 0x22B4},
            {"trianglerighteq", 0x22B5},
            {"vdash", 0x22A2},
            {"dashv", 0x22A3},
            {"models", 0x22A8},
            {"vDash", 0x22A8},
            {"Vdash", 0x22A9},
            {"nvdash", 0x22AC},
            {"nvDash", 0x22AD},
            {"prec", 0x227A},
            {"succ", 0x227B},
            {"preceq", 0x2AAF},
            {"succeq", 0x2AB0},
            {"nprec", 0x2280},
            {"nsucc", 0x2281},
            {"leqslant", 0x2A7D},
            {"geqslant", 0x2A7E},
            {"leqq", 0x2266},
            {"geqq", 0x2267},
            {"lneq", 0x2A87},
            {"gneq", 0x2A88},
            {"lneqq", 0x2268},
            {"gneqq", 0x2269},
            {"nleq", 0x2270},
            {"ngeq", 0x2271},
            {"nless", 0x226E},
            {"ngtr", 0x226F},
            {"lesssim", 0x2272},
            {"gtrsim", 0x2273},
            {"lessgtr", 0x2276},
            {"gtrless", 0x2277},
            {"lll", 0x22D8},
            {"ggg", 0x22D9},
            {"approxeq", 0x224A},
            {"doteq", 0x2250},
            {"coloneqq", 0x2254},
            {"eqqcolon", 0x2255},
            {"triangleq", 0x225C},
            {"asymp", 0x224D},
            {"bowtie", 0x22C8},
            {"Join", 0x22C8},
            {"smile", 0x2323},
            {"frown", 0x2322},
            {"nsim", 0x2241},
            {"ncong", 0x2247},
            {"thicksim", 0x223C},
            {"thickapprox", 0x2248},
            {"backsim", 0x223D},
            {"circeq", 0x2257},
            {"bumpeq", 0x224F},
            {"Bumpeq", 0x224E},
            {"eqcirc", 0x2256},
            {"fallingdotseq", 0x2252},
            {"risingdotseq", 0x2253},
            {"varpropto", 0x221D},
            {"between", 0x226C},
            {"pitchfork", 0x22D4},
            {"nsubseteq", 0x2288},
            {"nsupseteq", 0x2289},
            {"subseteqq", 0x2AC5},
            {"supseteqq", 0x2AC6},
            {"subsetneqq", 0x2ACB},
            {"supsetneqq", 0x2ACC},
            {"Subset", 0x22D0},
            {"Supset", 0x22D1},
            {"sqsubset", 0x228F},
            {"sqsupset", 0x2290},
            {"sqsubseteq", 0x2291},
            {"sqsupseteq", 0x2292},
            {"sqcup", 0x2294},
            {"sqcap", 0x2293},
            {"uplus", 0x228E},
            {"amalg", 0x2A3F},
            {"wr", 0x2240},
            {"bigcirc", 0x25EF},
            {"dag", 0x2020},
            {"ddag", 0x2021},
            {"ddagger", 0x2021},
            {"S", 0x00A7},
            {"P", 0x00B6},
            {"copyright", 0x00A9},
            {"pounds", 0x00A3},
            {"yen", 0x00A5},
            {"textdegree", 0x00B0},
            {"dotsc", 0x2026},
            {"dotso", 0x2026},
            {"dotsb", 0x22EF},
            {"dotsm", 0x22EF},
            {"dotsi", 0x22EF},
            {"cdotp", 0x22C5},
            {"ltimes", 0x22C9},
            {"rtimes", 0x22CA},
            {"intercal", 0x22BA},
            {"veebar", 0x22BB},
            {"barwedge", 0x22BC},
            {"dotplus", 0x2214},
            {"smallsetminus", 0x2216},
            {"divideontimes", 0x22C7},
            {"circledast", 0x229B},
            {"circledcirc", 0x229A},
            {"circleddash", 0x229D},
            {"boxplus", 0x229E},
            {"boxminus", 0x229F},
            {"boxtimes", 0x22A0},
            {"boxdot", 0x22A1},
            {"centerdot", 0x22C5},
            {"Diamond", 0x25CA},
            {"surd", 0x221A},
            {"backprime", 0x2035},
            {"llbracket", 0x27E6},
            {"rrbracket", 0x27E7},
            {"lgroup", 0x27EE},
            {"rgroup", 0x27EF},
            {"ulcorner", 0x231C},
            {"urcorner", 0x231D},
            {"llcorner", 0x231E},
            {"lrcorner", 0x231F},
            {"upharpoonright", 0x21BE},
            {"restriction", 0x21BE},
            {"downharpoonright", 0x21C2},
            {"upharpoonleft", 0x21BF},
            {"Lsh", 0x21B0},
            {"Rsh", 0x21B1},
            {"upuparrows", 0x21C8},
            {"downdownarrows", 0x21CA},
            {"Game", 0x2141},
            {"Finv", 0x2132},
            {"Bbbk", 0x1D55C},
            {"diagup", 0x2571},
            {"diagdown", 0x2572},
            {"varkappa", 0x03F0},
            {"blacktriangleright", 0x25B6},
            {"blacktriangleleft", 0x25C0},
            {"textbackslash", '\\'},
            {"lbrbrak", 0x2772},
            {"cdots", 0x22EF},
            {"nexists", 0x2204},
            {"ni", 0x220B},
            {"owns", 0x220B},
            {"land", 0x2227},
            {"lor", 0x2228},
            {"origof", 0x22B6},
            {"imageof", 0x22B7},
            {"euro", 0x20AC},
            {"checkmark", 0x2713},
            {"minuscolon", 0x2239},
            {"Colon", 0x2237},
            {"vcentcolon", ':'},
            {"dblcolon", 0x2237},
            {"coloneq", 0x2254},
            {"Coloneqq", 0x2A74},
            {"notni", 0x220C},
            {"nparallel", 0x2226},
            {"nsubset", 0x2284},
            {"nsupset", 0x2285},
            {"neq", 0x2260},
            {"infin", 0x221E},
            {"iddots", 0x22F0},
            {"lgroup", 0x27EE},
            {"partial", 0x2202},
        };
        // The `more` rows repeat some names already added above (cdots, ni, neq, partial and
        // others) and even list lgroup twice. The contains test, backed by add's own check, keeps
        // the first row, so only new names are inserted and counted. varkappa stays greek for the
        // same reason.
        for (const auto& [name, cp] : more) {
            if (!commands.contains(QString::fromLatin1(name)))
                addSymbol(name, cp);
        }

        // Big operators keep their drawn character in the payload but have a class of their own,
        // outside symbolCount.
        const std::pair<const char*, char32_t> bigOperators[] = {
            {"sum", 0x2211},     {"prod", 0x220F},     {"int", 0x222B},       {"iint", 0x222C},
            {"iiint", 0x222D},   {"oint", 0x222E},     {"oiint", 0x222F},     {"bigcup", 0x22C3},
            {"bigcap", 0x22C2},  {"bigoplus", 0x2A01}, {"bigotimes", 0x2A02}, {"coprod", 0x2210},
            {"bigvee", 0x22C1},  {"bigwedge", 0x22C0}, {"bigsqcup", 0x2A06},  {"biguplus", 0x2A04},
            {"bigodot", 0x2A00}, {"intop", 0x222B},    {"smallint", 0x222B},  {"iiiint", 0x2A0C},
            {"oiiint", 0x2230},
        };
        for (const auto& [name, cp] : bigOperators)
            add(name, CommandClass::bigOperator, QString::fromUcs4(&cp, 1));

        // Named spaces give their width as a keyword, not a number. \:, \; and \> all give the
        // medium width, and \! gives the negative one.
        add("quad", CommandClass::space, QStringLiteral("quad"));
        add("qquad", CommandClass::space, QStringLiteral("qquad"));
        add(",", CommandClass::space, QStringLiteral("thin"));
        add(";", CommandClass::space, QStringLiteral("medium"));
        add("!", CommandClass::space, QStringLiteral("negative"));
        add(":", CommandClass::space, QStringLiteral("medium"));
        add(">", CommandClass::space, QStringLiteral("medium"));
        add("thinspace", CommandClass::space, QStringLiteral("thin"));
        add("medspace", CommandClass::space, QStringLiteral("medium"));
        add("thickspace", CommandClass::space, QStringLiteral("thick"));
        add("negthinspace", CommandClass::space, QStringLiteral("negative"));
        // Fixed spaces give their width in em as decimal text; the two neg names have negative
        // widths. The key " " is the backslash-space command that chemistryToLatex writes between
        // words.
        const std::pair<const char*, const char*> fixedSpaces[] = {
            {" ", "0.3333"},    {"~", "0.3333"},   {"nobreakspace", "0.3333"}, {"space", "0.3333"},
            {"enspace", "0.5"}, {"enskip", "0.5"}, {"negmedspace", "-0.2222"}, {"negthickspace", "-0.2778"},
        };
        for (const auto& [name, em] : fixedSpaces)
            add(name, CommandClass::spaceEm, QString::fromLatin1(em));
        // These commands share the skipArgument class and carry no payload.
        for (const char* n : {"hspace", "kern", "mkern", "mskip", "hskip", "mspace", "label", "vspace"})
            add(n, CommandClass::skipArgument);
        // Accents, over and under marks, boxes, cancels and phantoms share the decoration class;
        // only the name tells them apart.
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
                              "underbrace",
                              "boxed",
                              "fbox",
                              "cancel",
                              "bcancel",
                              "xcancel",
                              "sout",
                              "phantom",
                              "hphantom",
                              "vphantom",
                              "smash",
                              "mathring",
                              "overleftrightarrow",
                              "underline",
                              "utilde",
                              "widecheck",
                              "overgroup",
                              "undergroup"})
            add(n, CommandClass::decoration);
        // \left has its own class; its partner \middle is added near the end.
        add("left", CommandClass::left);
        // Upright text commands share one class. \textit, \emph, \textsf and \texttt instead give
        // their font through fontKind under textFont.
        for (const char* n : {"text", "textrm", "textup", "textnormal", "mbox", "hbox", "textmd"})
            add(n, CommandClass::text);
        add("textit", CommandClass::textFont, QString(), MathNodeKind::mathit);
        add("emph", CommandClass::textFont, QString(), MathNodeKind::mathit);
        add("textsf", CommandClass::textFont, QString(), MathNodeKind::mathsf);
        add("texttt", CommandClass::textFont, QString(), MathNodeKind::mathtt);
        add("operatorname", CommandClass::operatorName);
        // Bold variants share the bold class and keep the default fontKind.
        for (const char* n : {"mathbf", "textbf", "boldsymbol", "bm", "bold", "pmb", "mathbfit"})
            add(n, CommandClass::bold);
        // Font commands name their alphabet through fontKind; \Bbb and \mathbb map to the same
        // kind.
        for (const char* n : {"mathrm", "mathup", "rm", "mathnormal"})
            add(n, CommandClass::font, QString(), MathNodeKind::mathrm);
        add("mathit", CommandClass::font, QString(), MathNodeKind::mathit);
        add("Bbb", CommandClass::font, QString(), MathNodeKind::mathbb);
        add("mathcal", CommandClass::font, QString(), MathNodeKind::mathcal);
        add("mathbb", CommandClass::font, QString(), MathNodeKind::mathbb);
        add("mathfrak", CommandClass::font, QString(), MathNodeKind::mathfrak);
        add("mathscr", CommandClass::font, QString(), MathNodeKind::mathscr);
        add("mathtt", CommandClass::font, QString(), MathNodeKind::mathtt);
        add("mathsf", CommandClass::font, QString(), MathNodeKind::mathsf);
        // Extensible arrows: the payload names the arrow's shape. All seven arrow commands that
        // chemistryToLatex writes, from \xrightarrow to \xrightequilibrium, are registered in this
        // block.
        add("xrightarrow", CommandClass::xArrow, QStringLiteral("right"));
        add("xleftarrow", CommandClass::xArrow, QStringLiteral("left"));
        add("xleftrightarrow", CommandClass::xArrow, QStringLiteral("leftright"));
        // Both harpoon spellings map to the same equilibrium shape.
        add("xrightleftharpoons", CommandClass::xArrow, QStringLiteral("equilibrium"));
        add("xleftrightharpoons", CommandClass::xArrow, QStringLiteral("equilibrium"));
        add("xrightequilibrium", CommandClass::xArrow, QStringLiteral("equilibriumRight"));
        add("xleftequilibrium", CommandClass::xArrow, QStringLiteral("equilibriumLeft"));
        add("xrightleftarrows", CommandClass::xArrow, QStringLiteral("rightleft"));
        add("xRightarrow", CommandClass::xArrow, QStringLiteral("Right"));
        add("xLeftarrow", CommandClass::xArrow, QStringLiteral("Left"));
        add("xLeftrightarrow", CommandClass::xArrow, QStringLiteral("Leftright"));
        // \xlongequal and \xmapsto are extensible as well, with the equal and mapsto shapes.
        add("xlongequal", CommandClass::xArrow, QStringLiteral("equal"));
        add("xmapsto", CommandClass::xArrow, QStringLiteral("mapsto"));
        // \begin and \substack each have a class of their own, as does the escaped brace \{.
        add("begin", CommandClass::begin);
        add("substack", CommandClass::substack);
        add("{", CommandClass::escapedBrace);
        // Sized delimiters of every size and side share one class; the size and side remain only
        // in the name.
        for (const char* n : {"big", "Big", "bigg", "Bigg", "bigl", "Bigl", "biggl", "Biggl", "bigr", "Bigr",
                              "biggr", "Biggr", "bigm", "Bigm", "biggm", "Biggm"})
            add(n, CommandClass::bigDelimiter);
        // \limits and \nolimits share a class and differ only by name. \stackrel gets exactly the
        // same row as \overset.
        add("limits", CommandClass::limits);
        add("nolimits", CommandClass::limits);
        add("overset", CommandClass::overset);
        add("stackrel", CommandClass::overset);
        // The style level is stored as decimal text, from 0 for \displaystyle to 3 for
        // \scriptscriptstyle.
        add("displaystyle", CommandClass::mathStyle, QStringLiteral("0"));
        add("textstyle", CommandClass::mathStyle, QStringLiteral("1"));
        add("scriptstyle", CommandClass::mathStyle, QStringLiteral("2"));
        add("scriptscriptstyle", CommandClass::mathStyle, QStringLiteral("3"));
        // \color and \textcolor are kept in different classes.
        add("color", CommandClass::color);
        add("textcolor", CommandClass::textColor);
        // Atom-class commands store the AtomClass enum's integer value as decimal text.
        // chemistryToLatex writes \mathord from this list for bonds, signs, dots and marks.
        const std::pair<const char*, AtomClass> atoms[] = {
            {"mathord", AtomClass::ord},     {"mathop", AtomClass::op},       {"mathbin", AtomClass::bin},
            {"mathrel", AtomClass::rel},     {"mathopen", AtomClass::open},   {"mathclose", AtomClass::close},
            {"mathpunct", AtomClass::punct}, {"mathinner", AtomClass::inner},
        };
        for (const auto& [name, cls] : atoms)
            add(name, CommandClass::atomClass, QString::number(int(cls)));
        // \bmod has its own class. \pmod, \mod and \pod share one and differ by payload: "mod",
        // "mod " with a trailing space, or empty.
        add("bmod", CommandClass::bmod);
        add("pmod", CommandClass::pmod, QStringLiteral("mod"));
        add("mod", CommandClass::pmod, QStringLiteral("mod "));
        add("pod", CommandClass::pmod, QString());
        // \ce and \pu share the chemistry class, and the payload names which one was written.
        // Their contents are what chemistryToLatex and unitsToLatex convert.
        add("ce", CommandClass::chemistry, QStringLiteral("ce"));
        add("pu", CommandClass::chemistry, QStringLiteral("pu"));
        // \verb and \sideset each have a class; chemistryToLatex writes \sideset for isotopes.
        add("verb", CommandClass::verb);
        add("sideset", CommandClass::sideSet);
        add("colorbox", CommandClass::colorBox);
        // \fcolorbox is told apart from \colorbox only by its "f" payload.
        add("fcolorbox", CommandClass::colorBox, QStringLiteral("f"));
        // Text scripts say sup or sub in their payload.
        add("textsuperscript", CommandClass::textScript, QStringLiteral("sup"));
        add("textsubscript", CommandClass::textScript, QStringLiteral("sub"));
        // Text-mode letters; each payload is the single UTF-16 character the command stands for,
        // under a class separate from the symbols.
        const std::pair<const char*, char16_t> textSymbols[] = {
            {"AA", u'\u00C5'}, {"aa", u'\u00E5'}, {"ss", u'\u00DF'}, {"ae", u'\u00E6'}, {"AE", u'\u00C6'},
            {"oe", u'\u0153'}, {"OE", u'\u0152'}, {"o", u'\u00F8'},  {"O", u'\u00D8'},  {"i", u'\u0131'},
            {"j", u'\u0237'},  {"L", u'\u0141'},  {"l", u'\u0142'},
        };
        for (const auto& [name, character] : textSymbols)
            add(name, CommandClass::textSymbol, QString(QChar(character)));
        // \notag and \nonumber share the noNumber class.
        add("notag", CommandClass::noNumber);
        add("nonumber", CommandClass::noNumber);
        // These commands share the ignored class and carry no payload.
        for (const char* n : {"hline", "hdashline", "relax", "nobreak", "allowbreak", "displaylimits",
                              "strut", "mathstrut", "cr", "newline"})
            add(n, CommandClass::ignored);
        // \colon has a class of its own, separate from \:, which is registered above as a medium
        // space.
        add("middle", CommandClass::middle);
        add("colon", CommandClass::colon);
    }
};

// A function-local static, so the table is built once on the first call, and the language makes
// that construction thread-safe. Every later call returns the same instance, which is never
// modified.
const Table& table() {
    static const Table instance;
    return instance;
}

} // namespace

// Looks up a bare name, without its backslash. The returned reference points into the unchanging
// table or at a static default, so it stays valid for the whole run.
const CommandInfo& lookupCommand(const QString& name) {
    // Returned for every unknown name; all such lookups share this one default-constructed object.
    static const CommandInfo other;
    const auto& commands = table().commands;
    const auto it = commands.constFind(name);
    return it == commands.constEnd() ? other : it.value();
}

// Counts distinct symbol-class names only. Big operators, \Re, \Im and text symbols also carry
// characters but are not counted.
int symbolCommandCount() {
    return table().symbolCount;
}

} // namespace quenda::formula
