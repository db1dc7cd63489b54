// Fuzzes the formula engine end to end: lexing, parsing and layout of any input end in a tree and
// boxes or in a parse error, never in a crash, hang or sanitizer report; laid-out sizes and the
// places of drawn items are finite. Small results are also painted.
#include "formula/parser/parser.h"
#include "formula/render/math_formula.h"

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace quenda::formula;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool finite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

} // namespace

// Qt's font database keeps fontconfig's patterns for the life of the process (the application
// object is never destroyed here); they are not leaks of the engine.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    // The first byte picks how the rest is read: UTF-8 text, or raw UTF-16 code units (which reach
    // lone surrogates and every code point directly).
    if (size == 0)
        return 0;
    QString source;
    if (data[0] & 1) {
        source = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    } else {
        for (size_t i = 1; i + 1 < size; i += 2)
            source += QChar(char16_t(data[i] | (data[i + 1] << 8)));
    }

    // The parser alone: a tree or one of its two errors.
    try {
        Parser parser;
        const MathNodePtr node = parser.parse(source);
        require(node != nullptr);
        require(!node->toString().isEmpty());
    } catch (const ParseException& e) {
        require(e.position() >= 0 && e.position() <= source.size());
    } catch (const NumberFormatException& e) {
        require(e.position() >= 0 && e.position() < source.size());
    }

    const MathFormula formula = MathFormula::build(source);
    if (!formula.isValid()) {
        require(!formula.errorMessage().isEmpty());
        return 0;
    }
    const QRectF bounds = formula.bounds();
    require(finite(bounds));
    require(formula.size().width() >= 0 && formula.size().height() >= 0);
    for (const BoxItem& item : formula.describe()) {
        require(finite(item.rect));
        require(item.rect.height() >= 0);
    }
    if (bounds.width() * bounds.height() < 250000)
        require(!formula.toImage(1).isNull());
    return 0;
}
