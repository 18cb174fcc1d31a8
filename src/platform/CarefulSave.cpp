/*
 * Saves a file by writing a hidden temporary sibling in the same folder and then renaming it over
 * the target, so the target holds either the old content or the whole new content. Each write, the
 * fsync and the close are checked before the rename. replaceFileCarefully first resolves a
 * symbolic link, creates missing folders through createFolder, and refuses targets that are not
 * regular files or cannot be written. On any failure it unlinks the temporary file. Errors come
 * back as the system's text for the errno, and an empty string means success.
 */
#include "CarefulSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemError(int error)
{
    return qt_error_string(error);
}

// The folder path and its missing parents; the folder itself private.
QString createFolder(const QString &folder)
{
    // Recursion stops at the first folder that exists. For example, with /home/u present,
    // /home/u/.config/app creates .config and then app, each with mode 0700 less the umask.
    if (QFileInfo(folder).isDir())
        return {};
    const QString parent = QFileInfo(folder).absolutePath();
    // absolutePath of the root is the root itself, which ends the recursion.
    if (parent != folder) {
        if (const QString why = createFolder(parent); !why.isEmpty())
            return why;
    }
    // EEXIST is accepted because another process may have created the folder in the meantime; the
    // isDir check below still rejects a file of that name.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return systemError(errno);
    if (!QFileInfo(folder).isDir())
        return systemError(ENOTDIR);
    return {};
}

bool writeAll(int fd, const QByteArray &content)
{
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        // An interrupted write is retried. A partial write advances data and shrinks left, so a
        // 10-byte content written as 6 bytes and then 4 ends the loop.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A zero-byte write sets no errno, so EIO is set for the caller to report.
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Makes the rename itself last; a file system that cannot sync a folder
// has still renamed, so a failure here is not one of the save.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

QString replaceFileCarefully(const QString &path, const QByteArray &content)
{
    QFileInfo info(path);
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath(); // empty when dangling
        // A dangling link has no canonical path, so its target is used and the file it names gets
        // created.
        info = QFileInfo(resolved.isEmpty() ? info.symLinkTarget() : resolved);
    }
    const QString folder = info.absolutePath();
    if (const QString why = createFolder(folder); !why.isEmpty())
        return why;

    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    // Only a regular file is replaced; a directory reports EISDIR and anything else EINVAL.
    if (exists && !S_ISREG(old.st_mode))
        return systemError(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
    if (exists && ::access(target.constData(), W_OK) != 0)
        return systemError(errno);

    QByteArray temporary = QFile::encodeName(QDir(folder).filePath(
        QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    // mkostemp replaces the six X's with a unique suffix and creates the file with mode 0600, so a
    // new target stays private.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    // A new file is private; a replaced one keeps its permissions.
    const bool written = (!exists || ::fchmod(fd, old.st_mode & 07777) == 0) &&
                         writeAll(fd, content) && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    // The close is checked as well, since it can report a delayed write error; the first error
    // found is the one kept.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return systemError(error);
    }
    syncFolder(QFile::encodeName(folder));
    return {};
}
