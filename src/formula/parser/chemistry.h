#pragma once

// Chemical notation (\ce{...}) and physical units (\pu{...}) rewritten as ordinary formula source:
// upright element symbols with automatic subscripts, charges, stoichiometric numbers, reaction
// arrows with labels, states, precipitate and gas marks, addition dots and isotopes.

#include <QString>

namespace quenda::formula {

// The formula source that draws the chemical notation `text` (the inside of \ce{...}).
QString chemistryToLatex(const QString& text);

// The formula source that draws a quantity with its unit (the inside of \pu{...}), such as
// "123 kJ/mol", "1.2e-3 mol L-1" or "9.81 m/s^2".
QString unitsToLatex(const QString& text);

} // namespace quenda::formula
