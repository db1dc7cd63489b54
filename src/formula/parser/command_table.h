#pragma once

#include "formula/ast/math_node.h"

#include <QString>

namespace quenda::formula {

// How the parser treats a command name (compared exactly, case matters).
enum class CommandClass {
    fraction, // \frac \dfrac \tfrac \cfrac
    binom,    // \binom \dbinom \tbinom
    sqrt,
    underset,
    tag,
    namedFunction, // \sin ... \det: a function with optional exponent
    limitFunction, // \lim \max \min: a big operator whose body is a function
    realImaginary, // \Re \Im
    greek,         // passed on by name
    symbol,        // replaced by its character
    bigOperator,   // \sum \prod \int ...
    space,
    decoration,
    left,
    text, // \text \mathrm \textrm
    operatorName,
    bold,
    font, // \mathcal \mathbb \mathfrak \mathscr \mathtt \mathsf
    xArrow,
    begin,
    substack,
    escapedBrace, // \{
    bigDelimiter, // \big and its family
    limits,       // \limits \nolimits not directly after a big operator
    overset,      // \overset \stackrel
    mathStyle,    // \displaystyle ... (payload: the level)
    color,        // \color{c} over the rest of the group
    textColor,    // \textcolor{c}{content}
    atomClass,    // \mathrel{...} ... (payload: the class's index)
    bmod,
    pmod,         // \pmod \pod (payload: "mod" or empty)
    ignored,      // \notag, \nonumber, \hline outside an environment, ...
    spaceEm,      // a space of a fixed width (payload: em)
    skipArgument, // \hspace{..}, \kern.. and the like: a space of the argument's width
    textFont,     // \textit \textsf \texttt \emph: text in a font
    middle,       // \middle|
    colon,        // \colon
    chemistry,    // \ce \pu (payload: the name)
    verb,         // \verb|...|
    sideSet,      // \sideset{_a^b}{_c^d}\sum
    colorBox,     // \colorbox{c}{text} \fcolorbox{frame}{c}{text} (payload: "f" for a frame)
    textScript,   // \textsuperscript \textsubscript (payload: "sup" or "sub")
    textSymbol,   // \AA \ss ...: an upright text character (payload)
    noNumber,     // \notag \nonumber
    other,        // anything else: passed on by name
};

struct CommandInfo {
    CommandClass commandClass = CommandClass::other;
    // The character of a symbol, realImaginary or bigOperator command; the kind of a space.
    QString payload;
    // The node kind of a font command.
    MathNodeKind fontKind = MathNodeKind::bold;
};

const CommandInfo& lookupCommand(const QString& name);

// The number of symbol commands (each name mapping straight to a character).
int symbolCommandCount();

} // namespace quenda::formula
