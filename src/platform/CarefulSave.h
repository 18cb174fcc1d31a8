#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with content the way careful editors do: the
// content goes to a new file beside it, every write, the flush to disk and
// the close are checked, and only then is the new file renamed over the old
// one. Whatever fails, the old file stays as it was and nothing is left
// behind. An existing file that may not be written is not replaced; a
// symbolic link is followed, so the file it points at is replaced. A
// missing folder is created with mode 0700, as the XDG convention asks of
// a config folder. Returns why the file was not replaced, or an empty text.
QString replaceFileCarefully(const QString &path, const QByteArray &content);
