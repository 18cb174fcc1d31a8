/*
 * Pins down the update manifest helpers with data tables. returnValue must give the raw text
 * between the first exact start tag and the next end tag after it. versionField reads leading
 * digits and saturates. isCurrentVersion compares up to three numeric fields against a running
 * 2.1.0, and isFreeUpgrade accepts only the whole word yes in any letter case. The message
 * builders must produce fixed sentences, and noVersionCode must pass 404 and 500 through while 200
 * and no status give kNoVersionCode.
 */
#include "update/UpdateManifest.h"

#include <QTest>

class TestUpdateManifest : public QObject {
    Q_OBJECT
private slots:
    void tags();
    void returnValue_data();
    void returnValue();
    void versionField_data();
    void versionField();
    void currentVersion_data();
    void currentVersion();
    void freeUpgrade_data();
    void freeUpgrade();
    void upgradeMessage_data();
    void upgradeMessage();
    void errorMessage();
    void noVersionCode_data();
    void noVersionCode();
};

void TestUpdateManifest::tags()
{
    // The tags carry the name alone in angle brackets, so a match needs the exact name followed by
    // the closing bracket.
    QCOMPARE(startTag(QStringLiteral("Free")), QStringLiteral("<Free>"));
    QCOMPARE(endTag(QStringLiteral("Free")), QStringLiteral("</Free>"));
}

void TestUpdateManifest::returnValue_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    QTest::newRow("inside a document")
        << "<?xml version=\"1.0\"?><update><CurrentVersion>2.2.0</CurrentVersion></update>"
        << "CurrentVersion" << "2.2.0";
    QTest::newRow("no root element needed") << "<Free>Yes</Free>" << "Free" << "Yes";
    QTest::newRow("only the first element counts")
        << "<CurrentVersion>2.1.0</CurrentVersion><CurrentVersion>3.0.0</CurrentVersion>"
        << "CurrentVersion" << "2.1.0";
    // The value is a plain substring: leading and trailing white space and both kinds of line
    // break survive.
    QTest::newRow("white space and line breaks kept")
        << "<Description>\n  Line one.\r\nLine two. \n</Description>" << "Description"
        << "\n  Line one.\r\nLine two. \n";
    // Callers get escapes and markup exactly as sent, so anything that shows the value must treat
    // it as text.
    QTest::newRow("entities and tags inside are not decoded")
        << "<Description>a &amp; <b>b</b></Description>" << "Description"
        << "a &amp; <b>b</b>";
    QTest::newRow("empty element") << "<Free></Free>" << "Free" << "";
    QTest::newRow("no start tag") << "<Other>1</Other>" << "Free" << "";
    // The end tag is searched for only after the start tag, and here the only </Free> comes before
    // <Free>, so nothing is found.
    QTest::newRow("no end tag after the start tag") << "</Free><Free>Yes" << "Free" << "";
    QTest::newRow("tags match letter case") << "<free>Yes</free>" << "Free" << "";
    // "<FreeText>" never contains "<Free>", because the start tag includes its ">", so the search
    // moves on to the later element and finds "No".
    QTest::newRow("a longer name does not match")
        << "<FreeText>x</FreeText><Free>No</Free>" << "Free" << "No";
    QTest::newRow("empty content") << "" << "CurrentVersion" << "";
}

void TestUpdateManifest::returnValue()
{
    QFETCH(QString, content);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(::returnValue(content, name), value);
}

void TestUpdateManifest::versionField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("number");

    QTest::newRow("plain") << "21" << 21;
    QTest::newRow("leading zeros") << "01" << 1;
    QTest::newRow("empty") << "" << 0;
    // Digits are read up to the first non-digit, so "3b4" gives 3.
    QTest::newRow("text after the digits") << "3b4" << 3;
    QTest::newRow("no digits") << "beta" << 0;
    // Leading white space is skipped but a sign is not, as the next row shows: "-1" gives 0.
    QTest::newRow("leading white space") << "\n 2" << 2;
    QTest::newRow("sign is not a digit") << "-1" << 0;
    // A number too large for int gives INT_MAX rather than wrapping.
    QTest::newRow("too large saturates") << "99999999999999999999" << 2147483647;
}

void TestUpdateManifest::versionField()
{
    QFETCH(QString, field);
    QFETCH(int, number);
    QCOMPARE(::versionField(field), number);
}

void TestUpdateManifest::currentVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("hasNumber");
    QTest::addColumn<bool>("current");

    // Against a running 2.1.0.
    QTest::newRow("same") << "2.1.0" << true << true;
    // A missing third field counts as 0, so "2.1" equals 2.1.0.
    QTest::newRow("two fields") << "2.1" << true << true;
    QTest::newRow("fields compare as numbers") << "2.01.0" << true << true;
    // Only three fields are compared, so ".7" is never read.
    QTest::newRow("fourth field ignored") << "2.1.0.7" << true << true;
    QTest::newRow("text after a field's digits") << "2.1.0b" << true << true;
    QTest::newRow("surrounding white space") << "\n  2.1.0\n" << true << true;
    QTest::newRow("higher patch") << "2.1.1" << true << false;
    QTest::newRow("higher major") << "3.0.0" << true << false;
    // Any difference makes the version not current, whether it is higher or lower.
    QTest::newRow("lower counts as new too") << "2.0.9" << true << false;
    // "2" has a number, but its missing fields count as 0, and 2.0.0 differs from 2.1.0.
    QTest::newRow("one field") << "2" << true << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("not a version") << "Not Found" << false << false;
    // A version must start with a digit: "v2.1.0" has no number and so is not current.
    QTest::newRow("leading letter") << "v2.1.0" << false << false;
}

void TestUpdateManifest::currentVersion()
{
    QFETCH(QString, version);
    QFETCH(bool, hasNumber);
    QFETCH(bool, current);
    QCOMPARE(hasVersionNumber(version), hasNumber);
    // The running version is passed as three separate numbers.
    QCOMPARE(isCurrentVersion(version, 2, 1, 0), current);
}

void TestUpdateManifest::freeUpgrade_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("free");

    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("lower case") << "yes" << true;
    QTest::newRow("upper case") << "YES" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("empty") << "" << false;
    // The value is compared whole and not trimmed, so a leading space fails, and so does a word
    // that only begins with yes.
    QTest::newRow("white space is not trimmed") << " Yes" << false;
    QTest::newRow("longer word") << "Yesterday" << false;
}

void TestUpdateManifest::freeUpgrade()
{
    QFETCH(QString, value);
    QFETCH(bool, free);
    QCOMPARE(isFreeUpgrade(value), free);
}

void TestUpdateManifest::upgradeMessage_data()
{
    QTest::addColumn<QString>("newVersion");
    QTest::addColumn<bool>("free");
    QTest::addColumn<QString>("message");

    QTest::newRow("free")
        << "2.2.0" << true
        << "Version 2.2.0 is now available. (You are using version 2.1.0.) This is a free "
           "upgrade. Would you like to automatically download this update (using your web "
           "browser)?";
    // A paid upgrade offers the trial version instead of the update, and the version is inserted
    // exactly as given, "3.0" here.
    QTest::newRow("paid")
        << "3.0" << false
        << "Version 3.0 is now available. (You are using version 2.1.0.) This is a paid "
           "upgrade. Would you like to automatically download the trial version (using your "
           "web browser)?";
}

void TestUpdateManifest::upgradeMessage()
{
    QFETCH(QString, newVersion);
    QFETCH(bool, free);
    QFETCH(QString, message);
    QCOMPARE(::upgradeMessage(newVersion, QStringLiteral("2.1.0"), free), message);
}

void TestUpdateManifest::errorMessage()
{
    // The code is appended in parentheses at the end of a fixed sentence.
    QCOMPARE(communicationErrorMessage(103),
             QStringLiteral("There was a communication error with the website. Please try again "
                            "later. (Code: 103)"));
}

void TestUpdateManifest::noVersionCode_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");

    QTest::newRow("404 page") << 404 << 404;
    QTest::newRow("server error") << 500 << 500;
    // A 200 status that carries no version is still an error, reported with kNoVersionCode rather
    // than 200.
    QTest::newRow("200 without a version") << 200 << kNoVersionCode;
    QTest::newRow("no HTTP status") << 0 << kNoVersionCode;
}

void TestUpdateManifest::noVersionCode()
{
    QFETCH(int, status);
    QFETCH(int, code);
    QCOMPARE(::noVersionCode(status), code);
}

QTEST_APPLESS_MAIN(TestUpdateManifest)
#include "test_update_manifest.moc"
