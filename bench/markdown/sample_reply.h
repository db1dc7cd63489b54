// Texts for the parser benchmarks: a realistic model reply of any size, and hostile lines.
#pragma once

#include <QString>

namespace quenda::markdown::bench {

// A model reply of about `bytes` UTF-8 bytes: headings, paragraphs with emphasis, code, links and
// formulas, nested and task lists, tables, fenced code, display formulas and quotes.
QString sampleReply(qsizetype bytes);

} // namespace quenda::markdown::bench
