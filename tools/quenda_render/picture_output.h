#pragma once

// What the picture commands share: "FILE -o out.png|out.svg [--width N] [--dark]", reading the
// input file, and painting a page of a given size into a PNG or SVG written atomically. Every
// problem is printed as "quenda-render <command>: ..."; the functions return the exit status.

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPainter;

struct PictureJob {
    QString command; // "diagram", "markdown"
    QString input;
    QString output;
    bool svg = false;
    qreal width = 0;
    bool dark = false;
};

// The accepted page widths of a command and what is said when --width is outside them.
struct WidthRule {
    qreal defaultWidth;
    qreal minimum;
    qreal maximum;
    QString problem; // e.g. "--width needs a positive number"
};

void printCommandError(const QString& command, const QString& text);

// The job, or the exit status (2, after printing the problem and the usage line).
std::optional<PictureJob> parsePictureArgs(const QString& command, const QStringList& args,
                                           const WidthRule& widthRule, int* exitStatus);

// The input file's text, or nothing after printing why it cannot be read.
std::optional<QString> readPictureInput(const PictureJob& job);

// Paints a page of `size` on `background` with `paint` and writes it to the job's output.
int writePicture(const PictureJob& job, QSize size, const QColor& background, const QString& title,
                 const std::function<void(QPainter&)>& paint);
