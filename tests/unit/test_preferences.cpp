/*
 * Tests the settings file end to end: how lines become directives, how directive text becomes
 * numbers, which values get replaced by fallbacks on load, and what a save writes or leaves behind
 * when it fails. Before each test, init points XDG_CONFIG_HOME at a fresh temporary folder, resets
 * shared state, clears prefModule::gDirectives and installs the fake platform, so getPlist and
 * savePlist act on glintwell.txt inside that folder. Most tests write the file, call getPlist,
 * change globals or the panel, call savePlist, then read the file back. Settings snapshots the
 * prefModule globals for one-line comparison. WarningRecorder catches stderr warnings, and
 * SmallFileSystem gives a root-only tmpfs that can be filled or made read-only.
 */
#include "panel/Window2.h"
#include "prefs/Preferences.h"
#include "state/SharedState.h"
#include "support/FakePlatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The field order matches currentSettings() and the data rows. The defaulted operator== lets one
// QCOMPARE check all seven values at once.
struct Settings {
    int mag, window2Top, window2Left, wTop, wLeft, wWidth, wHeight;
    bool operator==(const Settings &) const = default;
};

// The braces copy the prefModule globals in the same order as the fields of Settings.
Settings currentSettings()
{
    using namespace prefModule;
    return {Mag, Window2Top, Window2Left, wTop, wLeft, wWidth, wHeight};
}

// A file that cannot be opened gives an empty array, so a missing file and an empty file compare
// the same.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY here returns only from this helper. Qt still records the test as failed, but
// the calling test goes on running.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Hidden entries are included, so a leftover file whose name starts with a dot still shows up when
// the folder is compared before and after a save.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The warnings the program prints on stderr while it lives.
class WarningRecorder {
public:
    // The handler is a lambda without captures so that it converts to QtMessageHandler. It
    // therefore reaches the list through the static pointer, and a second recorder alive at the
    // same time would point that pointer at its own list.
    WarningRecorder()
    {
        recorded_ = &warnings;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &,
                                              const QString &text) {
            // Only warnings are kept. Other message types are dropped and are not passed on to the
            // previous handler.
            if (type == QtWarningMsg)
                recorded_->append(text);
        });
    }
    // Putting back the handler that was replaced ends the recording when the test's scope closes.
    ~WarningRecorder() { qInstallMessageHandler(previous_); }
    QStringList warnings;

private:
    static inline QStringList *recorded_ = nullptr;
    QtMessageHandler previous_;
};

// A small tmpfs mounted for one test; needs root.
class SmallFileSystem {
public:
    // Why it could not be mounted, or an empty text.
    QString mount(const char *options)
    {
        // Without an effective uid of 0, the text returned here becomes the reason the caller
        // passes to QSKIP.
        if (::geteuid() != 0)
            return QStringLiteral("needs root to mount a small tmpfs (CI runs as root)");
        // The options carry the tmpfs size and mode, for example "size=64k,mode=0700". On failure,
        // strerror(errno) explains why in the returned text.
        if (::mount("tmpfs", QFile::encodeName(folder_.path()).constData(), "tmpfs", 0,
                    options) != 0)
            return QStringLiteral("cannot mount a tmpfs here: %1").arg(std::strerror(errno));
        mounted_ = true;
        return {};
    }
    // Remounting read-only keeps the existing files readable, while writes are refused with the
    // "Read-only file system" error that failedSavesAreTold expects.
    bool remountReadOnly()
    {
        return ::mount(nullptr, QFile::encodeName(folder_.path()).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Writes a filler file until no byte more fits.
    void fill()
    {
        // The filler file lives inside the mount, so it uses up the tmpfs rather than the disk
        // that holds the temporary folder.
        QFile filler(QDir(folder_.path()).filePath(QStringLiteral("filler")));
        // Unbuffered makes each write reach the file system, so the loop ends when the space runs
        // out instead of when a buffer fills.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) > 0) {
        }
        // A final one-byte write proves the file system is completely full, not just too full for
        // a 4096-byte block.
        QVERIFY(filler.write("x", 1) <= 0);
    }
    ~SmallFileSystem()
    {
        // MNT_DETACH unmounts even if something still holds files open there. This runs before
        // folder_ is destroyed, so the folder is removed only after it has been unmounted.
        if (mounted_)
            ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
};

// This content is used by several tests as the old file that a failed save must leave byte for
// byte.
const QByteArray kGoodFile("#Window2Position 200,300\n#wPosition 40,700\n#wSize 400,640\n#Mag 23\n");
} // namespace

// Registering the type lets Settings be a QTest data column.
Q_DECLARE_METATYPE(Settings)

class TestPreferences : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void directives_data();
    void directives();
    void lineEndings_data();
    void lineEndings();
    void numbers_data();
    void numbers();
    void unusableValuesFallBack_data();
    void unusableValuesFallBack();
    void noFileGivesDefaultsAndFirstRunFile();
    void roundTrip();
    void saveReplacesWholeFile();
    void failedSaveChangesNothing();
    void missingFolderIsCreatedPrivate();
    void fullDiskKeepsOldFile();
    void failedSavesAreTold_data();
    void failedSavesAreTold();
    void quittingTellsOnlyStderr();
    void symbolicLinkIsFollowed();

private:
    QString filePath() const { return QDir(config_->path()).filePath("glintwell.txt"); }
    std::unique_ptr<QTemporaryDir> config_;
};

// The new folder and the environment variable are set before any getPlist call reads them.
// Clearing gDirectives stops directives from an earlier test carrying over.
void TestPreferences::init()
{
    config_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
    resetSharedState();
    prefModule::gDirectives.clear();
    installFakePlatform();
}

// The previous temporary folder is deleted when init replaces config_.
void TestPreferences::cleanup()
{
    resetSharedState();
}

void TestPreferences::directives_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Settings>("loaded"); // mag, Window2Top/Left, wTop/Left, wWidth, wHeight

    // An empty first line ends reading before any directive, so the later "#Mag 12" is never read.
    QTest::newRow("an empty first line stops everything")
        << QByteArray("\n#Mag 12\n") << Settings{0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("reading stops at an empty line")
        << QByteArray("#Mag 12\n\n#Mag 20\n") << Settings{12, 0, 0, 0, 0, 0, 0};
    // A line starting with an apostrophe is skipped, and reading goes on past it.
    QTest::newRow("a comment does not stop reading")
        << QByteArray("#Mag 12\n'note\n#wSize 300,400\n") << Settings{12, 0, 0, 0, 0, 400, 300};
    QTest::newRow("names ignore case, upper")
        << QByteArray("#MAG 14\n") << Settings{14, 0, 0, 0, 0, 0, 0};
    QTest::newRow("names ignore case, lower")
        << QByteArray("#mag 14\n") << Settings{14, 0, 0, 0, 0, 0, 0};
    QTest::newRow("a directive without a space is skipped")
        << QByteArray("#Mag\n") << Settings{0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("the later directive wins")
        << QByteArray("#Mag 12\n#Mag 20\n") << Settings{20, 0, 0, 0, 0, 0, 0};
    // Example: "#wSize 400,600" gives wHeight 400 and wWidth 600, so the Settings row ends 600,
    // 400.
    QTest::newRow("size is height first")
        << QByteArray("#wSize 400,600\n") << Settings{0, 0, 0, 0, 0, 600, 400};
    // With only one field, "120" goes to wTop and wLeft becomes 0.
    QTest::newRow("a missing second field gives 0")
        << QByteArray("#wPosition 120\n") << Settings{0, 0, 0, 120, 0, 0, 0};
    QTest::newRow("negative places: a screen above and left")
        << QByteArray("#wPosition -300,-900\n") << Settings{0, 0, 0, -300, -900, 0, 0};
    QTest::newRow("an unknown directive is read and ignored")
        << QByteArray("#Colour red\n#Mag 15\n") << Settings{15, 0, 0, 0, 0, 0, 0};
    QTest::newRow("the panel's place is top first")
        << QByteArray("#Window2Position 55,10\n") << Settings{0, 55, 10, 0, 0, 0, 0};
    // The space straight after '#' makes the name empty, so "Mag 12" is never seen as the
    // magnification.
    QTest::newRow("'# ' gives an empty name that matches nothing")
        << QByteArray("# Mag 12\n") << Settings{0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("a line that is neither ends the directives")
        << QByteArray("#Mag 12\nMag 30\n#Mag 20\n") << Settings{12, 0, 0, 0, 0, 0, 0};
    QTest::newRow("an empty file reads nothing") << QByteArray() << Settings{0, 0, 0, 0, 0, 0, 0};
}

// This goes through parseDirectives and applyDirectives without getPlist, so no fallbacks apply.
// That is why a missing magnification stays 0 here but becomes 10 in unusableValuesFallBack.
void TestPreferences::directives()
{
    QFETCH(QByteArray, file);
    QFETCH(Settings, loaded);
    applyDirectives(parseDirectives(file));
    QCOMPARE(currentSettings(), loaded);
}

void TestPreferences::lineEndings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("LF") << QByteArray("#Mag 12\n#wSize 300,400\n");
    QTest::newRow("CR") << QByteArray("#Mag 12\r#wSize 300,400\r");
    QTest::newRow("CR LF") << QByteArray("#Mag 12\r\n#wSize 300,400\r\n");
    QTest::newRow("no final terminator") << QByteArray("#Mag 12\r\n#wSize 300,400");
}

void TestPreferences::lineEndings()
{
    QFETCH(QByteArray, file);
    // Names come back in lower case, and the text is everything after the first space. Every
    // line-ending style, with or without a final terminator, must give exactly these two
    // directives.
    const QList<directiveClass> directives = parseDirectives(file);
    QCOMPARE(directives.size(), 2);
    QCOMPARE(directives[0].name, "mag");
    QCOMPARE(directives[0].text, "12");
    QCOMPARE(directives[1].name, "wsize");
    QCOMPARE(directives[1].text, "300,400");
}

void TestPreferences::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "12" << 12;
    QTest::newRow("blanks around") << " 12 " << 12;
    QTest::newRow("negative") << "-300" << -300;
    QTest::newRow("plus sign") << "+5" << 5;
    QTest::newRow("text after the digits") << "12abc" << 12;
    QTest::newRow("a fraction is cut") << "12.7" << 12;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    // Out-of-range digits clamp to the int limits instead of wrapping.
    QTest::newRow("too large saturates") << "99999999999999999999" << std::numeric_limits<int>::max();
    QTest::newRow("too small saturates") << "-99999999999" << std::numeric_limits<int>::min();
}

void TestPreferences::numbers()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(parseSettingNumber(text), value);
}

void TestPreferences::unusableValuesFallBack_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Settings>("loaded");
    // "#wSize 334,510" is the smallest window size, so only the magnification fallback is being
    // tested in these rows.
    QTest::newRow("magnification 0")
        << QByteArray("#Mag 0\n#wSize 334,510\n") << Settings{10, 0, 0, 0, 0, 510, 334};
    QTest::newRow("negative magnification")
        << QByteArray("#Mag -3\n#wSize 334,510\n") << Settings{10, 0, 0, 0, 0, 510, 334};
    QTest::newRow("magnification not a number")
        << QByteArray("#Mag ten\n#wSize 334,510\n") << Settings{10, 0, 0, 0, 0, 510, 334};
    // Magnification and size clamp at 32000: "#Mag 99999999999" gives 32000, and "#wSize
    // 99999999999,40000" gives 32000 for both sides.
    QTest::newRow("magnification beyond any window")
        << QByteArray("#Mag 99999999999\n#wSize 334,510\n") << Settings{32000, 0, 0, 0, 0, 510, 334};
    // A file with no directives gets the fallback magnification and size but keeps zero positions.
    // A missing file gets the default positions instead (compare
    // noFileGivesDefaultsAndFirstRunFile).
    QTest::newRow("no lines: the window's smallest size")
        << QByteArray("'nothing\n") << Settings{10, 0, 0, 0, 0, 510, 334};
    QTest::newRow("a size beyond any screen")
        << QByteArray("#wSize 99999999999,40000\n#Mag 2\n") << Settings{2, 0, 0, 0, 0, 32000, 32000};
}

void TestPreferences::unusableValuesFallBack()
{
    QFETCH(QByteArray, file);
    QFETCH(Settings, loaded);
    writeFile(filePath(), file);
    prefModule::getPlist();
    QCOMPARE(currentSettings(), loaded);
}

void TestPreferences::noFileGivesDefaultsAndFirstRunFile()
{
    prefModule::getPlist();
    // The expected defaults are magnification 10, panel top 55 and left 10, window top 50 and left
    // 180, and a 510 by 334 window.
    QCOMPARE(currentSettings(), (Settings{10, 55, 10, 50, 180, 510, 334}));
    QVERIFY(prefModule::gDirectives.isEmpty());

    // A panel at x 10, y 55 is saved as "#Window2Position 55,10", top first. The expected file
    // lists the four directives in the same order as kGoodFile.
    Window2::instance()->setGeometry(QRect(QPoint(10, 55), Window2::instance()->size()));
    prefModule::savePlist();
    QCOMPARE(readFile(filePath()),
             QByteArray("#Window2Position 55,10\n#wPosition 50,180\n#wSize 334,510\n#Mag 10\n"));
}

void TestPreferences::roundTrip()
{
    writeFile(filePath(), "#Window2Position 200,300\n#wPosition 40,700\n#wSize 400,640\n#Mag 23\n");
    prefModule::getPlist();
    const Settings loaded = currentSettings();

    // The panel records where it is moved to, and the save writes that.
    Window2::instance()->setGeometry(QRect(QPoint(321, 123), Window2::instance()->size()));
    // Moving the panel must update the globals at once (x 321 becomes Window2Left and y 123
    // becomes Window2Top), before any save.
    QCOMPARE(prefModule::Window2Top, 123);
    QCOMPARE(prefModule::Window2Left, 321);
    prefModule::savePlist();
    QCOMPARE(readFile(filePath()),
             QByteArray("#Window2Position 123,321\n#wPosition 40,700\n#wSize 400,640\n#Mag 23\n"));

    // Clearing state before reloading shows that the values come from the saved file and not from
    // globals left over from the first load.
    resetSharedState();
    prefModule::getPlist();
    QCOMPARE(currentSettings(), (Settings{loaded.mag, 123, 321, 40, 700, 640, 400}));
}

void TestPreferences::saveReplacesWholeFile()
{
    writeFile(filePath(), "'kept by hand\n#Colour red\n#Mag 12\n\nnotes\n");
    prefModule::getPlist();
    prefModule::savePlist();
    const QByteArray saved = readFile(filePath());
    // Four newlines means only the four known directives were written. The comment line, the
    // unknown "#Colour" and the text after the blank line are all gone.
    QCOMPARE(saved.count('\n'), 4);
    QVERIFY(!saved.contains("Colour"));
    QVERIFY(!saved.contains("kept"));
    QVERIFY(saved.endsWith("#Mag 12\n"));
}

void TestPreferences::failedSaveChangesNothing()
{
    // A folder where the file should be: no file can replace it.
    QVERIFY(QDir(config_->path()).mkdir("glintwell.txt"));
    prefModule::getPlist();
    prefModule::savePlist();
    // The folder in the way must still be there, and nothing else may appear beside it.
    QVERIFY(QFileInfo(filePath()).isDir());
    QCOMPARE(QDir(config_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"glintwell.txt"});
}

void TestPreferences::missingFolderIsCreatedPrivate()
{
    // Neither "new" nor "config" exists, so the save has to create both levels.
    const QString folder = QDir(config_->path()).filePath("new/config");
    qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
    prefModule::getPlist();
    prefModule::savePlist();
    const QFileInfo info(folder);
    QVERIFY(info.isDir());
    // Group and other bits must all be clear on the created folder, which leaves it to its owner
    // alone.
    QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                   QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    QVERIFY(readFile(QDir(folder).filePath("glintwell.txt")).startsWith("#Window2Position "));
}

// Out of space, the old file must stay whole: the new content goes to disk
// beside it, and only a complete, synced file replaces it.
void TestPreferences::fullDiskKeepsOldFile()
{
    SmallFileSystem disk;
    // On a 64 KiB tmpfs, fill() can run the disk out of space in a few blocks.
    if (const QString why = disk.mount("size=64k,mode=0700"); !why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("The full-disk case is skipped: it ") + why));
    qputenv("XDG_CONFIG_HOME", disk.path().toLocal8Bit());
    const QString file = QDir(disk.path()).filePath("glintwell.txt");
    writeFile(file, kGoodFile);
    prefModule::getPlist();
    // Changing the magnification makes the content to save differ from kGoodFile, so a partial
    // write would show in the comparison.
    prefModule::Mag = 24;
    disk.fill();

    WarningRecorder stderrLines;
    prefModule::savePlist();
    QCOMPARE(readFile(file), kGoodFile);
    // Only the filler and the old file may remain, so no partly written file from the failed save
    // is left behind.
    QCOMPARE(entries(disk.path()), (QStringList{"filler", "glintwell.txt"}));
    QCOMPARE(stderrLines.warnings.size(), 1);
    // The single warning must name the file and include the strerror text for ENOSPC.
    QVERIFY2(stderrLines.warnings.first().contains(file) &&
                 stderrLines.warnings.first().contains("No space left on device"),
             qPrintable(stderrLines.warnings.first()));

    // With room again, the save goes through.
    QVERIFY(QFile::remove(QDir(disk.path()).filePath("filler")));
    prefModule::savePlist();
    QVERIFY(readFile(file).endsWith("#Mag 24\n"));
}

void TestPreferences::failedSavesAreTold_data()
{
    // The reason column holds the strerror text that the message is expected to contain for each
    // cause.
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the config folder is a file") << "folder is a file" << "Not a directory";
    QTest::newRow("the file is a folder") << "file is a folder" << "Is a directory";
    QTest::newRow("a read-only file") << "read-only file" << "Permission denied";
    QTest::newRow("an unwritable folder") << "unwritable folder" << "Permission denied";
    QTest::newRow("a read-only file system") << "read-only file system"
                                             << "Read-only file system";
}

// Told once per cause, on stderr and, while a window stays up, on screen;
// the old file is left as it was.
void TestPreferences::failedSavesAreTold()
{
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    const bool root = ::geteuid() == 0;
    // Root ignores permission bits, so the two permission cases could not fail under root.
    if (root && (cause == "read-only file" || cause == "unwritable folder"))
        QSKIP("root writes whatever the permissions say");
    // The disk is declared for every row so that, when the last row mounts it, it is unmounted
    // when the test ends.
    SmallFileSystem disk;
    QString folder = config_->path();
    QString file = filePath();
    if (cause == "folder is a file") {
        // A regular file named "config" stands where the config folder should be, so any path
        // inside it fails with "Not a directory".
        folder = QDir(config_->path()).filePath("config");
        writeFile(folder, "not a folder");
        file = QDir(folder).filePath("glintwell.txt");
    } else if (cause == "file is a folder") {
        QVERIFY(QDir(folder).mkdir("glintwell.txt"));
    } else if (cause == "read-only file") {
        writeFile(file, kGoodFile);
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    } else if (cause == "unwritable folder") {
        writeFile(file, kGoodFile);
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        if (const QString why = disk.mount("size=64k,mode=0700"); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("This case ") + why));
        folder = disk.path();
        file = QDir(folder).filePath("glintwell.txt");
        writeFile(file, kGoodFile);
        QVERIFY(disk.remountReadOnly());
    }
    qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
    // When the folder is a file, its entries cannot be listed, so the later entry check is skipped
    // as well.
    const QStringList before = QFileInfo(folder).isDir() ? entries(folder) : QStringList();
    const QByteArray oldContent = readFile(file);

    FakePlatform &fake = installFakePlatform();
    WarningRecorder stderrLines;
    prefModule::getPlist();
    const QString message = saveFailureMessage(file, reason);
    // Three saves with the same cause must give exactly one stderr warning and one on-screen
    // notice.
    for (int save = 0; save < 3; ++save)
        prefModule::savePlist(prefModule::FailureNotice::OnScreenToo);
    QCOMPARE(stderrLines.warnings, QStringList{message});
    QCOMPARE(fake.notices, QStringList{message});
    QCOMPARE(readFile(file), oldContent);
    if (QFileInfo(folder).isDir())
        QCOMPARE(entries(folder), before);
    // Restoring the owner's permissions lets QTemporaryDir delete the folder after the "unwritable
    // folder" row.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Quitting (by the user, a signal or the end of the session) shows nothing
// on screen: no window stays up to hold it, and quitting must go on.
void TestPreferences::quittingTellsOnlyStderr()
{
    const QString folder = QDir(config_->path()).filePath("config");
    writeFile(folder, "not a folder");
    qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
    FakePlatform &fake = installFakePlatform();
    WarningRecorder stderrLines;
    prefModule::getPlist();
    // Closing the panel is expected to save. The folder being a file makes that save fail, which
    // is reported on stderr only.
    Window2::instance()->close();
    QCOMPARE(stderrLines.warnings.size(), 1);
    QVERIFY(stderrLines.warnings.first().contains("Not a directory"));
    QVERIFY(fake.notices.isEmpty());

    // A hide later still tells it on screen, once; stderr knows it already.
    Window2 *panel = Window2::instance();
    // Three clicks give one on-screen notice. The stderr count stays at one because stderr has
    // already reported this cause.
    panel->PushButton1->click();
    panel->PushButton1->click();
    panel->PushButton1->click();
    QCOMPARE(fake.notices.size(), 1);
    QCOMPARE(stderrLines.warnings.size(), 1);
}

void TestPreferences::symbolicLinkIsFollowed()
{
    QTemporaryDir dotfiles;
    const QString real = QDir(dotfiles.path()).filePath("glintwell.txt");
    writeFile(real, kGoodFile);
    // The config path is a link to a file in another folder, as a dotfiles setup might have.
    QVERIFY(QFile::link(real, filePath()));
    prefModule::getPlist();
    prefModule::Mag = 17;
    prefModule::savePlist();
    // After the save, the path must still be a link, and the new content must have reached the
    // file it points to.
    QVERIFY(QFileInfo(filePath()).isSymLink());
    QVERIFY(readFile(real).endsWith("#Mag 17\n"));
}

QTEST_MAIN(TestPreferences)
#include "test_preferences.moc"
