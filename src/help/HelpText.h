#pragma once

#include <QList>
#include <QString>

// The user guide shown in the Help window: one string whose lines are
// separated by a carriage return, without a final line break.
QString helpText();

// A run of characters, by position from 0 and length. Positions count UTF-16
// code units, which for the guide's text (all inside the Basic Multilingual
// Plane) are its characters.
struct TextRange {
    int start = 0;
    int length = 0;
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// The headings and key words shown bold and blue, in the order in which they
// are applied. They are found in the text rather than counted by hand, so an
// edit of the wording cannot shift them onto the wrong characters; a piece
// that the text no longer holds is left out (and so stays plain).
QList<TextRange> helpHighlights(const QString &text);
