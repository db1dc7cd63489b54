// The command rule: what each backslash command of the vocabulary parses into.
#include "formula/parser/chemistry.h"
#include "formula/parser/command_table.h"
#include "formula/parser/parser.h"
#include "formula/parser/parser_support.h"

#include "formula/lexer/lexer.h"

#include <QHash>
#include <QRegularExpression>

namespace quenda::formula {

using namespace detail;

namespace {

// The character of a delimiter command (\langle ...), or a null string.
QString delimiterCommandCharacter(const QString& name) {
    // Callers tell "not a delimiter" apart from a delimiter by isNull(), so every match returns a
    // non-null string. Several spellings share one result: \lbrace and the escaped brace give "{",
    // and |, \Vert, \lVert and \rVert give one character, so the left and right forms of a bar
    // draw alike.
    if (name == QLatin1String("langle"))
        return QString(QChar(0x27E8));
    if (name == QLatin1String("rangle"))
        return QString(QChar(0x27E9));
    if (name == QLatin1String("lbrace") || name == QLatin1String("{"))
        return QStringLiteral("{");
    if (name == QLatin1String("rbrace") || name == QLatin1String("}"))
        return QStringLiteral("}");
    if (name == QLatin1String("lfloor"))
        return QString(QChar(0x230A));
    if (name == QLatin1String("rfloor"))
        return QString(QChar(0x230B));
    if (name == QLatin1String("lceil"))
        return QString(QChar(0x2308));
    if (name == QLatin1String("rceil"))
        return QString(QChar(0x2309));
    if (name == QLatin1String("|") || name == QLatin1String("Vert") || name == QLatin1String("lVert") ||
        name == QLatin1String("rVert"))
        return QString(QChar(0x2016));
    if (name == QLatin1String("vert") || name == QLatin1String("lvert") || name == QLatin1String("rvert"))
        return QStringLiteral("|");
    if (name == QLatin1String("lbrack"))
        return QStringLiteral("[");
    if (name == QLatin1String("rbrack"))
        return QStringLiteral("]");
    if (name == QLatin1String("lparen"))
        return QStringLiteral("(");
    if (name == QLatin1String("rparen"))
        return QStringLiteral(")");
    if (name == QLatin1String("llbracket"))
        return QString(QChar(0x27E6));
    if (name == QLatin1String("rrbracket"))
        return QString(QChar(0x27E7));
    if (name == QLatin1String("lgroup"))
        return QString(QChar(0x27EE));
    if (name == QLatin1String("rgroup"))
        return QString(QChar(0x27EF));
    if (name == QLatin1String("backslash"))
        return QStringLiteral("\\");
    if (name == QLatin1String("uparrow"))
        return QString(QChar(0x2191));
    if (name == QLatin1String("downarrow"))
        return QString(QChar(0x2193));
    if (name == QLatin1String("Uparrow"))
        return QString(QChar(0x21D1));
    if (name == QLatin1String("Downarrow"))
        return QString(QChar(0x21D3));
    // A default-constructed QString is null. This differs from the empty but non-null string
    // parseDelimiter returns for ".", which keeps "no delimiter here" apart from "an invisible
    // delimiter".
    return QString();
}

// The combining mark of a text accent command (\' \` \^ \" \~ \= \. \c \v \u \H \r \k), or 0.
char16_t textAccent(const QString& name) {
    // Built once, on the first call. The keys are command names without the backslash, the form in
    // which a command token carries its value.
    static const QHash<QString, char16_t> marks = {
        {QStringLiteral("'"), 0x0301},  {QStringLiteral("`"), 0x0300}, {QStringLiteral("^"), 0x0302},
        {QStringLiteral("\""), 0x0308}, {QStringLiteral("~"), 0x0303}, {QStringLiteral("="), 0x0304},
        {QStringLiteral("."), 0x0307},  {QStringLiteral("c"), 0x0327}, {QStringLiteral("v"), 0x030C},
        {QStringLiteral("u"), 0x0306},  {QStringLiteral("H"), 0x030B}, {QStringLiteral("r"), 0x030A},
        {QStringLiteral("k"), 0x0328},
    };
    // Unknown names give 0. parseRawText uses the result directly as a condition, so 0 means "not
    // an accent".
    return marks.value(name, 0);
}

// These token types can stand as a delimiter after \left, \right or a \big command, and the
// token's own value becomes the delimiter text. The divide token is included, so a slash can be
// sized too.
bool isDelimiterToken(TokenType type) {
    switch (type) {
    case TokenType::leftParen:
    case TokenType::rightParen:
    case TokenType::leftBracket:
    case TokenType::rightBracket:
    case TokenType::leftBrace:
    case TokenType::rightBrace:
    case TokenType::pipe:
    case TokenType::divide:
        return true;
    default:
        return false;
    }
}

// Any kind that is not listed here falls back to BoldNode. A font command whose table entry
// carries another kind therefore draws bold instead of failing.
MathNodePtr makeFontNode(MathNodeKind kind, MathNodePtr content) {
    switch (kind) {
    case MathNodeKind::mathcal:
        return std::make_unique<MathcalNode>(std::move(content));
    case MathNodeKind::mathbb:
        return std::make_unique<MathbbNode>(std::move(content));
    case MathNodeKind::mathfrak:
        return std::make_unique<MathfrakNode>(std::move(content));
    case MathNodeKind::mathscr:
        return std::make_unique<MathscrNode>(std::move(content));
    case MathNodeKind::mathtt:
        return std::make_unique<MathttNode>(std::move(content));
    case MathNodeKind::mathsf:
        return std::make_unique<MathsfNode>(std::move(content));
    case MathNodeKind::mathrm:
        return std::make_unique<MathrmNode>(std::move(content));
    case MathNodeKind::mathit:
        return std::make_unique<MathitNode>(std::move(content));
    default:
        return std::make_unique<BoldNode>(std::move(content));
    }
}

} // namespace

MathNodePtr Parser::parseCommand() {
    // The command token is consumed before the switch, so every branch starts on the token after
    // the name. The CommandInfo class picks the branch, and its payload and fontKind carry the
    // data for each command.
    const QString name = advance().value;
    const CommandInfo& info = lookupCommand(name);
    switch (info.commandClass) {
    case CommandClass::fraction: {
        // Each argument is a braced group or a single token (see parseArgument), so both
        // \frac{a}{b} and the short form are read here.
        MathNodePtr numerator = parseArgument(QStringLiteral("Expected \"{\" after \\frac"),
                                              QStringLiteral("Expected \"}\" after numerator"));
        MathNodePtr denominator = parseArgument(QStringLiteral("Expected \"{\" for denominator"),
                                                QStringLiteral("Expected \"}\" after denominator"));
        MathNodePtr fraction = std::make_unique<FractionNode>(std::move(numerator), std::move(denominator));
        // \dfrac is a display-size fraction, \tfrac a text-size one, wherever they stand.
        if (name == QLatin1String("dfrac") || name == QLatin1String("cfrac"))
            return std::make_unique<MathStyleNode>(0, std::move(fraction));
        if (name == QLatin1String("tfrac"))
            return std::make_unique<MathStyleNode>(1, std::move(fraction));
        return fraction;
    }
    // Same shape as the fraction case: the d and t variants wrap the node in a MathStyleNode with
    // the same style numbers as \dfrac and \tfrac.
    case CommandClass::binom: {
        MathNodePtr top = parseArgument(QStringLiteral("Expected \"{\" after \\binom"),
                                        QStringLiteral("Expected \"}\" after top"));
        MathNodePtr bottom = parseArgument(QStringLiteral("Expected \"{\" for bottom"),
                                           QStringLiteral("Expected \"}\" after bottom"));
        MathNodePtr binom = std::make_unique<BinomNode>(std::move(top), std::move(bottom));
        if (name == QLatin1String("dbinom"))
            return std::make_unique<MathStyleNode>(0, std::move(binom));
        if (name == QLatin1String("tbinom"))
            return std::make_unique<MathStyleNode>(1, std::move(binom));
        return binom;
    }
    case CommandClass::sqrt:
        return parseSqrt();
    case CommandClass::underset: {
        MathNodePtr below = parseArgument(QStringLiteral("Expected \"{\" after \\underset"),
                                          QStringLiteral("Expected \"}\" after underset subscript"));
        MathNodePtr content = parseArgument(QStringLiteral("Expected \"{\" for underset content"),
                                            QStringLiteral("Expected \"}\" after underset content"));
        return std::make_unique<OverUnderNode>(std::move(content), nullptr, std::move(below));
    }
    case CommandClass::overset: {
        // The messages carry the command's own name, so every command mapped to this class reports
        // itself in its errors.
        MathNodePtr above =
            parseArgument(QStringLiteral("Expected \"{\" after \\") + name,
                          QStringLiteral("Expected \"}\" after ") + name + QStringLiteral(" label"));
        MathNodePtr content =
            parseArgument(QStringLiteral("Expected \"{\" for ") + name + QStringLiteral(" content"),
                          QStringLiteral("Expected \"}\" after ") + name + QStringLiteral(" content"));
        return std::make_unique<OverUnderNode>(std::move(content), std::move(above), nullptr);
    }
    case CommandClass::tag: {
        // A star right after \tag comes out of the lexer as a multiply token.
        const bool starred = match(TokenType::multiply);
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\tag"));
        // Counting here is what makes hasTags() true after the parse.
        ++_tagCount;
        // The tag text is raw text with its spaces kept, then trimmed at both ends. Nothing inside
        // it is parsed as math.
        return std::make_unique<TagNode>(parseRawText(true).trimmed(), starred);
    }
    case CommandClass::noNumber:
        // Only counted. The node is empty, so \notag leaves no visible mark in the formula.
        ++_noNumberCount;
        return emptyGroup();
    case CommandClass::chemistry:
        return parseChemistry(name);
    case CommandClass::verb:
        return parseVerb();
    case CommandClass::sideSet:
        return parseSideSet();
    case CommandClass::colorBox:
        // A non-empty payload selects the framed variant, which reads a frame colour before the
        // background colour.
        return parseColorBox(!info.payload.isEmpty());
    case CommandClass::textScript: {
        // The text argument is drawn as a script on an empty base. A payload of "sup" gives a
        // superscript, and any other payload gives a subscript.
        MathNodePtr content = parseTextArgument(name);
        if (info.payload == QLatin1String("sup"))
            return std::make_unique<SuperscriptNode>(emptyGroup(), std::move(content));
        return std::make_unique<SubscriptNode>(emptyGroup(), std::move(content));
    }
    case CommandClass::textSymbol:
        return std::make_unique<TextNode>(info.payload);
    case CommandClass::namedFunction:
        return parseNamedFunction(name);
    case CommandClass::limitFunction: {
        // \liminf and \limsup are shown as two words. Any _ and ^ that follow are collected by
        // parseBigOperator, like those of any other limit-style function.
        QString shown = name;
        if (name == QLatin1String("liminf"))
            shown = QStringLiteral("lim\u2009inf");
        else if (name == QLatin1String("limsup"))
            shown = QStringLiteral("lim\u2009sup");
        return parseBigOperator(std::make_unique<FunctionNode>(shown, emptyGroup(), false));
    }
    case CommandClass::realImaginary:
        // Only a parenthesis directly after the name makes a function application. Otherwise the
        // command is just its payload symbol, and whatever follows is parsed as a separate item.
        if (match(TokenType::leftParen)) {
            MathNodePtr argument = parseFunctionArgument();
            expect(TokenType::rightParen, QStringLiteral("Expected \")\" after function argument"));
            return std::make_unique<FunctionNode>(info.payload, std::move(argument), true);
        }
        return variable(info.payload);
    case CommandClass::greek:
        // Greek letters keep their backslash form as the variable name rather than being turned
        // into a character here.
        return variable(QLatin1Char('\\') + name);
    case CommandClass::symbol:
        return variable(info.payload);
    case CommandClass::bigOperator:
        return parseBigOperator(variable(info.payload));
    case CommandClass::space:
        return std::make_unique<SpaceNode>(info.payload);
    case CommandClass::spaceEm:
        return std::make_unique<SpaceNode>(QStringLiteral("em"), info.payload.toDouble());
    case CommandClass::skipArgument:
        return parseSkip(name);
    case CommandClass::ignored:
        return emptyGroup();
    case CommandClass::mathStyle:
        // A style switch governs everything left in the current group, so the rest of the group is
        // parsed now and wrapped. For example, in {a \displaystyle \frac12 b} the wrapped part is
        // "\frac12 b".
        return std::make_unique<MathStyleNode>(info.payload.toInt(), parseRestOfGroup());
    case CommandClass::color: {
        // \color{red} is also a switch: its colour name is raw text up to its "}", and then it
        // covers the rest of the group. \textcolor, below, takes its content as an explicit
        // argument instead.
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\color"));
        const QString color = parseRawText(false);
        return std::make_unique<ColorNode>(color, parseRestOfGroup());
    }
    case CommandClass::textColor: {
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\") + name);
        const QString color = parseRawText(false);
        MathNodePtr content =
            parseArgument(QStringLiteral("Expected \"{\" for ") + name + QStringLiteral(" content"),
                          QStringLiteral("Expected \"}\" after ") + name + QStringLiteral(" content"));
        return std::make_unique<ColorNode>(color, std::move(content));
    }
    case CommandClass::atomClass: {
        MathNodePtr content =
            parseArgument(QStringLiteral("Expected \"{\" after \\") + name,
                          QStringLiteral("Expected \"}\" after ") + name + QStringLiteral(" content"));
        // The payload holds the numeric AtomClass. \mathop is the one command of this class that
        // then collects scripts the way a big operator does.
        MathNodePtr atom = std::make_unique<AtomNode>(AtomClass(info.payload.toInt()), std::move(content));
        if (name == QLatin1String("mathop"))
            return parseBigOperator(std::move(atom));
        return atom;
    }
    case CommandClass::bmod:
        // A binary-operator atom around an upright "mod", so it gets binary-operator spacing.
        return std::make_unique<AtomNode>(
            AtomClass::bin, std::make_unique<MathrmNode>(std::make_unique<TextNode>(QStringLiteral("mod"))));
    case CommandClass::pmod: {
        MathNodePtr argument =
            parseArgument(QStringLiteral("Expected \"{\" after \\") + name,
                          QStringLiteral("Expected \"}\" after ") + name + QStringLiteral(" argument"));
        MathNodeList items;
        // Every variant begins with a quad of space before the modulus.
        items.push_back(std::make_unique<SpaceNode>(QStringLiteral("quad")));
        if (name == QLatin1String("mod")) {
            // \mod n: "mod n" after a quad, without parentheses.
            items.push_back(std::make_unique<TextNode>(QStringLiteral("mod")));
            items.push_back(std::make_unique<SpaceNode>(QStringLiteral("em"), 0.3333));
            items.push_back(std::move(argument));
            return group(std::move(items));
        }
        MathNodeList inner;
        // With an empty payload only the argument is parenthesised. Otherwise the payload word and
        // a third of an em of space come first inside the parentheses.
        if (!info.payload.isEmpty()) {
            inner.push_back(std::make_unique<TextNode>(info.payload));
            inner.push_back(std::make_unique<SpaceNode>(QStringLiteral("em"), 0.3333));
        }
        inner.push_back(std::move(argument));
        items.push_back(std::make_unique<DelimiterNode>(QStringLiteral("("), QStringLiteral(")"),
                                                        groupOrSingle(std::move(inner))));
        return group(std::move(items));
    }
    case CommandClass::textFont: {
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\") + name);
        // Text-font arguments are raw text with spaces kept, so their content is never parsed as
        // math.
        return makeFontNode(info.fontKind, std::make_unique<TextNode>(parseRawText(true)));
    }
    case CommandClass::middle:
        // The delimiter after \middle becomes a relation atom, so it gets relation spacing between
        // the items around it.
        return std::make_unique<AtomNode>(AtomClass::rel, variable(parseDelimiter()));
    case CommandClass::colon:
        return std::make_unique<AtomNode>(AtomClass::punct, variable(QStringLiteral(":")));
    case CommandClass::decoration:
        // The command name is passed through unchanged, so the DecorationNode receives the exact
        // command as written.
        return std::make_unique<DecorationNode>(
            name, parseBracedOrAtom(QStringLiteral("Expected \"}\" after decoration content")));
    case CommandClass::left:
        return parseLeftRight();
    case CommandClass::text:
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\text"));
        return std::make_unique<TextNode>(parseRawText(true));
    case CommandClass::operatorName: {
        // \operatorname*{argmax}: the scripts go below and above, as for \lim.
        const bool star = match(TokenType::multiply);
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\operatorname"));
        QString text = parseRawText(false);
        MathNodePtr function = std::make_unique<FunctionNode>(std::move(text), emptyGroup(), false);
        if (star)
            return parseBigOperator(std::move(function), true);
        return function;
    }
    case CommandClass::bold:
        return std::make_unique<BoldNode>(
            parseBracedOrAtom(QStringLiteral("Expected \"}\" after bold content")));
    case CommandClass::font:
        return makeFontNode(info.fontKind,
                            parseBracedOrAtom(QStringLiteral("Expected \"}\" after %1 content").arg(name)));
    case CommandClass::xArrow:
        return parseXArrow(info.payload);
    case CommandClass::begin:
        return parseEnvironment();
    case CommandClass::substack:
        return parseSubstack();
    case CommandClass::escapedBrace:
        return parseEscapedBraces();
    case CommandClass::bigDelimiter:
        return parseBigDelimiter(name);
    case CommandClass::limits:
        // This branch is reached only when \limits or \nolimits does not directly follow an
        // operator, because parseBigOperator consumes them when they do.
        return emptyGroup();
    case CommandClass::other:
        // Unclassified commands fall through to the link check and then to the unknown-command
        // path below.
        break;
    }
    // The link commands are handled only when a brace follows. Without one they are treated as
    // unknown commands.
    if ((name == QLatin1String("href") || name == QLatin1String("url")) && check(TokenType::leftBrace)) {
        // A link inside a formula shows its text (\href) or its address (\url); it is not followed.
        advance();
        // The first argument is the address, read as raw text without keeping spaces.
        const QString address = parseRawText(false);
        if (name == QLatin1String("url"))
            return std::make_unique<MathttNode>(std::make_unique<TextNode>(address));
        // For \href the address is dropped, and the second argument is parsed as ordinary formula
        // content.
        return parseArgument(QStringLiteral("Expected \"{\" for \\href text"),
                             QStringLiteral("Expected \"}\" after \\href text"));
    }
    // Each unknown name is recorded once, in order of first appearance, as unknownCommands()
    // promises.
    if (!_unknownCommands.contains(name))
        _unknownCommands << name;
    // The command is shown as its source text, backslash included, as a plain variable.
    return variable(QLatin1Char('\\') + name);
}

// Works on the source characters rather than on tokens to find the matching "}", and then skips
// every token that lies inside. For example, with "\ce{H_{2}O}" the depth goes 1, 2, 1, 0 and the
// result is "H_{2}O".
QString Parser::rawGroup(const QString& name) {
    if (!check(TokenType::leftBrace))
        fail(QStringLiteral("Expected \"{\" after \\") + name + QStringLiteral(", got ") +
             tokenTypeName(current().type));
    const qsizetype open = current().pos;
    qsizetype close = -1;
    int depth = 0;
    for (qsizetype i = open; i < _source.size(); ++i) {
        const QChar c = _source.at(i);
        if (c == u'\\') {
            // A backslash skips the next character, so \{ and \} do not change the depth.
            ++i;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            close = i;
            break;
        }
    }
    if (close < 0) {
        // When no match is found, every token is consumed first, so the parser stands at the end
        // of the source when it throws.
        while (!atEnd())
            advance();
        fail(QStringLiteral("Expected \"}\" after \\") + name + QStringLiteral(" content"));
    }
    // Every token starting at or before the closing brace is consumed, including the "}" token
    // itself.
    while (!atEnd() && current().pos <= close)
        advance();
    // Both braces are excluded from the result.
    return _source.mid(open + 1, close - open - 1);
}

MathNodePtr Parser::parseSubSource(const QString& source, const QString& name, bool chemistry) {
    // Source made up from a group of this one is shorter than it, so the depth of these parses is
    // bounded by the nesting limit like any other group.
    NestingGuard guard(*this);
    // A fresh Parser reads the made-up source. Tag and equation-number counts of the inner parse
    // stay in the inner object and are not carried over.
    Parser inner;
    // The inner parser starts at this parser's nesting depth, so the kMaxNesting limit counts
    // across the boundary.
    inner._nesting = _nesting;
    // Chemistry mode is inherited, so text read inside a \ce keeps its reaction-arrow widths.
    inner._chemistry = chemistry || _chemistry;
    try {
        inner._source = source;
        inner._tokens = Lexer(source).tokenize();
        // An empty source gives an empty group without calling the grammar.
        MathNodePtr node = inner.atEnd() ? emptyGroup() : inner.parseTopLevel();
        for (const QString& unknown : inner._unknownCommands) {
            if (!_unknownCommands.contains(unknown))
                _unknownCommands << unknown;
        }
        return node;
    } catch (const NestingTooDeepException&) {
        // Rethrown, so a source nested too deeply is refused as a whole instead of being shown as
        // text.
        throw;
    } catch (const ParseException&) {
    } catch (const NumberFormatException&) {
    }
    // What cannot be read is shown as it was written, and counted as not understood.
    if (!_unknownCommands.contains(name))
        _unknownCommands << name;
    // The whole made-up source is shown in upright type.
    return std::make_unique<MathrmNode>(std::make_unique<TextNode>(source));
}

MathNodePtr Parser::parseChemistry(const QString& name) {
    const QString raw = rawGroup(name);
    // \pu goes through the unit conversion, and every other command of this class through the
    // chemistry conversion. Either way the result is formula source.
    const QString source = name == QLatin1String("pu") ? unitsToLatex(raw) : chemistryToLatex(raw);
    MathNodePtr node = parseSubSource(source, name, true);
    // A failed inner parse comes back as upright text of the converted source, so the user's raw
    // text is shown instead. A successful parse that happens to have this same shape is replaced
    // as well.
    if (node->is<MathrmNode>() && node->as<MathrmNode>()->content().is<TextNode>())
        node = std::make_unique<MathrmNode>(std::make_unique<TextNode>(raw));
    // The result is wrapped as an ordinary atom, so it gets ordinary-symbol spacing.
    return std::make_unique<AtomNode>(AtomClass::ord, std::move(node));
}

MathNodePtr Parser::parseVerb() {
    // \verb|text|: the characters between the two delimiters as they stand, in typewriter type.
    const qsizetype start = _tokens[_index - 1].pos + 5;
    qsizetype at = start;
    // The starred form only shifts the delimiter by one character.
    if (at < _source.size() && _source.at(at) == u'*')
        ++at;
    if (at >= _source.size())
        fail(QStringLiteral("Expected delimiter after \\verb"));
    const QChar delimiter = _source.at(at);
    // The first later occurrence of the same character closes the text. There is no escape, so
    // "\verb|a b|" yields "a b".
    const qsizetype close = _source.indexOf(delimiter, at + 1);
    if (close < 0)
        fail(QStringLiteral("Expected closing delimiter after \\verb"));
    // The lexer has already tokenised the verbatim characters, so every token up to the closing
    // delimiter is skipped.
    while (!atEnd() && current().pos <= close)
        advance();
    QString text = _source.mid(at + 1, close - at - 1);
    // Newlines become spaces, so the text stays on one line.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return std::make_unique<MathttNode>(std::make_unique<TextNode>(text));
}

MathNodePtr Parser::parseSideSet() {
    // Reads one braced group of side scripts such as {_a^b}. A later script of the same kind
    // overwrites an earlier one, and a prime sets the superscript to a prime symbol.
    auto sideScripts = [this](MathNodePtr& sub, MathNodePtr& sup) {
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\sideset"));
        while (!atEnd() && !check(TokenType::rightBrace)) {
            if (match(TokenType::underscore))
                sub = parseAtom();
            else if (match(TokenType::caret))
                sup = parseAtom();
            else if (match(TokenType::prime))
                sup = variable(QString(QChar(0x2032)));
            else
                fail(QStringLiteral("Expected \"_\" or \"^\" in \\sideset, got ") +
                     tokenTypeName(current().type));
        }
        expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after \\sideset scripts"));
    };
    MathNodePtr leftSub, leftSup, rightSub, rightSup;
    // The left group comes first and the right group second, as in \sideset{_a^b}{_c^d}\sum.
    sideScripts(leftSub, leftSup);
    sideScripts(rightSub, rightSup);
    MathNodePtr base = parseArgument(QStringLiteral("Expected \"{\" for \\sideset base"),
                                     QStringLiteral("Expected \"}\" after \\sideset base"));
    // After the base, any ordinary _ and ^ go to parseBigOperator, so they stack like those of the
    // operator itself.
    return parseBigOperator(std::make_unique<SideSetNode>(
        std::move(base), std::move(leftSub), std::move(leftSup), std::move(rightSub), std::move(rightSup)));
}

MathNodePtr Parser::parseColorBox(bool framed) {
    const QString name = framed ? QStringLiteral("fcolorbox") : QStringLiteral("colorbox");
    QString frame;
    // \fcolorbox takes its frame colour first and its background second, and \colorbox takes only
    // the background. Both are trimmed raw text.
    if (framed) {
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\fcolorbox"));
        frame = parseRawText(false).trimmed();
    }
    expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\") + name);
    const QString background = parseRawText(false).trimmed();
    // The ColorNode is given an empty text colour. The box content is a text argument, so dollars
    // switch into math inside it.
    return std::make_unique<ColorNode>(QString(), parseTextArgument(name), background,
                                       framed ? frame : QString());
}

MathNodePtr Parser::parseTextArgument(const QString& name) {
    // Text with formulas between dollars; an argument written as a formula (x^2, \frac{a}{b})
    // without dollars is read as one, as a chat reader would mean it.
    const QString raw = rawGroup(name);
    // The lookahead keeps text commands (\text, \textbf, \textit, \emph), \AA and the escapes \%,
    // \& and \# from making an argument look like math. It is applied after a caret or underscore
    // too.
    static const QRegularExpression mathLike(QStringLiteral("[\\\\^_](?!text|textbf|textit|emph|AA|%|&|#)"));
    QString source;
    if (!raw.contains(QLatin1Char('$')) && raw.contains(mathLike)) {
        source = raw;
    } else {
        const QStringList parts = raw.split(QLatin1Char('$'));
        // Odd-numbered parts lie between a pair of dollars and become braced math. Even parts
        // become \text unless empty. With an unpaired dollar, as in "a$b", the part after it is
        // still read as math.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i % 2 == 1)
                source += QLatin1Char('{') + parts[i] + QLatin1Char('}');
            else if (!parts[i].isEmpty())
                source += QStringLiteral("\\text{") + parts[i] + QLatin1Char('}');
        }
    }
    return parseSubSource(source, name);
}

MathNodePtr Parser::parseBracedOrAtom(const QString& closeMessage) {
    // Either a braced body or a single atom. No scripts are attached here; they are left for the
    // caller.
    if (match(TokenType::leftBrace))
        return parseBracedBody(closeMessage);
    return parseAtom();
}

MathNodePtr Parser::parseNamedFunction(const QString& name) {
    MathNodePtr sub;
    MathNodePtr sup;
    // Scripts on the name are read before the argument, so \log_2 x gives Subscript(Function(log,
    // x), 2). Only the order _ then ^ is read here. In \sin^2_x the "_" then fails startsArgument,
    // so the function stands alone.
    if (match(TokenType::underscore))
        sub = parseAtom();
    if (match(TokenType::caret))
        sup = parseAtom();
    MathNodePtr argument;
    bool hasParentheses = false;
    if (!startsArgument()) {
        // A name with nothing to apply it to (\sin at the end, \sin = ..., \ker, \deg) stands alone.
        argument = emptyGroup();
    } else if (match(TokenType::leftBrace)) {
        argument = parseBracedBody(QStringLiteral("Expected \"}\" after function argument"));
    } else if (match(TokenType::leftParen)) {
        argument = parseFunctionArgument();
        expect(TokenType::rightParen, QStringLiteral("Expected \")\" after function argument"));
        hasParentheses = true;
    } else {
        // The argument's own scripts stay on it: \log p_i, \sin x^2, \log \hat{y}_i.
        argument = parseScripts(parseAtom(), false, false);
    }
    MathNodePtr node = std::make_unique<FunctionNode>(name, std::move(argument), hasParentheses);
    // The subscript wraps the function first and the superscript wraps that, so with both present
    // the superscript node is outermost.
    if (sub)
        node = std::make_unique<SubscriptNode>(std::move(node), std::move(sub));
    if (sup)
        node = std::make_unique<SuperscriptNode>(std::move(node), std::move(sup));
    return node;
}

bool Parser::startsArgument() const {
    // Tokens that end a function argument: closers, cell and row separators, relation signs,
    // commas and script marks.
    switch (current().type) {
    case TokenType::eof:
    case TokenType::rightBrace:
    case TokenType::rightParen:
    case TokenType::ampersand:
    case TokenType::backslashBackslash:
    case TokenType::equals:
    case TokenType::lessThan:
    case TokenType::greaterThan:
    case TokenType::comma:
    case TokenType::caret:
    case TokenType::underscore:
    case TokenType::prime:
        return false;
    case TokenType::rightBracket:
        // "]" closes only while inside a bracket context. At depth 0 it counts as the start of an
        // argument.
        return _bracketDepth == 0;
    case TokenType::command:
        // \right, \end and the escaped closing brace end the argument, because an enclosing rule
        // is waiting for them.
        return current().value != QLatin1String("right") && current().value != QLatin1String("end") &&
               current().value != QLatin1String("}");
    default:
        return true;
    }
}

// What follows a switch such as \displaystyle or \color{red}, up to the end of the group.
MathNodePtr Parser::parseRestOfGroup() {
    MathNodeList items;
    // Relation signs and commas, which startsArgument refuses, are taken here as plain symbols, so
    // a switch covers all of "a = b, c".
    while (startsArgument() || check(TokenType::equals) || check(TokenType::lessThan) ||
           check(TokenType::greaterThan) || check(TokenType::comma)) {
        if (match(TokenType::comma)) {
            items.push_back(variable(QStringLiteral(",")));
            continue;
        }
        if (check(TokenType::equals) || check(TokenType::lessThan) || check(TokenType::greaterThan)) {
            items.push_back(variable(advance().value));
            continue;
        }
        const size_t before = _index;
        items.push_back(parseEquation());
        // If parseEquation consumed nothing, the loop stops, so a token it does not take cannot
        // make it loop forever.
        if (_index == before)
            break;
    }
    if (items.empty())
        return emptyGroup();
    return groupOrSingle(std::move(items));
}

MathNodePtr Parser::parseSkip(const QString& name) {
    // \hspace{1em}, \kern3mu, \label{...}: the width is read when it is in em, mu or ex.
    QString text;
    // A braced argument is read as raw text. Unbraced, an optional minus, a number and up to two
    // letter tokens are read, enough for a two-letter unit as in \kern-3mu.
    if (match(TokenType::leftBrace)) {
        text = parseRawText(false);
    } else {
        if (check(TokenType::minus))
            text += advance().value;
        if (check(TokenType::number))
            text += advance().value;
        for (int i = 0; i < 2 && check(TokenType::variable); ++i)
            text += advance().value;
    }
    // These commands still consume their argument, but they produce nothing.
    if (name == QLatin1String("label") || name == QLatin1String("vspace"))
        return emptyGroup();
    qreal em = 0;
    // The unit is taken as the last two characters. For example, "3mu" gives 3/18, about 0.167 em;
    // "2ex" gives 0.862 em; "12pt" gives 1.2 em. Text of two characters or fewer, an unknown unit,
    // or an unreadable number gives 0.
    const qsizetype unitAt = text.size() - 2;
    if (unitAt > 0) {
        const qreal value = text.left(unitAt).toDouble();
        const QString unit = text.mid(unitAt);
        if (unit == QLatin1String("em"))
            em = value;
        else if (unit == QLatin1String("mu"))
            em = value / 18;
        else if (unit == QLatin1String("ex"))
            em = value * 0.431;
        else if (unit == QLatin1String("pt"))
            em = value / 10;
        else if (unit == QLatin1String("px"))
            em = value / 16;
    }
    // The width is clamped to between -10 and 10 em, whatever the source says.
    return std::make_unique<SpaceNode>(QStringLiteral("em"), qBound<qreal>(-10, em, 10));
}

MathNodePtr Parser::parseBigOperator(MathNodePtr body, std::optional<bool> defaultLimits) {
    // With std::nullopt the placement of the scripts is left to the node. \limits or \nolimits
    // directly after the operator overrides the default.
    std::optional<bool> limits = defaultLimits;
    if (checkCommand("limits")) {
        advance();
        limits = true;
    } else if (checkCommand("nolimits")) {
        advance();
        limits = false;
    }
    MathNodePtr sub;
    MathNodePtr sup;
    // Any run of _ and ^ is taken. In \sum_a_b the sub is a, the second "_" is consumed on its
    // own, and b is left for the caller.
    while (check(TokenType::underscore) || check(TokenType::caret)) {
        const bool lower = advance().type == TokenType::underscore;
        // A repeated script mark is consumed without an atom of its own.
        if (lower && !sub)
            sub = parseAtom();
        else if (!lower && !sup)
            sup = parseAtom();
    }
    if (sub && sup)
        return std::make_unique<SubSuperscriptNode>(std::move(body), std::move(sub), std::move(sup), limits);
    if (sub)
        return std::make_unique<SubscriptNode>(std::move(body), std::move(sub), limits);
    if (sup)
        return std::make_unique<SuperscriptNode>(std::move(body), std::move(sup), limits);
    return body;
}

QString Parser::parseDelimiter() {
    const Token& token = current();
    // Three forms are accepted in turn: a delimiter token (its text as written), a delimiter
    // command (its character), or "." (an invisible delimiter returned as an empty, non-null
    // string).
    if (isDelimiterToken(token.type))
        return advance().value;
    if (token.type == TokenType::command) {
        const QString character = delimiterCommandCharacter(token.value);
        if (!character.isNull()) {
            advance();
            return character;
        }
    }
    // The value "." is checked whatever the token type is.
    if (token.value == QLatin1String(".")) {
        advance();
        return QString(QLatin1String(""));
    }
    // fail never returns, so no value is needed after it.
    fail(QStringLiteral("Expected delimiter after \\left or \\right"));
}

MathNodePtr Parser::parseLeftRight() {
    const QString open = parseDelimiter();
    MathNodePtr content;
    // \left( \right) with nothing between gives an empty group.
    if (checkCommand("right")) {
        content = emptyGroup();
    } else {
        // Commas are ordinary symbols inside \left( ... \right).
        content = parseSequence(stopRight);
    }
    if (!checkCommand("right"))
        fail(QStringLiteral("Expected \\right"));
    advance();
    const QString close = parseDelimiter();
    // This is the only DelimiterNode built in this file with the final argument set to true.
    return std::make_unique<DelimiterNode>(open, close, std::move(content), std::nullopt, true);
}

MathNodePtr Parser::parseBigDelimiter(const QString& name) {
    // The prefix is checked longest first, because "Bigg" also starts with "Big". So \Biggl gives
    // 4, \biggr 3, \Bigl 2, and \bigl or \big gives 1.
    int level = 1;
    if (name.startsWith(QLatin1String("Bigg")))
        level = 4;
    else if (name.startsWith(QLatin1String("bigg")))
        level = 3;
    else if (name.startsWith(QLatin1String("Big")))
        level = 2;

    const Token& token = current();
    QString character;
    if (isDelimiterToken(token.type))
        character = token.value;
    else if (token.type == TokenType::command)
        character = delimiterCommandCharacter(token.value);
    // A null character means the token is neither a delimiter token nor a delimiter command. The
    // message names the token type unless the source has ended.
    if (character.isNull()) {
        if (atEnd())
            fail(QStringLiteral("Expected delimiter after \\big command"));
        fail(QStringLiteral("Expected delimiter after \\big command, got ") + tokenTypeName(token.type));
    }
    // The delimiter token is consumed only after it has been accepted.
    advance();
    // A name ending in "r" draws only the closing side and leaves the opening empty. Every other
    // name, including plain \big, draws the opening side.
    if (name.endsWith(QLatin1Char('r')))
        return std::make_unique<DelimiterNode>(QString(QLatin1String("")), character, emptyGroup(), level);
    return std::make_unique<DelimiterNode>(character, QString(QLatin1String("")), emptyGroup(), level);
}

MathNodePtr Parser::parseEscapedBraces() {
    MathNodePtr content;
    // \{ \} with nothing between gives an empty group.
    if (checkCommand("}"))
        content = emptyGroup();
    else
        content = parseSequence(stopEscapedBrace);
    if (!checkCommand("}"))
        fail(QStringLiteral("Expected \\}"));
    advance();
    // The escaped braces always draw as literal braces around the content.
    return std::make_unique<DelimiterNode>(QStringLiteral("{"), QStringLiteral("}"), std::move(content));
}

MathNodePtr Parser::parseSqrt() {
    MathNodePtr index;
    // The index is optional. Without "[" the SqrtNode gets a null index.
    if (match(TokenType::leftBracket)) {
        index = parseSqrtIndex();
        expect(TokenType::rightBracket, QStringLiteral("Expected \"]\" after sqrt index"));
    }
    MathNodePtr radicand = parseArgument(QStringLiteral("Expected \"{\" after \\sqrt"),
                                         QStringLiteral("Expected \"}\" after radicand"));
    return std::make_unique<SqrtNode>(std::move(index), std::move(radicand));
}

MathNodePtr Parser::parseSqrtIndex() {
    MathNodeList items;
    // The index takes numbers, letters and commands, each optionally followed by + or -, so
    // \sqrt[n+1]{x} gives n, +, 1.
    while (!atEnd() && !check(TokenType::rightBracket)) {
        const Token& token = current();
        if (token.type == TokenType::number)
            items.push_back(parseNumber());
        else if (token.type == TokenType::variable)
            items.push_back(variable(advance().value));
        else if (token.type == TokenType::command)
            items.push_back(parseCommand());
        else
            break; // any other token ends the index; the caller then expects "]"
        if (check(TokenType::plus) || check(TokenType::minus))
            items.push_back(variable(advance().value));
    }
    if (items.empty())
        return emptyGroup();
    return groupOrSingle(std::move(items));
}

MathNodePtr Parser::parseXArrow(const QString& direction) {
    MathNodePtr below;
    if (match(TokenType::leftBracket)) {
        // The bracketed label is closed by "]", not continued by it.
        const int savedDepth = _bracketDepth++;
        below = parseEquation();
        expect(TokenType::rightBracket, QStringLiteral("Expected \"]\" after xarrow subscript"));
        _bracketDepth = savedDepth;
    }
    expect(TokenType::leftBrace,
           QStringLiteral("Expected \"{\" after \\x") + direction + QStringLiteral("arrow"));
    MathNodePtr above = parseBracedBody(QStringLiteral("Expected \"}\" after xarrow label"));
    // The last argument is 2.0 in chemistry mode and 3.0 otherwise.
    return std::make_unique<XArrowNode>(direction, std::move(above), std::move(below),
                                        _chemistry ? 2.0 : 3.0);
}

MathNodePtr Parser::parseSubstack() {
    expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\substack"));
    MathNodeList lines;
    MathNodeList line;
    while (!atEnd() && !check(TokenType::rightBrace)) {
        if (match(TokenType::backslashBackslash)) {
            lines.push_back(line.empty() ? emptyGroup() : groupOrSingle(std::move(line)));
            line.clear();
            continue;
        }
        // Each line holds atoms only, with no operators between them.
        line.push_back(parseAtom());
    }
    if (!line.empty())
        lines.push_back(groupOrSingle(std::move(line)));
    expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after \\substack content"));
    return std::make_unique<SubstackNode>(std::move(lines));
}

QString Parser::parseRawText(bool keepSpaces) {
    QString text;
    // The caller has already consumed the opening "{", and depth counts the nested braces still
    // open.
    int depth = 1;
    // Text keeps the spaces of the source, one for each run, also next to the braces
    // (\text{if } x).
    int previousEnd = _index > 0 ? _tokens[_index - 1].pos + 1 : 0;
    while (true) {
        if (atEnd())
            expect(TokenType::rightBrace, QStringLiteral("Expected \"}\""));
        const Token& token = current();
        // Whether this is the closing brace is decided before the depth changes below.
        const bool closing = token.type == TokenType::rightBrace && depth == 1;
        // A gap between the end of the previous token and this token means there was whitespace in
        // the source. One space is added for each run, never doubled. This also runs before the
        // closing brace, so "\text{if } x" keeps "if ".
        if (keepSpaces && token.pos > previousEnd && !text.endsWith(QLatin1Char(' ')))
            text += QLatin1Char(' ');
        if (closing) {
            advance();
            return text;
        }
        if (token.type == TokenType::rightBrace)
            --depth;
        if (token.type == TokenType::leftBrace)
            ++depth;
        // Without kept spaces (names, colours), token values are joined as they stand, inner
        // braces included. Spacing commands become spaces, and \! is dropped.
        if (!keepSpaces) {
            // A spacing command inside a name (\operatorname{arg\,max}) is a space, not its mark.
            if (token.type == TokenType::command && token.value == QLatin1String(","))
                text += QChar(0x2009);
            else if (token.type == TokenType::command &&
                     (token.value == QLatin1String(";") || token.value == QLatin1String(":") ||
                      token.value == QLatin1String(" ") || token.value == QLatin1String(">")))
                text += QLatin1Char(' ');
            else if (!(token.type == TokenType::command && token.value == QLatin1String("!")))
                text += token.value;
        } else if (token.type == TokenType::leftBrace || token.type == TokenType::rightBrace ||
                   (token.type == TokenType::unknown && token.value == QLatin1String("$"))) {
            // Grouping braces and inline-math dollars inside text are not drawn.
        } else if (token.type == TokenType::unknown && token.value == QLatin1String("~")) {
            text += QLatin1Char(' ');
        } else if (token.type == TokenType::command && textAccent(token.value)) {
            // An accented letter: caf\'e, \"{o}, \c{c}.
            const QChar mark(textAccent(token.value));
            advance();
            const bool braced = match(TokenType::leftBrace);
            QString letter;
            if (check(TokenType::variable) || check(TokenType::unknown)) {
                letter = advance().value;
            } else if (check(TokenType::command) &&
                       lookupCommand(current().value).commandClass == CommandClass::textSymbol) {
                letter = lookupCommand(advance().value).payload;
                // The two payloads checked here are replaced by a plain i or j before the mark is
                // attached.
                if (letter == QString(QChar(0x0131)))
                    letter = QStringLiteral("i");
                else if (letter == QString(QChar(0x0237)))
                    letter = QStringLiteral("j");
            }
            if (braced)
                match(TokenType::rightBrace);
            // NFC normalization joins the letter and the mark into one character where such a
            // character exists, so caf\'e gives the composed é.
            text += (letter + mark).normalized(QString::NormalizationForm_C);
            // The tokens were consumed here, so the gap tracking is updated from the last of them,
            // and continue skips the shared advance at the bottom.
            previousEnd = _tokens[_index - 1].pos + _tokens[_index - 1].sourceLength();
            continue;
        } else if (token.type == TokenType::command && !token.value.isEmpty() &&
                   token.value.at(0).isLetter()) {
            // A command inside text (\textbf, \quad): its name is not drawn, a space stays a space;
            // a letter command (\AA, \ss) is its character.
            const CommandInfo& info = lookupCommand(token.value);
            // The braces of a command such as \textbf are dropped by the grouping-brace branch, so
            // its content stays as text.
            if (info.commandClass == CommandClass::textSymbol)
                text += info.payload;
            else if (token.value.contains(QLatin1String("quad")))
                text += QLatin1Char(' ');
        } else if (token.type == TokenType::command &&
                   (token.value == QLatin1String(",") || token.value == QLatin1String(";"))) {
            // In kept-spaces text, \, and \; each become one plain space.
            text += QLatin1Char(' ');
        } else {
            // Everything else goes in verbatim, including escaped characters such as \% through
            // their token value.
            text += token.value;
        }
        // The gap tracking uses the token's length in the source, so a multi-character command is
        // not read as having a space after it.
        previousEnd = token.pos + token.sourceLength();
        advance();
    }
}

} // namespace quenda::formula
