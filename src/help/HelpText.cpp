/*
 * Builds the Help window's guide text and finds where its headings and key words lie in a given
 * copy of that text. helpText joins a fixed list of lines into one string, built on the first call
 * and returned on every later one. helpHighlights walks an ordered list of pieces through the
 * text. Each search starts where the previous match ended, so a word listed twice, such as
 * "Normal", lands on two successive occurrences. A heading counts only at the start of a line, and
 * a piece that is not found is skipped without moving the search position.
 */
#include "HelpText.h"

#include <QStringList>

// The list and the joined string are function-local statics, so they are built once, on the first
// call, and C++ makes that first initialisation safe across threads.
QString helpText()
{
    // One entry is one line of the guide, and an empty entry is a blank line between paragraphs. A
    // paragraph split over several adjacent literals is still a single entry and so a single line.
    // Headings must be entries of their own, because helpHighlights accepts a heading only where a
    // line begins.
    static const QStringList lines = {
        u"Brief Description of \"Glintwell\":"_qs,
        u"\"Glintwell\" helps astrophotographers who use a DSLR camera to focus it while watching "
        "the object in real time. The camera must be able to send a real-time (“Live View”) image "
        "to the computer, so that you see the target change focus as you turn the lens’s focus "
        "ring. \"Glintwell\" tracks a slowly moving bright spot (the focus star), magnifies a "
        "portion of the display dynamically, and works from the pixels of that Live View image."_qs,
        u""_qs,
        u"\"Glintwell's\" Windows:"_qs,
        u"At launch you see a small \"Control Panel\" and a larger \"Display Window\"."_qs,
        u""_qs,
        u"Modes:"_qs,
        u"There are two modes, \"Normal\" and \"Auto Track\"."_qs,
        u""_qs,
        u"a.  In \"Normal\" mode the background of the \"Display Window\" shows a magnified view "
        "of the desktop around the cursor and changes as the cursor moves. A “Red Box” in the "
        "middle of the \"Display Window\" surrounds the nine cells around the cursor, the cells "
        "that the tracking algorithm uses."_qs,
        u""_qs,
        u"b.  In \"Auto Track\" mode you move the cursor onto the bright spot to be tracked and "
        "press Super-Alt (Super is the “Windows” key). “AT Mode” then shows "
        "in red to the right of the Hide/Show button in the \"Control Panel\", and the algorithm "
        "keeps the cursor close to the bright spot as it moves. Super-Control returns to "
        "\"Normal\" mode, which frees mouse and cursor for other work."_qs,
        u""_qs,
        u"c.  \"Auto Track\" follows the star in one of two ways. The classic way, the default, "
        "compares the brightness of the nine cells in the “Red Box” and moves the cursor one "
        "point at a time, at most five points a second on each axis. With View > Precise Tracking "
        "ticked (the choice is kept from one run to the next) it measures the centre of the star "
        "in the magnified picture to a fraction of a point and keeps it in the middle of the "
        "“Red Box”: the cursor moves only when the star is more than half a point away, so a "
        "still star means a still cursor; it keeps up with a star drifting ten points a second "
        "in any direction; and it never jumps to another star or a hot pixel: when the star "
        "fades, the cursor waits where it is until the star comes back. Moving the mouse yourself "
        "makes it follow the star you move to."_qs,
        u""_qs,
        u"\"Control Panel\":"_qs,
        u"The \"Control Panel\" has two controls:"_qs,
        u""_qs,
        u"a.  A button that shows or hides the \"Display Window\"."_qs,
        u""_qs,
        u"b.  An up/down selector that raises or lowers the magnification level, 10x to 30x, of "
        "the screen area shown in the \"Display Window\". The Up and Down arrow keys do the same, "
        "3x to 30x, whatever application is in front."_qs,
        u""_qs,
        u"Using \"Glintwell\" In The Field:"_qs,
        u"(These steps take a camera maker’s remote-shooting utility and its Live View as the "
        "example; other makers may offer similar utilities.)"_qs,
        u""_qs,
        u"a.  Set up your camera and computer as you would for any night of imaging."_qs,
        u""_qs,
        u"b.  Choose a bright star for focusing."_qs,
        u""_qs,
        u"c.  With any camera-control program, set the camera to BULB, the lens’s lowest f-stop "
        "and about ISO 1600."_qs,
        u""_qs,
        u"d.  Switch on the utility’s remote Live View and centre the focus star in its display."_qs,
        u""_qs,
        u"e.  Click the utility’s 10x magnification button."_qs,
        u""_qs,
        u"f.  Launch \"Glintwell\" and move the \"Control Panel\" and the \"Display Window\" to the "
        "side."_qs,
        u""_qs,
        u"g.  Put the cursor near the star (the area around the cursor shows in the \"Display "
        "Window\"), then inside the star’s bright centre, and press Super-Alt to start \"Auto "
        "Track\", which keeps the star’s image inside the \"Display Window\"."_qs,
        u""_qs,
        u"h.  Turn the focus ring. Red or blue pixels around the star’s image mean that it is out "
        "of focus; when the image is as white and as free from coloured pixels at its edge as "
        "possible, it is in focus. Don’t touch the focus ring again."_qs,
        u""_qs,
        u"i.  Quit \"Glintwell\" with File > Quit (Ctrl+Q). Take some great pictures!"_qs,
        u""_qs,
        u"Operational Notes:"_qs,
        u"a.  Set the \"Control Panel\" to your preferred settings before the night’s imaging (the "
        "settings of the previous run remain in force)."_qs,
        u""_qs,
        u"b.  Drag the \"Control Panel\" and the \"Display Window\" out of the way. Resize the "
        "\"Display Window\" by dragging its bottom right corner."_qs,
        u""_qs,
        u"c.  While \"Glintwell\" runs and the \"Control Panel\" is visible (not minimised), hide "
        "or show the \"Display Window\" with the button of the \"Control Panel\", or with "
        "Alt-Shift (hide) and Control-Shift (show)."_qs,
        u""_qs,
        u"d.  \"Glintwell\" quits when you click the close button in the title bar of the "
        "\"Control Panel\", or choose File > Quit (Ctrl+Q). The magnification setting and the "
        "places of the \"Control Panel\" and the \"Display Window\" are saved automatically from "
        "one run to the next."_qs,
        u""_qs,
        u"e.  View > Focus Meter (Ctrl+F) measures the star under the cursor ten times a second. "
        "HFD, the half-flux diameter, is the width of the circle that holds half the star's "
        "light: the smaller, the sharper, and it works far from focus too, on a “donut”. FWHM is "
        "the width of the star's core at half its brightest (none for a donut). Peak is the "
        "brightest pixel (0 to 255 on the screen) and Saturated the number of pixels clipped at "
        "white: focus on a star that is not saturated. SNR is the star's light over its noise "
        "(its own and the sky's); below about 10 the numbers wander. Lengths are the camera's "
        "pixels (set the magnification of the camera's view under the plot), or arcseconds when "
        "the focal length and pixel size are given in glintwell.ini. When there is no star the "
        "meter says why: nothing stands out, only a hot pixel, the star is saturated, too large, "
        "too near the edge, or too close to another star."_qs,
        u""_qs,
        u"f.  In a Wayland session (GNOME, KDE Plasma) the desktop asks which screen to share "
        "when \"Glintwell\" starts, and for control of the pointer when Auto Track is first "
        "switched on; the key chords give way to the Auto Track button of the \"Control Panel\" "
        "and the desktop's shortcuts, as its note says. No Wayland desktop lets a program keep a "
        "window on top by itself: in KDE Plasma, click Keep on Top in the \"Control Panel\" and "
        "KWin keeps the \"Display Window\" above the others; in GNOME, press Alt-Space over the "
        "\"Display Window\" and choose “Always on Top”."_qs,
        u""_qs,
        u"Credit:"_qs,
        u"Many thanks to Marek Hollis, who suggested “Glintwell”, supplied its technical "
        "information and tested it night after night."_qs,
        u""_qs,
        u"Icon Credit:  Icon © Rowan Pike, drawn for \"Glintwell\"."_qs,
    };
    // join puts a separator only between entries, so the text has no final line break; the entries
    // "a", "" and "b" would give "a\r\rb".
    static const QString text = lines.join(u'\r');
    // Callers get a copy of the shared static string; QString copies are implicitly shared, so no
    // characters are copied here.
    return text;
}

// Returns the ranges in the order of the pieces below, leaving out any piece the text does not
// hold; the result can therefore be shorter than the list.
QList<TextRange> helpHighlights(const QString &text)
{
    // Each piece is looked for after the previous one; headings only where a
    // line starts, so "Credit:" cannot match inside "Icon Credit:".
    struct Piece {
        // A view over a string literal, which has static storage, so it stays valid for the whole
        // run.
        QStringView text;
        // True when the piece must begin a line: at position 0 or just after a carriage return.
        bool heading;
    };
    // The order must follow the guide, since each piece is searched only after the end of the one
    // before. The first "Normal"/"Auto Track" pair falls on the sentence after "Modes:", and the
    // second pair falls on items a and b.
    static constexpr Piece pieces[] = {
        {u"Brief Description of \"Glintwell\":", true},
        {u"\"Glintwell's\" Windows:", true},
        {u"Modes:", true},
        {u"\"Normal\"", false},     // the sentence naming both modes
        {u"\"Auto Track\"", false},
        {u"\"Normal\"", false},     // item a
        {u"\"Auto Track\"", false}, // item b
        {u"\"Control Panel\":", true},
        {u"Using \"Glintwell\" In The Field:", true},
        {u"Take some great pictures!", false},
        {u"Operational Notes:", true},
        {u"Credit:", true},
        {u"Icon Credit:", true},
    };

    // Stays in piece order because every match lies after the previous one.
    QList<TextRange> ranges;
    // Where the next search begins; it only moves forward, to just past the last match.
    qsizetype from = 0;
    for (const Piece &piece : pieces) {
        // indexOf gives -1 when the piece does not occur at or after from.
        qsizetype at = text.indexOf(piece.text, from);
        // A heading found in the middle of a line is rejected, and the search resumes one
        // character past it. The loop ends at a line start (a match at 0, or one after '\r') or at
        // -1, because the test at > 0 fails for both 0 and -1.
        while (piece.heading && at > 0 && text.at(at - 1) != u'\r')
            at = text.indexOf(piece.text, at + 1);
        // A missing piece leaves from where it was, so the pieces after it are still searched from
        // the last match.
        if (at < 0)
            continue;
        // Narrowed to int because TextRange holds ints. Position and length both count UTF-16
        // units, the units QString indexes by.
        ranges.append({int(at), int(piece.text.size())});
        // For example, after the first "\"Normal\"" at position p, from becomes p + 8, so the next
        // "\"Normal\"" entry finds the following occurrence and not the same one.
        from = at + piece.text.size();
    }
    // Empty when the text holds none of the pieces.
    return ranges;
}
